// Sort and find on a full table, each beside its baseline in the same run:
// std::stable_sort of the same keys, and memmem over the same field bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "bench/bench_common.h"
#include "core/app_state.h"
#include "data/find.h"
#include "data/sort.h"

namespace {

// Names in "Last, First" form in no particular order.
void shuffle_names() {
    // The seed is local and fixed, so every call writes the same names in the same positions and
    // runs stay comparable.
    unsigned seed = 12345;
    auto letter = [&] {
        // Unsigned arithmetic wraps without undefined behaviour. The letter comes from bit 16
        // upwards because the low bits of such a generator repeat quickly.
        seed = seed * 1103515245 + 12345;
        return static_cast<char>('a' + (seed >> 16) % 26);
    };
    for (int p = 0; p < kFullTable; ++p) {
        // In ASCII, 32 separates the cases: 'a' (97) becomes 'A' (65).
        std::string name(1, static_cast<char>(letter() - 32));
        for (int i = 0; i < 8; ++i)
            name += letter();
        name += ", ";
        name += static_cast<char>(letter() - 32);
        for (int i = 0; i < 6; ++i)
            name += letter();
        set_field(app.table.records[p].fields[kName], name);
    }
}

std::vector<std::string> name_keys() {
    std::vector<std::string> keys;
    // last is the index of the final record, hence <=. Key p belongs to record p.
    for (int p = 0; p <= app.table.last; ++p)
        keys.push_back(sort_key(p, kSortLastName, kSortFirstName));
    return keys;
}

void BM_ShellSortOrder(benchmark::State& state) {
    fill_full_table();
    shuffle_names();
    std::vector<std::string> keys = name_keys();
    TableColumn<std::string> column(keys.size());
    // The column is filled before the timed loop, so only the ordering is measured.
    for (size_t p = 0; p < keys.size(); ++p)
        column[p] = keys[p];
    for (auto _ : state)
        benchmark::DoNotOptimize(shell_sort_order(column, keys.size()));
}

void BM_StableSortBaseline(benchmark::State& state) {
    fill_full_table();
    shuffle_names();
    std::vector<std::string> keys = name_keys();
    for (auto _ : state) {
        // Indices are sorted, not strings. Every pass starts again from 0, 1, 2..., so none gets
        // an order that is already sorted.
        std::vector<int> order(keys.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return keys[a] < keys[b]; });
        benchmark::DoNotOptimize(order.data());
    }
}

// The whole sort: keys, Shell sort, moving the records.
void BM_SortTable(benchmark::State& state) {
    fill_full_table();
    for (auto _ : state) {
        // The previous pass left the table sorted. Names are rewritten off the clock, or later
        // passes would time sorted input.
        state.PauseTiming();
        shuffle_names();
        state.ResumeTiming();
        sort_table(kSortLastName, kSortFirstName);
    }
}

void BM_FindThroughTable(benchmark::State& state) {
    fill_full_table();
    // The filled fields hold no such text, so no early match can shorten the search.
    for (auto _ : state)
        benchmark::DoNotOptimize(search_records("NOWHERE TO BE SEEN", 0));
}

void BM_MemmemBaseline(benchmark::State& state) {
    fill_full_table();
    const char needle[] = "NOWHERE TO BE SEEN";
    for (auto _ : state) {
        int hits = 0;
        for (int p = 0; p <= app.table.last; ++p) {
            const char* fields = reinterpret_cast<const char*>(&app.table.records[p].fields);
            // sizeof counts the terminating null, so 19 - 1 gives the 18 characters to look for.
            hits += memmem(fields, 8 * kFieldWidth, needle, sizeof needle - 1) != nullptr;
        }
        benchmark::DoNotOptimize(hits);
    }
}

}  // namespace

// Benchmarks run in the order registered, which puts each baseline just before what it is compared
// with.
BENCHMARK(BM_StableSortBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShellSortOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemmemBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindThroughTable)->Unit(benchmark::kMillisecond);
