// The dBASE export of a full table: the table file streamed through a
// replacing output, flushed to disk before it takes the old file's place.
#include <benchmark/benchmark.h>

#include "bench/bench_common.h"
#include "core/app_state.h"
#include "export/dbase_export.h"
#include "platform/platform.h"

namespace {

void BM_ExportFullTable(benchmark::State& state) {
    enter_scratch_directory();
    fill_full_table();
    for (auto _ : state)
        write_dbase_table("CARDX.DBF");
    long long size = platform::file_size("CARDX.DBF");
    if (size != 353 + 321LL * kFullTable + 1) state.SkipWithError("wrong table size");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_ExportFullTable)->Unit(benchmark::kMillisecond);

}  // namespace
