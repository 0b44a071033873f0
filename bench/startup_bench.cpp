// Start-up, from a fresh application state to the first complete main
// screen with the phone book loaded, on the headless backend (the splash
// wait passes on its virtual clock), for a small and a full phone book;
// beside it one plain read of the same PH.DAT. The pages touched show that
// start-up memory follows the records held, not the capacity.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "bench/bench_common.h"
#include "core/app_state.h"
#include "core/startup.h"
#include "data/data_file.h"
#include "platform/headless.h"

namespace {

void write_phone_book(int records) {
    enter_scratch_directory();
    fill_full_table(records);
    save_data();
    ::unlink("PH.CFG");
}

void BM_StartUp(benchmark::State& state) {
    int records = static_cast<int>(state.range(0));
    write_phone_book(records);
    long faults = 0;
    for (auto _ : state) {
        headless::reset({}, 1LL << 40);
        long before = minor_faults();
        try {
            run_telbinder();
        } catch (const headless::ScriptEnded&) {
            // The first screen is up and the program waits for a key.
        }
        faults += minor_faults() - before;
    }
    if (app.table.last != records - 1 || app.table.highest != 32749)
        state.SkipWithError("start-up did not load the phone book at full capacity");
    state.counters["pages_touched"] =
        benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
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
BENCHMARK(BM_StartUp)->Arg(1000)->Arg(kFullTable)->Unit(benchmark::kMillisecond);
