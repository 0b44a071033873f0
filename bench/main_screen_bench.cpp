// One list refresh of the main screen on a full table: what holding Down
// costs per key.
#include <benchmark/benchmark.h>

#include "bench/bench_common.h"
#include "core/app_state.h"
#include "core/main_screen.h"

namespace {

void BM_ListRefresh(benchmark::State& state) {
    fill_full_table();
    app.table.current = kFullTable / 2;
    for (auto _ : state) {
        line_down();
        adjust_window();
        show_details();
        show_list();
        if (app.table.current >= app.table.last) app.table.current = 0;
    }
}

}  // namespace

BENCHMARK(BM_ListRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
