// Start-up, from a fresh application state to the first complete main
// screen with the phone book loaded, on the headless backend (the splash
// wait passes on its virtual clock), for a small and a full phone book;
// beside it one plain read of the same PH.DAT. Each start-up runs in a child
// process of its own, as the program does: memory it touches has never been
// touched before, and the pages it touches show that start-up memory follows
// the records held, not the capacity.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "bench/bench_common.h"
#include "core/app_state.h"
#include "core/saving_box.h"
#include "core/startup.h"
#include "data/data_file.h"
#include "platform/headless.h"

namespace {

void write_phone_book(int records) {
    enter_scratch_directory();
    fill_full_table(records);
    save_data(kSavingDataBox);
    ::unlink("PH.CFG");
    app = AppState{};
}

struct StartUpResult {
    double seconds = -1;  // -1: the phone book did not load at full capacity
    long pages_touched = 0;
};

StartUpResult start_up_in_child(int records) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        headless::reset({}, 1LL << 40);
        long faults = minor_faults();
        auto started = std::chrono::steady_clock::now();
        try {
            run_telbinder();
        } catch (const headless::ScriptEnded&) {
            // The first screen is up and the program waits for a key.
        }
        StartUpResult result{
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
            minor_faults() - faults};
        if (app.table.last != records - 1 || app.table.highest != 32749) result.seconds = -1;
        [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &result, sizeof result);
        ::_exit(0);  // not the parent's exit handlers
    }
    ::close(pipe_fds[1]);
    StartUpResult result;
    if (child < 0 || ::read(pipe_fds[0], &result, sizeof result) != sizeof result) result = {};
    ::close(pipe_fds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return result;
}

void BM_StartUp(benchmark::State& state) {
    int records = static_cast<int>(state.range(0));
    write_phone_book(records);
    long pages = 0;
    for (auto _ : state) {
        StartUpResult result = start_up_in_child(records);
        if (result.seconds < 0) {
            state.SkipWithError("start-up did not load the phone book at full capacity");
            return;
        }
        state.SetIterationTime(result.seconds);
        pages += result.pages_touched;
    }
    state.counters["pages_touched"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
}

void BM_StartUpPlainRead(benchmark::State& state) {
    write_phone_book(static_cast<int>(state.range(0)));
    int fd = ::open("PH.DAT", O_RDONLY);
    std::string buffer(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    ::close(fd);
    for (auto _ : state) {
        fd = ::open("PH.DAT", O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
    }
}

}  // namespace

BENCHMARK(BM_StartUpPlainRead)->Arg(1000)->Arg(kFullTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp)->Arg(1000)->Arg(kFullTable)->UseManualTime()->Unit(benchmark::kMillisecond);
