// The sync's time, with 1,000 and 32,750 realistic contacts in PH.DAT: a
// first one into an empty folder, which writes a card for each, and one
// that nothing changed since the last, with as many cards in the folder.
// Goal for the unchanged one at 32,750: under a second, and under three
// times what reading the card files takes (cat DIR/* > /dev/null),
// measured in the same run ("x_cat"). Their memory, that of the whole
// process, is measured by bench/sync_usage.py.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "bench/bench_common.h"
#include "cards/contact_import.h"
#include "data/data_file.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "sync/sync_state.h"
#include "sync/vdir_sync.h"

namespace {

constexpr const char* kFirst[] = {"James", "Mary",    "John",  "Patricia", "Robert",
                                  "Linda", "Michael", "Susan", "William",  "Karen"};
constexpr const char* kLast[] = {"Smith",  "Johnson", "Williams", "Brown",  "Jones",
                                 "Garcia", "Miller",  "Davis",    "Wilson", "Taylor"};
constexpr const char* kCities[] = {"Springfield, IL 627", "Portland, OR 972", "Austin, TX 787",
                                   "Madison, WI 537"};
constexpr const char* kNotes[] = {"Met at conference", "Prefers calls after 6pm",
                                  "Old college friend", "Plumber - reliable"};

// PH.DAT of `count` contacts such as people keep: names, street, city,
// two numbers, notes and a few categories.
std::string realistic_phone_book(int count) {
    std::mt19937 random(7);
    auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
    auto number = [&] {
        return "(" + std::to_string(200 + random() % 800) + ") " +
               std::to_string(200 + random() % 800) + "-" + std::to_string(1000 + random() % 9000);
    };
    const std::string sep(1, kFieldSeparator);
    std::string out = "V2.52\r\n@uncategorized   \r\n@Friends\r\n@Work\r\n@Family\r\n";
    for (int k = 4; k < kCategoryCount; ++k)
        out += "@\r\n";
    for (int i = 0; i < count; ++i) {
        std::string fields[kFieldCount] = {std::string(pick(kLast)) + ", " + pick(kFirst),
                                           std::to_string(1 + random() % 9999) + " Main St",
                                           pick(kCities) + std::to_string(10 + random() % 90),
                                           number(),
                                           number(),
                                           pick(kNotes),
                                           pick(kNotes),
                                           "note " + std::to_string(i),
                                           ""};
        out +=
            "$" + sep + fields[0] + sep + sep + fields[1] + sep + sep + fields[2] + sep + sep + sep;
        for (int f = 3; f < kFieldCount; ++f)
            out += fields[f] + sep;
        out += std::to_string(random() % 4) + sep + std::string(7, kFieldSeparator) + "\r\n";
    }
    return out;
}

double seconds_of(const char* command) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(command) != 0) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// PH.DAT of that many contacts and an empty folder of cards, PH.SYN gone.
void start_afresh(const std::string& phone_book) {
    platform::replace_file(kDataFileName, phone_book);
    std::filesystem::remove_all("book");
    std::filesystem::remove(kSyncStateFileName);
    std::filesystem::create_directory("book");
}

void BM_SyncFirst(benchmark::State& state) {
    enter_scratch_directory();
    headless::reset();  // free memory for the full table
    const std::string phone_book = realistic_phone_book(static_cast<int>(state.range(0)));
    std::ostringstream err;
    for (auto _ : state) {
        state.PauseTiming();
        start_afresh(phone_book);
        err.str("");
        state.ResumeTiming();
        if (sync_with_folder("book", err) != kConversionExact)
            state.SkipWithError(err.str().c_str());
    }
}

void BM_SyncUnchanged(benchmark::State& state) {
    enter_scratch_directory();
    headless::reset();
    start_afresh(realistic_phone_book(static_cast<int>(state.range(0))));
    std::ostringstream err;
    if (sync_with_folder("book", err) != kConversionExact) {
        state.SkipWithError(err.str().c_str());
        return;
    }
    double cat = 0, synced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The cards' reading, on the same warm cache as the sync's.
        cat += seconds_of("find book -name '*.vcf' -exec cat {} + > /dev/null");
        err.str("");
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        int status = sync_with_folder("book", err);
        synced += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != kConversionExact || err.str().find("nothing changed") == std::string::npos)
            state.SkipWithError(err.str().c_str());
    }
    if (cat > 0) state.counters["x_cat"] = synced / cat;
}

}  // namespace

BENCHMARK(BM_SyncFirst)->Arg(1000)->Arg(kFullTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncUnchanged)->Arg(1000)->Arg(kFullTable)->Unit(benchmark::kMillisecond);
