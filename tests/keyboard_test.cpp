/*
 * Checks the key waits, the hint line, the scroll bar and the clock line against a headless
 * screen. Input is queued through headless calls, the ui functions run as they would in the
 * program, and the results are read back from app.last_key or from single screen cells. Rows and
 * columns count from 1, and an attribute byte has the background in its high digit and the
 * foreground in its low one. The global app is shared by the code and the tests, so the flags set
 * here decide what gets drawn.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tests/harness.h"

#include "core/app_state.h"
#include "core/clock.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/local_time.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

class Keyboard : public FreshState {};

TEST_F(Keyboard, KeyWaitReturnsKeyTexts) {
    // Letters come back in upper case and control keys unchanged. Up is two characters, a NUL and
    // H, so the expected string needs its length given.
    const std::pair<std::string, std::string> cases[] = {
        {"y", "Y"}, {keys::kUp, std::string("\0H", 2)}, {"\x13", "\x13"}, {"\r", "\r"}, {"5", "5"},
    };
    for (const auto& [typed, expected] : cases) {
        headless::key(typed);
        ui::wait_for_key();
        EXPECT_EQ(app.last_key, expected);
    }
}

TEST_F(Keyboard, HeldAltEndsOnlyTheWaitThatAsksForIt) {
    headless::alt_tap();
    headless::type("f");
    ui::wait_for_key_or_alt();
    // An empty last_key tells the caller that Alt, and not a key, ended the wait. The f stays
    // queued until Alt is released.
    EXPECT_EQ(app.last_key, "");
    EXPECT_TRUE(platform::alt_held());
    ui::wait_for_alt_release();
    EXPECT_FALSE(platform::alt_held());
    ui::wait_for_key_or_alt();
    EXPECT_EQ(app.last_key, "F");
}

// The plain key wait blocks while Alt is held: it never hands back "no key",
// so a screen looping on it cannot spin.
TEST_F(Keyboard, PlainKeyWaitWaitsOutAHeldAlt) {
    headless::limit_idle_looks(1000);
    headless::alt_tap();
    headless::type("f");
    ui::wait_for_key();
    EXPECT_EQ(app.last_key, "F");
    EXPECT_FALSE(platform::alt_held());
}

// start is the column of the first character on row 25.
struct HintCase {
    std::string text;
    int start;
};

TEST_F(Keyboard, HintLineCentresWithHalvesToEven) {
    // The start is 41 minus half the length, with halves going to the even number: 17 characters
    // give 32.5 and so 32, 19 give 31.5 and also 32, 15 give 33.5 and so 34. Ten characters give
    // 36 with no rounding.
    const HintCase cases[] = {
        {std::string(17, 'X'), 32},
        {std::string(19, 'X'), 32},
        {std::string(15, 'X'), 34},
        {"ESC cancel", 36},
    };
    for (const auto& c : cases) {
        ui::show_hint_line(c.text, ui::HintStyle::kAllBright);
        EXPECT_EQ(headless::cell(25, c.start).ch, c.text[0]) << c.text;
        EXPECT_EQ(headless::cell(25, c.start - 1).ch, ' ') << c.text;
        EXPECT_EQ(headless::cell(25, c.start).attr, 0x3F);
        EXPECT_EQ(headless::cell(25, 1).attr, 0x3F);
    }
}

TEST_F(Keyboard, KeyStyleBrightensKeyNamesOnly) {
    std::string hint = "\x18\x19 move   ESC when done";
    ui::show_hint_line(hint, ui::HintStyle::kKeysBright);
    int start = 41 - 11;  // 23 characters: 41 - 11.5 rounds to 30 (even)
    for (size_t i = 0; i < hint.size(); ++i) {
        // Everything below 'a' is bright, which takes in the arrows, capitals and also the spaces.
        // Only the lower-case words are dim.
        uint8_t expected = static_cast<unsigned char>(hint[i]) < 'a' ? 0x3F : 0x30;
        EXPECT_EQ(headless::cell(25, start + static_cast<int>(i)).attr, expected) << i;
    }
    EXPECT_EQ(headless::text(25, start, 4), "↑↓ m");
    EXPECT_EQ(headless::cell(25, 1).attr, 0x30);
}

TEST_F(Keyboard, EmptyHintClearsTheRowInTheNormalColour) {
    // Puts something on the row first, so that the clearing has text and colour to remove.
    ui::show_hint_line("ESC", ui::HintStyle::kAllBright);
    ui::show_hint_line("", ui::HintStyle::kKeysBright);
    for (int c = 1; c <= 80; ++c)
        EXPECT_EQ(headless::cell(25, c), (platform::Cell{' ', 0x17}));
}

struct ScrollCase {
    int position, total, length;
    // The track has length + 1 cells, so the thumb can stand at 0 up to and including length.
    int thumb;  // track cell of the thumb, 0 = first
};

TEST_F(Keyboard, ScrollBarThumbs) {
    // The step is total / length, rounded with halves to even and at least 1, which also avoids a
    // division by zero. The thumb is position / step, rounded the same way and kept within 0 and
    // length. For 40 of 100 on length 15 the step is 6.67, so 7, and 40 / 7 = 5.71 puts the thumb
    // at 6.
    const ScrollCase cases[] = {
        {40, 100, 15, 6},                       // step 7
        {3, 0, 15, 3},                          // total 0: step 1, thumb = position
        {40, 0, 15, 15},                        // ... at most the length
        {-5, 10, 15, 0},  {985, 1000, 13, 13},  // step 77: 985 / 77 = 12.79 -> 13
        {34, 15, 15, 15}, {5, 10, 4, 2},        // step 2.5 -> 2 (even); thumb 2.5 -> 2
    };
    for (const auto& c : cases) {
        ui::set_colour(ui::kBlack, ui::kWhite);
        ui::draw_scroll_bar(c.position, c.total, c.length, 5, 78);
        EXPECT_EQ(headless::text(5, 78, 1), "↑");
        // The upper arrow is on row 5 and the track on rows 6 to 6 + length, so the lower arrow
        // follows on length + 7.
        EXPECT_EQ(headless::text(c.length + 7, 78, 1), "↓");
        for (int k = 0; k <= c.length; ++k) {
            EXPECT_EQ(headless::text(6 + k, 78, 1), k == c.thumb ? "█" : "░")
                << c.position << "/" << c.total << " cell " << k;
        }
    }
}

TEST(ClockLine, Format) {
    // The fourth number is the weekday, with 3 for Wednesday. Hours 0 and 12 both show as 12, and
    // 13 as 1.
    const std::pair<platform::DateTime, std::string> cases[] = {
        {{1994, 12, 21, 3, 15, 4, 5}, "3:04:05 PM   Wednesday   Dec 21, 1994   "},
        {{2026, 1, 1, 4, 0, 0, 0}, "12:00:00 AM   Thursday   Jan 1, 2026   "},
        {{2026, 7, 4, 6, 12, 0, 0}, "12:00:00 PM   Saturday   Jul 4, 2026   "},
        {{2026, 7, 4, 6, 12, 59, 59}, "12:59:59 PM   Saturday   Jul 4, 2026   "},
        {{2026, 7, 4, 6, 13, 0, 0}, "1:00:00 PM   Saturday   Jul 4, 2026   "},
    };
    for (const auto& [time, line] : cases)
        EXPECT_EQ(clock_line(time), line);
}

// The tick fires just after each change of the second of the real-time
// clock, and the time of day is read from that clock: x.000 and x.999 are
// both second x.
TEST(ClockLine, AMomentShowsTheSecondItFallsIn) {
    // Copied into a string, because the pointer from getenv may no longer hold after setenv.
    std::string old_zone = std::getenv("TZ") ? std::getenv("TZ") : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The last nanosecond of the second must not round up to 3:04:06. A failed EXPECT does not
    // leave the function, so the time zone is still put back.
    for (long nanoseconds : {0L, 999'999'999L}) {
        timespec moment{788022245, nanoseconds};  // 1994-12-21 15:04:05 UTC
        EXPECT_EQ(clock_line(platform::local_date_time(moment)),
                  "3:04:05 PM   Wednesday   Dec 21, 1994   ")
            << nanoseconds;
    }
    if (old_zone.empty())
        ::unsetenv("TZ");
    else
        ::setenv("TZ", old_zone.c_str(), 1);
    ::tzset();
}

TEST_F(Keyboard, ClockDrawsOnlyWhenEnabledAndNoKeyIsPending) {
    // Sets a colour and cursor position unlike those of the clock, to see below that drawing it
    // restores both.
    ui::set_colour(ui::kBlack, ui::kWhite);
    ui::move_cursor(3, 4);
    show_clock();
    EXPECT_EQ(headless::cell(18, 8).ch, ' ');
    app.clock_enabled = 1;
    // A key not yet handled keeps the clock from drawing even when it is enabled.
    app.last_key = "A";
    show_clock();
    EXPECT_EQ(headless::cell(18, 8).ch, ' ');
    app.last_key.clear();
    show_clock();
    EXPECT_EQ(headless::text(18, 8, 12), "12:00:00 AM ");
    EXPECT_EQ(headless::cell(18, 8).attr, 0x17);
    EXPECT_EQ(app.screen.colour, 0x70);
    EXPECT_EQ(app.screen.row, 3);
    EXPECT_EQ(app.screen.col, 4);
}

TEST_F(Keyboard, ClockTicksWhileTheKeyWaitIdles) {
    headless::reset({2026, 7, 4, 6, 12, 59, 58});
    app.clock_enabled = 1;
    start_clock();
    // The key comes 2.5 seconds after 12:59:58, so two ticks fall within the wait.
    headless::pause(2.5);
    headless::type("a");
    ui::wait_for_key();
    // 12:59:59 PM, then 1:00:00 PM, one character shorter, the rest blanked.
    EXPECT_EQ(headless::text(18, 8, 40), "1:00:00 PM   Saturday   Jul 4, 2026     ");
    // Ends the ticking started above, so that it does not run on into other tests.
    stop_clock();
}

}  // namespace
