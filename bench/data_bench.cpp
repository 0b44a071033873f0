// Load and save of PH.DAT on a full table, each beside one plain read or
// write of the same bytes; and the start-up sizing rule.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "bench/bench_common.h"
#include "core/app_state.h"
#include "core/saving_box.h"
#include "data/data_file.h"
#include "platform/headless.h"

namespace {

void write_data_file() {
    fill_full_table();
    save_data(kSavingDataBox);
}

void BM_LoadData(benchmark::State& state) {
    enter_scratch_directory();
    write_data_file();
    for (auto _ : state) {
        load_data();
        benchmark::DoNotOptimize(app.table.last);
    }
    if (app.table.last != kFullTable - 1) state.SkipWithError("load lost records");
}

void BM_PlainRead(benchmark::State& state) {
    enter_scratch_directory();
    write_data_file();
    std::string buffer(static_cast<size_t>(lseek(::open("PH.DAT", O_RDONLY), 0, SEEK_END)), '\0');
    for (auto _ : state) {
        int fd = ::open("PH.DAT", O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}

void BM_SaveData(benchmark::State& state) {
    enter_scratch_directory();
    fill_full_table();
    for (auto _ : state) {
        app.table.data_changed = 1;
        save_data(kSavingDataBox);
    }
}

// One write call of the same bytes; with argument 1 also the flush to disk
// that a save does, so that the comparison is of the program's own work.
void BM_PlainWrite(benchmark::State& state) {
    enter_scratch_directory();
    fill_full_table();
    std::string bytes = data_file_bytes(app.table, app.categories);
    for (auto _ : state) {
        int fd = ::open("PLAIN.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        if (state.range(0)) ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Sizing reserves the whole capacity; the pages it touches (minor faults)
// show what it costs before any record is loaded.
void BM_SizeRecordTable(benchmark::State& state) {
    RecordTable table;
    long faults = 0;
    for (auto _ : state) {
        long before = minor_faults();
        size_record_table(table, 1LL << 40);
        faults += minor_faults() - before;
        benchmark::DoNotOptimize(table.records.size());
    }
    state.counters["reserved_bytes"] = static_cast<double>(
        table.records.size() * sizeof(Record) + table.work_integer.size() * sizeof(int16_t) +
        table.work_text.size() * sizeof(std::string));
    state.counters["pages_touched"] =
        benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SizeRecordTable)->Unit(benchmark::kMillisecond);
