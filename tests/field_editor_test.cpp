#include "ui/field_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/harness.h"

#include "core/app_state.h"
#include "core/text.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "ui/screen.h"

namespace {

class FieldEditor : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        // Set after the base SetUp so that this value is the one each test starts with.
        app.field_editor.insert_mode = 1;
    }
    // Edits `text` in a field at row 5, column 10 with the given keys; the
    // key that ends the editing must be the last one.
    static std::string edit(const std::string& text, int width, int keep,
                            std::initializer_list<std::string> keys) {
        // The keys must be waiting before edit_field is called, because it does not return until
        // it has read one that ends the editing.
        for (const auto& k : keys)
            headless::key(k);
        app.field_editor.buffer = text;
        ui::set_colour(ui::kBrightWhite, ui::kBlack);
        ui::move_cursor(5, 10);
        ui::edit_field(1, width, keep);
        // The buffer comes back filled with blanks to the field's width, "AB" in a field of 4 as
        // "AB  ", so they are cut off before comparing.
        return trim_right(app.field_editor.buffer);
    }
};

// With keep 0 the first character typed replaces the whole text unless a cursor key came before
// it; with keep 1 it goes in at the cursor. modified stays 0 when keys were pressed but the text
// did not change.
struct Case {
    const char* what;
    std::string text;
    int width, keep;
    std::vector<std::string> keys;  // the last one ends the editing
    std::string result;
    int modified;
};

TEST_F(FieldEditor, Examples) {
    using namespace keys;
    // In the full field ABCD three Rights reach the D: Backspace there takes the C, Del the D
    // itself. X typed there pushes the D off and Y then pushes off the X, giving ABCY. End does
    // not move in a full field, so the Del after it takes the A and leaves BCD.
    const Case cases[] = {
        {"first key replaces", "CARDX.DBF", 32, 0, {"A", kEnter}, "A", 1},
        {"End keeps and appends", "CARDX.DBF", 32, 0, {kEnd, "A", kEnter}, "CARDX.DBFA", 1},
        {"Right keeps, insert", "CARDX.DBF", 32, 0, {kRight, "A", kEnter}, "CAARDX.DBF", 1},
        {"keep-content flag 1 types in place", "CARDX.DBF", 32, 1, {"A", kEnter}, "ACARDX.DBF", 1},
        {"Backspace in column 1", "ABCD", 4, 1, {kBackspace, kEnter}, "ABCD", 0},
        {"Backspace in column 4",
         "ABCD",
         4,
         1,
         {kRight, kRight, kRight, kBackspace, kEnter},
         "ABD",
         1},
        {"Del on the last character of a full field",
         "ABCD",
         4,
         1,
         {kRight, kRight, kRight, kDel, kEnter},
         "ABC",
         1},
        {"End on a full field stays put", "ABCD", 4, 1, {kEnd, kDel, kEnter}, "BCD", 1},
        {"moves only", "ABCD", 4, 1, {kRight, kLeft, kHome, kEnd, kEnter}, "ABCD", 0},
        {"typing in the last column pushes off",
         "ABCD",
         4,
         1,
         {kRight, kRight, kRight, "X", "Y", kEnter},
         "ABCY",
         1},
        {"Esc keeps the edits", "AB", 4, 1, {"Z", kEsc}, "ZAB", 1},
        {"End on a blank field", "", 8, 1, {kEnd, "Q", kTab}, "Q", 1},
    };
    for (const auto& c : cases) {
        // Insert mode carries over from one call to the next, so each case sets it anew.
        app.field_editor.insert_mode = 1;
        for (size_t i = 0; i < c.keys.size(); ++i)
            headless::key(c.keys[i]);
        app.field_editor.buffer = c.text;
        ui::move_cursor(5, 10);
        ui::edit_field(1, c.width, c.keep);
        EXPECT_EQ(trim_right(app.field_editor.buffer), c.result) << c.what;
        EXPECT_EQ(app.field_editor.modified, c.modified) << c.what;
        EXPECT_EQ(app.last_key, c.keys.back()) << c.what;
    }
}

// The last line traces Backspace: in column 1 it does nothing, after Right it takes the A, and the
// x then goes in before the B.
TEST_F(FieldEditor, EndingKeys) {
    using namespace keys;
    for (const std::string& key :
         {kPgUp, kTab, kEnter, function_key(2), kShiftTab, kUp, kDown, std::string("\x13")}) {
        // The text returned does not matter here, only which key stopped the editing.
        edit("AB", 4, 1, {key});
        EXPECT_EQ(app.last_key, key);
    }
    // Backspace never ends the editing; lower case stays lower case.
    EXPECT_EQ(edit("AB", 4, 1, {kBackspace, kRight, kBackspace, "x", kEnter}), "xB");
}

TEST_F(FieldEditor, AltChordEndsTheEditingWithoutTyping) {
    headless::alt_tap();
    headless::type("f");
    app.field_editor.buffer = "AB";
    ui::move_cursor(5, 10);
    ui::edit_field(1, 4, 1);
    // 33 is the keyboard's scan code for F: the tap of Alt and the letter arrive as one extended
    // key, so no f gets into the buffer.
    EXPECT_EQ(app.last_key, keys::extended(33));
    EXPECT_EQ(app.field_editor.buffer, "AB  ");
    EXPECT_EQ(app.field_editor.modified, 0);
}

// The fixture starts in insert mode, so one Ins switches to overwriting: Z takes the place of the
// A instead of pushing it right.
TEST_F(FieldEditor, InsCarriesOverAndChangesTheCursor) {
    headless::key(keys::kIns);
    headless::check([] { EXPECT_EQ(headless::cell(5, 10).ch, 0xDB); });
    headless::key("Z");
    headless::key(keys::kEnter);
    app.field_editor.buffer = "ABC";
    ui::move_cursor(5, 10);
    ui::edit_field(1, 4, 1);
    EXPECT_EQ(app.field_editor.buffer, "ZBC ");
    EXPECT_EQ(app.field_editor.insert_mode, 0);
    // Queued for the edit on the next line, which must show the full block from the start without
    // another Ins. It works because edit() leaves insert_mode alone.
    headless::check([] { EXPECT_EQ(headless::cell(5, 10).ch, 0xDB); });
    EXPECT_EQ(edit("ABC", 4, 1, {"Y", keys::kEnter}),
              "YBC");  // the next field is in overwrite mode too
}

// The checks and pauses are played during the edit below. The insert cursor 0x16 shows at 0 s, the
// letter under it at 0.2 s and the cursor again at 0.35 s, on simulated time, so a slow machine
// changes nothing.
TEST_F(FieldEditor, BlinksFromThePlatformClock) {
    headless::check([] { EXPECT_EQ(headless::cell(5, 10).ch, 0x16); });
    headless::pause(0.2);
    headless::check([] { EXPECT_EQ(headless::cell(5, 10).ch, 'A'); });
    headless::pause(0.15);
    headless::check([] { EXPECT_EQ(headless::cell(5, 10).ch, 0x16); });
    EXPECT_EQ(edit("AB", 4, 1, {keys::kEnter}), "AB");
    // Once the editing has ended the field shows its plain text, with no cursor character left in
    // it.
    EXPECT_EQ(headless::text(5, 10, 4), "AB  ");
    EXPECT_EQ(headless::cursor_col(), 10);
}

// The 40 letters run from a to z and on to n, while the window shows 30 columns, 10 to 39 of the
// screen. The checks leave out the column with the cursor, whose character depends on the
// blinking.
TEST_F(FieldEditor, LongTextScrollsInItsWindow) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += static_cast<char>('a' + i % 26);
    // From column 1, 29 Rights reach the window's last column without scrolling.
    std::vector<std::string> keys(29, keys::kRight);
    for (const auto& k : keys)
        headless::key(k);
    // The cursor blinks in column 30, then in column 1.
    headless::check([] { EXPECT_EQ(headless::text(5, 10, 29), "abcdefghijklmnopqrstuvwxyzabc"); });
    headless::key(keys::kRight);  // in column 30: the window moves one character
    headless::check([] { EXPECT_EQ(headless::text(5, 10, 29), "bcdefghijklmnopqrstuvwxyzabcd"); });
    // The cursor stands on the 31st character, so 30 Lefts reach the first and one more must do
    // nothing.
    for (int i = 0; i < 31; ++i)
        headless::key(keys::kLeft);  // back, and never before the first
    headless::check([] { EXPECT_EQ(headless::text(5, 11, 29), "bcdefghijklmnopqrstuvwxyzabcd"); });
    headless::key(keys::kEnter);
    app.field_editor.buffer = text;
    ui::move_cursor(5, 10);
    ui::edit_field(1, 30, 1);
    // The buffer is filled to 128 characters, far more than the window shows, and the 40 letters
    // come through the scrolling intact.
    EXPECT_EQ(app.field_editor.buffer.size(), 128u);
    EXPECT_EQ(trim_right(app.field_editor.buffer), text);
}

}  // namespace

namespace {

// Every input of the program, reached through the real program, with a
// letter typed first: the Find text and the export name are replaced by
// it, every other text keeps what it held, with the letter in front.
class FieldEditorCallers : public ProgramTest {};

TEST_F(FieldEditorCallers, TheFirstKeyReplacesOnlyTheFindTextAndTheExportName) {
    const std::string enter = keys::kEnter, down = keys::kDown;
    auto alt = [](const std::string& letters) {
        headless::alt_tap();
        headless::type(letters);
    };
    struct Case {
        const char* what;
        std::function<void()> open;  // leaves the field being edited
        std::string text;            // what the field shows
        int width;
        bool replaced;
    };
    const Case cases[] = {
        {"record editor", [] { headless::key("\x05"); }, "Ann", 32, false},
        {"Find text",
         [&] {
             headless::key("\x06");
             headless::type("Ann" + enter);
             headless::key("\x06");  // the text found is offered again
         },
         "Ann", 20, true},
        {"category name",
         [] {
             headless::type(
                 "\x03"
                 "e");
         },
         "One", 16, false},
        {"setup field",
         [&] {
             alt("ts");
             headless::key(down);
             headless::key(down);
         },
         "10", 2, false},
        {"listing title", [&] { alt("pp"); }, "One", 37, false},
        {"label settings", [&] { alt("ple"); }, "1", 2, false},
        {"envelope line", [&] { alt("pe" + enter + enter + enter + enter); }, "Ann", 32, false},
        {"export name", [&] { alt("fe"); }, "CARDX.DBF", 32, true},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        write_file("PH.DAT", data_file({"", "One"}, {record_line("Ann", 1)}));
        write_file("PH.CFG", " 0 \r\n#N\r\n#N\r\n#10\r\n#5\r\n#66\r\n#1\r\n#1\r\n$0\r\n$1\r\n");
        write_file("CARDX.LBL", pad("Layout", 60) + "~ 1~ 2~ 6~40~ 1~ 0~ 0~ 0~ 0~\r\n");
        c.open();
        headless::type("Z");
        headless::pause(0.2);  // the blinking cursor shows the character under it
        const std::string shown =
            c.replaced ? pad("Z", c.width) : ("Z" + c.text).substr(0, c.width);
        headless::check([&] {
            EXPECT_NE(row(headless::cursor_row()).find(shown), std::string::npos)
                << c.what << ": " << row(headless::cursor_row());
        });
        EXPECT_FALSE(run()) << c.what;
    }
}

}  // namespace
