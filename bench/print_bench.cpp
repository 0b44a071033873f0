// The Complete List of a full table, to PREVIEW.DAT and to a file given as
// the printer port's target (its bytes, text or a PDF), each beside one
// plain write of the same bytes; the memory the text and PDF targets add,
// for a short and a long job; and how soon Esc pauses a list that a slow
// spooler holds up.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/bench_common.h"
#include "core/app_state.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "print/print_command.h"

namespace {

constexpr char kTarget[] = "TARGET.PRN";

// The command as the user runs it: Enter at the title, F2 to print or F4 to
// preview, then Esc in the viewer. `keep` gets the bytes of the job.
void complete_list(bool preview, std::string* keep = nullptr) {
    headless::key(keys::kEnter);
    headless::key(keys::function_key(preview ? 4 : 2));
    if (preview) {
        if (keep) headless::check([keep] { *keep = platform::read_file("PREVIEW.DAT"); });
        headless::key(keys::kEsc);
    }
    complete_list_command();
    if (!preview && keep) *keep = platform::read_file(kTarget);
}

void to_file_target(const std::string& kind = "") {
    platform::set_printer_target(1, kind + kTarget);
    std::remove(kTarget);
}

void BM_CompleteListToPreview(benchmark::State& state) {
    enter_scratch_directory();
    fill_full_table();
    std::string bytes;
    complete_list(true, &bytes);
    for (auto _ : state)
        complete_list(true);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["records"] = static_cast<double>(bytes.size() / 122);
}

// Argument 0 the printer's bytes, 1 the same job as text ("text:"), 2 as a
// PDF ("pdf:").
void BM_CompleteListToFileTarget(benchmark::State& state) {
    enter_scratch_directory();
    fill_full_table();
    const char* kinds[] = {"", "text:", "pdf:"};
    to_file_target(kinds[state.range(0)]);
    std::string bytes;
    complete_list(false, &bytes);
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(kTarget);
        state.ResumeTiming();
        complete_list(false);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// A line of /proc/self/status in KB, such as "VmHWM:".
long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

// The memory a job adds to the process at its peak, to the text (argument
// 0: 1) or the PDF (2) target, for a phone book of argument 1's records:
// in a child process, its peak set back to what it holds (clear_refs),
// one job, the peak read. Job after job the same, whatever the job's
// length, is the goal.
void BM_CompleteListPeakMemory(benchmark::State& state) {
    enter_scratch_directory();
    fill_full_table(static_cast<int>(state.range(1)));
    const char* kinds[] = {"", "text:", "pdf:"};
    to_file_target(kinds[state.range(0)]);
    complete_list(false);  // the buffers a first job makes are there
    long added = 0;
    for (auto _ : state) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return state.SkipWithError("no pipe");
        pid_t child = ::fork();
        if (child == 0) {
            std::ofstream("/proc/self/clear_refs") << "5";
            long before = status_kb("VmRSS:");
            complete_list(false);
            long peak = status_kb("VmHWM:") - before;
            [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &peak, sizeof peak);
            ::_exit(0);
        }
        long peak = -1;
        ::close(pipe_fds[1]);
        if (::read(pipe_fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
        ::close(pipe_fds[0]);
        ::waitpid(child, nullptr, 0);
        if (peak < 0) return state.SkipWithError("the job's memory could not be read");
        added += peak;
    }
    state.counters["peak_added_kb"] =
        benchmark::Counter(static_cast<double>(added), benchmark::Counter::kAvgIterations);
}

// One write call of the job's bytes: argument 0 the preview, 1 the printed
// job.
void BM_PlainWriteOfTheJob(benchmark::State& state) {
    enter_scratch_directory();
    fill_full_table();
    std::string bytes;
    if (state.range(0) == 1) to_file_target();
    complete_list(state.range(0) == 0, &bytes);
    for (auto _ : state) {
        int fd = ::open("PLAIN.PRN", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

bool pause_box_shown() {
    for (int row = 1; row <= 25; ++row) {
        if (headless::row_text(row).find("PRESS ANY KEY to continue...") != std::string::npos)
            return true;
    }
    return false;
}

// Esc typed while a spooler that reads 2 KB a second holds up a Complete
// List of 3,000 records, until the pause box waits for a key; Esc there
// gives the job up. On a terminal the escape delay comes on top.
void BM_EscToPauseBoxWithSlowSpooler(benchmark::State& state) {
    enter_scratch_directory();
    fill_full_table(3000);
    platform::set_printer_target(1,
                                 "|while [ \"$(head -c 2048 | wc -c)\" -gt 0 ]; do sleep 1; done");
    for (auto _ : state) {
        std::chrono::duration<double> waited{-1};
        headless::key(keys::kEnter);
        headless::key(keys::function_key(2));
        headless::key_while_printer_waits(keys::kEsc);
        headless::check([&] {
            if (pause_box_shown())
                waited = std::chrono::steady_clock::now() - headless::printer_wait_key_time();
        });
        headless::key(keys::kEsc);
        complete_list_command();
        if (waited.count() < 0) {
            state.SkipWithError("no pause box after Esc");
            break;
        }
        state.SetIterationTime(waited.count());
    }
}

}  // namespace

BENCHMARK(BM_EscToPauseBoxWithSlowSpooler)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteOfTheJob)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompleteListToPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompleteListToFileTarget)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompleteListPeakMemory)
    ->ArgsProduct({{1, 2}, {1000, kFullTable}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
