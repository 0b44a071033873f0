// An Alt tap with no key behind it: Esc before a character code page 437
// lacks, and typed-ahead keys thrown away around an Alt chord that came in
// the same read. Every screen that reads keys must live through both.
#include "tests/harness.h"

namespace {

const std::string kCtrlA = "\x01", kCtrlC = "\x03", kCtrlE = "\x05", kCtrlF = "\x06",
                  kCtrlX = "\x18";

struct Screen {
    const char* name;
    void (*open)();
};

const Screen kScreens[] = {
    {"main screen", [] {}},
    {"record editor", [] { headless::key(kCtrlE); }},
    {"add", [] { headless::key(kCtrlA); }},
    {"find box", [] { headless::key(kCtrlF); }},
    {"setup screen",
     [] {
         headless::alt_tap();
         headless::type("ts");
     }},
    {"categories", [] { headless::key(kCtrlC); }},
    {"category names",
     [] {
         headless::key(kCtrlC);
         headless::type("e");
     }},
    {"sort dialog",
     [] {
         headless::alt_tap();
         headless::type("es");
     }},
};

struct Input {
    const char* name;
    const char* bytes;
};

const Input kInputs[] = {
    {"Esc and the euro sign", "\x1b\xE2\x82\xAC"},
    {"PgDn and Alt+X in one read", "\x1b[6~\x1bx"},
};

using LoneAltTap = ProgramTest;

TEST_F(LoneAltTap, EveryKeyReadingScreenGoesOn) {
    const std::string data =
        data_file({"", "One"}, {record_line("A, Ann"), record_line("B, Bob"), record_line("C")});
    for (const auto& screen : kScreens) {
        for (const auto& input : kInputs) {
            SCOPED_TRACE(std::string(screen.name) + ", " + input.name);
            write_file("PH.DAT", data);
            headless::reset(kTestStart, kTestFreeMemory);
            screen.open();
            headless::terminal_bytes(input.bytes);
            headless::pause(1);
            // Esc leaves every one of these screens (the category names need
            // two); on the main screen it does nothing.
            for (int i = 0; i < 3; ++i) {
                headless::key(keys::kEsc);
                headless::pause(0.5);
            }
            bool main_screen_back = false;
            headless::check([&] {
                main_screen_back = row(25).find("ALT menu bar   ↑↓ view   TAB to change view") !=
                                   std::string::npos;
            });
            headless::key(kCtrlX);
            EXPECT_TRUE(run());
            EXPECT_TRUE(main_screen_back);
            EXPECT_EQ(app.table.last, 2);
            EXPECT_EQ(row(1), std::string(80, ' '));  // left through the exit sequence
        }
    }
}

}  // namespace
