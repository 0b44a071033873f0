// Random keys through the real program: a 2,000-record phone book, a file
// printer on LPT1 and a modem on COM1 that answers, and after every command
// the record table must be sound; no screen may spin or hang on the keys.
// TELBINDER_RANDOM_KEYS sets how many keys (default 20,000) and
// TELBINDER_RANDOM_SEED the seed, for longer runs; TELBINDER_RANDOM_SEEDS=N
// runs N fresh seeds instead, each printed before its run so that a failure
// can be replayed with TELBINDER_RANDOM_SEED:
//   TELBINDER_RANDOM_KEYS=200000 TELBINDER_RANDOM_SEEDS=5
//   build/telbinder_tests --gtest_filter=RandomKeys.*
#include <cstdlib>
#include <iostream>
#include <random>

#include "core/text.h"
#include "platform/platform.h"
#include "tests/harness.h"

namespace {

long from_environment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// A key and how often it comes, weighted towards what the screens use.
struct KeyChoice {
    int weight;
    enum { kKey, kText, kAltChord } kind;
    std::string key;
};

std::vector<KeyChoice> key_choices() {
    std::vector<KeyChoice> choices = {
        {12, KeyChoice::kText, ""},
        {6, KeyChoice::kKey, keys::kEnter},
        {6, KeyChoice::kKey, keys::kEsc},
        {3, KeyChoice::kKey, keys::kTab},
        {2, KeyChoice::kKey, keys::kShiftTab},
        {4, KeyChoice::kKey, keys::kUp},
        {4, KeyChoice::kKey, keys::kDown},
        {2, KeyChoice::kKey, keys::kLeft},
        {2, KeyChoice::kKey, keys::kRight},
        {2, KeyChoice::kKey, keys::kPgUp},
        {2, KeyChoice::kKey, keys::kPgDn},
        {1, KeyChoice::kKey, keys::kHome},
        {1, KeyChoice::kKey, keys::kEnd},
        {1, KeyChoice::kKey, keys::kIns},
        {1, KeyChoice::kKey, keys::kDel},
        {2, KeyChoice::kKey, keys::kBackspace},
        {2, KeyChoice::kKey, "Y"},
        {1, KeyChoice::kKey, "N"},
        {4, KeyChoice::kAltChord, ""},
    };
    for (int f = 1; f <= 10; ++f)
        choices.push_back({1, KeyChoice::kKey, keys::function_key(f)});
    choices.push_back({1, KeyChoice::kKey, keys::shift_function_key(2)});
    choices.push_back({1, KeyChoice::kKey, keys::shift_function_key(4)});
    // Ctrl+A, C, D, E, F, O, S, U; Ctrl+X leaves, rarely.
    for (char c : std::string("ACDEFOSU"))
        choices.push_back({1, KeyChoice::kKey, std::string(1, static_cast<char>(c - '@'))});
    return choices;
}

class RandomKeys : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        platform::set_printer_target(1, (dir_ / "printed.prn").string());
    }
    void TearDown() override {
        platform::set_printer_target(1, "");
        ProgramTest::TearDown();
    }
    // The same phone book, settings and backend at the start of every run.
    static void start_afresh() {
        headless::reset(kTestStart, kTestFreeMemory);
        std::vector<std::string> records;
        for (int i = 0; i < 2000; ++i)
            records.push_back(record_line("Name " + right_aligned(i, 4), i % 16,
                                          "555-" + right_aligned(1000 + i, 4)));
        write_file("PH.DAT", data_file({"", "Friends", "Work", "Family"}, records));
        std::string cfg = " 0 \r\n";
        const char* slots[] = {"N", "N", "5", "3", "66", "1", "1", "", "1", "2400", "T", "312"};
        for (int s = 0; s < 32; ++s)
            cfg += "#" + std::string(s < 12 ? slots[s] : "") + "\r\n";
        for (int c = 0; c < 16; ++c)
            cfg += "$1\r\n";
        write_file("PH.CFG", cfg + "%0 1 \r\n%1 0 \r\n%9 0 \r\n");
    }
    static void type_random_keys(uint32_t seed, long count);
};

// What must hold whenever the main screen waits for its next key.
void expect_sound_table(const std::string& where) {
    const RecordTable& t = app.table;
    ASSERT_GE(t.last, -1) << where;
    ASSERT_LE(t.last, t.highest) << where;
    ASSERT_GE(t.current, 0) << where;
    ASSERT_LE(t.current, std::max(t.last, 0)) << where;
    for (int p = 0; p <= t.last; ++p) {
        const Record& r = t.records[p];
        ASSERT_TRUE(r.category >= 0 && r.category < kCategoryCount) << where << " position " << p;
        ASSERT_TRUE(r.selection == 0 || r.selection == 1) << where << " position " << p;
    }
}

// Types `count` keys drawn with `seed` into the program, starting it again
// whenever the keys have made it leave.
void RandomKeys::type_random_keys(uint32_t seed, long count) {
    std::mt19937 random(seed);
    const std::vector<KeyChoice> choices = key_choices();
    std::vector<int> weights;
    for (const auto& c : choices)
        weights.push_back(c.weight);
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    const std::string text_keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcxyz0123456789,.-";
    const std::string menu_letters = "FEPTDH";

    headless::modem_rule({"AT", "OK\r\n", 0.2});
    headless::limit_idle_looks(1'000'000);
    static std::string reached;  // the last key the program asked for
    reached = "start-up";
    for (long typed = 0; typed < count; ++typed) {
        const KeyChoice& choice = choices[pick(random)];
        std::string key = choice.key;
        if (choice.kind == KeyChoice::kText) {
            key = std::string(1, text_keys[random() % text_keys.size()]);
        } else if (choice.kind == KeyChoice::kAltChord) {
            headless::alt_tap();
            key = std::string(1, menu_letters[random() % menu_letters.size()]);
        }
        std::string where = "seed " + std::to_string(seed) + ", key " + std::to_string(typed) +
                            " (" + testing::PrintToString(key) + ")";
        headless::check([where] {
            reached = where;
            if (app.clock_enabled == 1) expect_sound_table(where);
        });
        headless::key(key);
    }
    try {
        while (run() && !HasFatalFailure())
            platform::abandon_outputs();
    } catch (const headless::Spinning&) {
        FAIL() << "the program spun without waiting, after " << reached;
    }
}

TEST_F(RandomKeys, EveryScreenTakesAnyKeysAndLeavesTheTableSound) {
    const long count = from_environment("TELBINDER_RANDOM_KEYS", 20'000);
    std::vector<uint32_t> seeds;
    if (long fresh = from_environment("TELBINDER_RANDOM_SEEDS", 0); fresh > 0) {
        std::random_device device;
        for (long i = 0; i < fresh; ++i)
            seeds.push_back(device());
    } else {
        seeds.push_back(static_cast<uint32_t>(from_environment("TELBINDER_RANDOM_SEED", 1994)));
    }
    for (uint32_t seed : seeds) {
        std::cout << "random keys: seed " << seed << ", " << count << " keys" << std::endl;
        start_afresh();
        type_random_keys(seed, count);
        if (HasFailure()) return;
    }
}

}  // namespace
