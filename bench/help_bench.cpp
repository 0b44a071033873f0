// The help viewer on a help file of the most lines it takes (a million),
// with topics only on its first and last lines: opening it, which finds the
// topics once, and a thousand PgDn and PgUp after that, each going the
// length of the file. The keys' share, (keys - open) / 1000, is what one
// key costs and must stay well within a frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_common.h"
#include "core/app_state.h"
#include "help/help_viewer.h"
#include "platform/headless.h"
#include "platform/keys.h"

namespace {

constexpr long long kLines = 1'000'000;
constexpr int kKeys = 1000;

void write_million_line_help() {
    enter_scratch_directory();
    std::string topic = "\x10 Topic";
    topic.resize(60, ' ');
    {
        std::ofstream file(kHelpFileName, std::ios::binary);
        file << topic;
        file.seekp((kLines - 1) * 60);
        file << topic;
    }
    std::filesystem::resize_file(kHelpFileName, kLines * 60);
}

void view_help(int keys) {
    headless::reset();
    app = AppState{};
    for (int k = 0; k < keys; ++k)
        headless::key(k % 2 == 0 ? keys::kPgDn : keys::kPgUp);
    headless::key(keys::kEsc);
    show_help(kHelpFileName);
}

void BM_HelpOpenMillionLines(benchmark::State& state) {
    write_million_line_help();
    for (auto _ : state)
        view_help(0);
}

void BM_HelpThousandPageKeysMillionLines(benchmark::State& state) {
    write_million_line_help();
    for (auto _ : state)
        view_help(kKeys);
}

}  // namespace

BENCHMARK(BM_HelpOpenMillionLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelpThousandPageKeysMillionLines)->Unit(benchmark::kMillisecond);
