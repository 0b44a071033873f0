/*
 * Draws message boxes directly on the headless screen, without running the program, and checks
 * cells, cursor, beeps and the restored background. A test first puts its texts into app.messages,
 * then calls show_message_box, which takes its size from them, and last close_message_box, which
 * puts back what the box covered. Comparing copies of the whole video memory shows that nothing
 * outside the box was left changed.
 */
#include <gtest/gtest.h>

#include "tests/harness.h"

#include "core/app_state.h"
#include "platform/headless.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

class MessageBox : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        // Magenta on blue is attribute 0x15, used by no box here, so a cell with 0x15 is one the
        // box did not touch.
        ui::set_colour(ui::kMagenta, ui::kBlue);
        ui::clear_screen();
    }
    static platform::Cell at(int r, int c) { return headless::cell(r, c); }
    static std::string text(int r, int c, int n) {
        // Gives the raw character codes, one byte for a cell, so frames are compared with bytes
        // such as \xDA and not with UTF-8 text.
        std::string bytes;
        for (int i = 0; i < n; ++i)
            bytes += static_cast<char>(at(r, c + i).ch);
        return bytes;
    }
    static void question(const char* line) {
        app.messages.lines[0] = line;
        // Row and column 0 ask for a centred box.
        ui::show_message_box(0, 0, ui::kBrightWhite, ui::kBlue, ui::kShadowed);
    }
};

TEST_F(MessageBox, GeometryOfACentredQuestion) {
    platform::VideoMemory before = platform::video();
    question(" Duplicate this record? ");
    // The text has 24 characters, so the box is 24 + 4 = 28 wide. That leaves (80 - 28) / 2 = 26
    // columns on the left, and it covers 27 to 54.
    EXPECT_EQ(at(11, 27).attr, 0x1F);
    EXPECT_EQ(at(13, 54).attr, 0x1F);
    EXPECT_EQ(at(11, 26).attr, 0x15);
    EXPECT_EQ(at(11, 55).attr, 0x15);  // the shadow starts a row lower
    for (int r = 12; r <= 14; ++r)
        EXPECT_EQ(at(r, 55).attr, 8) << r;
    for (int c = 28; c <= 55; ++c)
        EXPECT_EQ(at(14, c).attr, 8) << c;
    EXPECT_EQ(at(14, 27).attr, 0x15);
    EXPECT_EQ(text(12, 27, 28), "   Duplicate this record?   ");
    EXPECT_EQ(headless::cursor_row(), 12);
    // The cursor waits right after the text: 27 + 2 of margin + 24 = 53.
    EXPECT_EQ(headless::cursor_col(), 53);
    EXPECT_TRUE(app.messages.lines[0].empty());
    // The saved area reaches to the far edge of the shadow, so closing takes the shadow away too.
    EXPECT_EQ(app.message_box.background[0], 55 - 27);
    EXPECT_EQ(app.message_box.background[1], 14 - 11);
    ui::close_message_box();
    EXPECT_EQ(platform::video(), before);
}

TEST_F(MessageBox, WidthFollowsLineZero) {
    app.messages.lines[0] = "Save new Label Settings? (Y/N)";
    ui::show_message_box(0, 0, ui::kBrightWhite, ui::kGreen, ui::kShadowed);
    // 30 characters make 34 columns, from 24 to 57.
    EXPECT_EQ(at(11, 24).attr, 0x2F);
    EXPECT_EQ(at(11, 57).attr, 0x2F);
    EXPECT_EQ(at(11, 23).attr, 0x15);
    EXPECT_EQ(at(11, 58).attr, 0x15);
}

TEST_F(MessageBox, HotLetterIsBrightAndTheBoxOneNarrower) {
    // The ampersand marks the next character as the hot letter and is not drawn, hence the one
    // column less.
    app.messages.lines[0] = "&Save";
    ui::show_message_box(2, 2, ui::kBlack, ui::kWhite, ui::kFramedShadowed);
    // w = 5 + 4 - 1 = 8: columns 2 to 9.
    EXPECT_EQ(text(2, 2, 8), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(text(3, 2, 8), "\xB3 Save \xB3");
    EXPECT_EQ(at(3, 4).attr, 0x7F);
    EXPECT_EQ(at(3, 5).attr, 0x70);
}

TEST_F(MessageBox, TitleWidensTheBoxAndLongLinesAreCut) {
    app.messages.lines[0] = "ab";
    app.messages.lines[1] = "a line far longer than the box";
    app.messages.title = "A longer title";
    ui::show_message_box(5, 10, ui::kBlack, ui::kCyan, ui::kPlain);
    // w = 14 + 4 = 18; lines are w - 3 = 15 characters.
    EXPECT_EQ(text(4, 10, 18), "  A longer title  ");
    EXPECT_EQ(at(4, 10).attr, 0x5F);
    // After the margin come the first 15 characters, "a line far long"; column 28 is just outside
    // the box.
    EXPECT_EQ(text(7, 11, 16), " a line far long");
    EXPECT_EQ(at(7, 28).attr, 0x15);
}

TEST_F(MessageBox, EmptyLinesBeforeTheLastShowBlank) {
    app.messages.lines[0] = "first";
    app.messages.lines[3] = "four";
    ui::show_message_box(5, 10, ui::kBlack, ui::kCyan, ui::kPlain);
    // h = 3 + 3 = 6 rows: top, four text rows, bottom.
    EXPECT_EQ(text(7, 10, 9), "         ");
    EXPECT_EQ(text(9, 10, 9), "  four   ");
    EXPECT_EQ(at(10, 10).attr, 0x30);
    EXPECT_EQ(at(11, 10).attr, 0x15);
}

TEST_F(MessageBox, SecondOpenReplacesTheSavedBackground) {
    platform::VideoMemory empty = platform::video();
    question("Box A is wide enough");
    platform::VideoMemory with_a = platform::video();
    question("B");
    ui::close_message_box();
    // There is room for one saved background. Opening B replaces the one kept for A, so closing
    // twice still leaves A on the screen.
    EXPECT_EQ(platform::video(), with_a);
    ui::close_message_box();
    EXPECT_EQ(platform::video(), with_a);
    EXPECT_NE(platform::video(), empty);
}

TEST_F(MessageBox, RedBoxesBeep) {
    question("blue");
    ui::close_message_box();
    EXPECT_EQ(headless::beep_count(), 0);
    for (int i = 1; i <= 2; ++i) {
        app.messages.lines[0] = "red";
        ui::show_message_box(0, 0, ui::kBrightWhite, ui::kRed, ui::kShadowed);
        ui::close_message_box();
        // Opening a red box beeps once and closing it adds nothing, so the count equals the number
        // of boxes opened.
        EXPECT_EQ(headless::beep_count(), i);
    }
}

TEST_F(MessageBox, TitleAndFooterWithoutFrame) {
    platform::VideoMemory before = platform::video();
    app.messages.lines[0] = "body";
    app.messages.title = "T";
    app.messages.footer = "F";
    ui::show_message_box(5, 10, ui::kBlack, ui::kWhite, ui::kShadowed);
    // w = 8, h = 3: title row 4, box rows 5-7, footer row 8, shadow to row 9.
    EXPECT_EQ(text(7, 10, 8), std::string(8, '\xC4'));
    EXPECT_EQ(text(8, 10, 8), "   F    ");
    EXPECT_EQ(at(9, 18).attr, 8);
    EXPECT_EQ(at(5, 18).attr, 8);
    EXPECT_EQ(at(4, 18).attr, 0x15);
    ui::close_message_box();
    EXPECT_EQ(platform::video(), before);
}

}  // namespace
