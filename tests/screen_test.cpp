/*
 * Draws with the ui functions into the in-memory video buffer and reads the cells back. The ui and
 * headless calls count rows and columns from 1, the video buffer from 0, so row 5, column 10 is
 * before[4][9]. SetUp clears the screen to white on blue; a cell that still has attribute 0x17 was
 * therefore not touched by the drawing under test.
 */
#include <gtest/gtest.h>

#include "tests/harness.h"

#include "core/app_state.h"
#include "platform/headless.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

class Screen : public FreshState {
protected:
    void SetUp() override {
        FreshState::SetUp();
        ui::set_colour(ui::kWhite, ui::kBlue);
        ui::clear_screen();
    }
    // Writes a distinct character and colour into every cell of a row range.
    static void fill_pattern() {
        for (int r = 1; r <= 25; ++r) {
            for (int c = 1; c <= 80; ++c) {
                // Neighbouring cells differ in character and colour, and each row is shifted by 7,
                // so a copy that is off by one row or column shows up.
                platform::video()[r - 1][c - 1] = {static_cast<uint8_t>('A' + (r * 7 + c) % 26),
                                                   static_cast<uint8_t>((r + c) % 128)};
            }
        }
    }
    static platform::Cell at(int r, int c) { return headless::cell(r, c); }
};

TEST_F(Screen, SavedRectangleRestoresElsewhereUnchanged) {
    fill_pattern();
    // A copy, because restoring below overwrites part of the live buffer.
    platform::VideoMemory before = platform::video();
    auto buffer = ui::rectangle_buffer(11, 3);
    ui::save_rectangle(5, 10, 7, 20, buffer);
    // Two header bytes hold width and height less one, 10 and 2 here; then come character and
    // attribute pairs row by row, 2 + 2 * 33 = 68 bytes.
    ASSERT_EQ(buffer.size(), 2u + 2 * 11 * 3);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(buffer[2], before[4][9].ch);
    EXPECT_EQ(buffer[3], before[4][9].attr);
    ui::restore_rectangle(1, 1, buffer);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 11; ++c)
            EXPECT_EQ(at(1 + r, 1 + c), before[4 + r][9 + c]) << r << "," << c;
    }
    // The cells just right of and below the restored block must keep their old content.
    EXPECT_EQ(at(1, 12), before[0][11]);
    EXPECT_EQ(at(4, 1), before[3][0]);
}

TEST_F(Screen, OneCellRectangleBuffer) {
    platform::video()[2][3] = {'Q', 0x4E};
    auto buffer = ui::rectangle_buffer(1, 1);
    ui::save_rectangle(3, 4, 3, 4, buffer);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0, 0, 'Q', 0x4E}));
}

TEST_F(Screen, PaintAttributeKeepsCharacters) {
    ui::write_at(3, 3, "Text");
    ui::paint_attribute(3, 3, 3, 6, 8);
    EXPECT_EQ(at(3, 3), (platform::Cell{'T', 8}));
    EXPECT_EQ(at(3, 6), (platform::Cell{'t', 8}));
    // The right column is included in the range, so column 7 is the first one left alone.
    EXPECT_EQ(at(3, 7).attr, 0x17);
}

TEST_F(Screen, BoxOfHeightOneOrTwoDrawsOnlyItsEdgeRows) {
    ui::draw_box(5, 5, 2, 6, ui::kBlack, ui::kWhite, ui::kFramed);
    EXPECT_EQ(headless::text(5, 5, 6), "┌────┐");
    EXPECT_EQ(headless::text(6, 5, 6), "└────┘");
    // With a single row only the bottom edge is seen, and nothing spills into the row above.
    ui::draw_box(10, 5, 1, 6, ui::kBlack, ui::kWhite, ui::kFramed);
    EXPECT_EQ(headless::text(10, 5, 6), "└────┘");
    EXPECT_EQ(at(9, 5).attr, 0x17);
}

TEST_F(Screen, TitleBarColourDependsOnTheFrame) {
    app.messages.title = "INDEX";
    // The title takes the row above the box, row 3, and is used up by drawing. The box covers rows
    // 4 to 23 and columns 51 to 78, so its shadow falls on column 79 and row 24, starting one
    // column in.
    ui::draw_box(4, 51, 20, 28, ui::kBlue, ui::kWhite, ui::kShadowed);
    EXPECT_EQ(headless::text(3, 51, 28), "           INDEX            ");
    EXPECT_EQ(at(3, 51).attr, ui::attribute(ui::kBrightWhite, ui::kMagenta));
    EXPECT_TRUE(app.messages.title.empty());
    // The shadow starts on the top row (the title bar counts) and reaches one
    // row below the box.
    EXPECT_EQ(at(3, 79).attr, 0x17);
    EXPECT_EQ(at(4, 79).attr, 8);
    EXPECT_EQ(at(24, 79).attr, 8);
    EXPECT_EQ(at(24, 52).attr, 8);
    EXPECT_EQ(at(24, 51).attr, 0x17);

    app.messages.title = "T";
    ui::draw_box(10, 2, 4, 10, ui::kBlack, ui::kCyan, ui::kFramed);
    // A framed box gives its title the box's own colours instead.
    EXPECT_EQ(at(9, 2).attr, ui::attribute(ui::kBlack, ui::kCyan));
}

TEST_F(Screen, FooterWithoutFrameSitsUnderARule) {
    app.messages.title = "Top";
    app.messages.footer = "Foot";
    ui::draw_box(5, 10, 4, 12, ui::kBlack, ui::kWhite, ui::kShadowed);
    // The rule takes the box's last row, 8, and the footer the row below it, which pushes the
    // shadow down to row 10.
    EXPECT_EQ(headless::text(8, 10, 12), "────────────");
    EXPECT_EQ(headless::text(9, 10, 12), "    Foot    ");
    EXPECT_EQ(at(10, 22).attr, 8);  // the shadow reaches below the footer
    EXPECT_EQ(at(5, 22).attr, 8);
    EXPECT_EQ(at(4, 22).attr, 0x17);
}

TEST_F(Screen, TitleColourRule) {
    const std::pair<int, uint8_t> cases[] = {{0, 0x70}, {1, 0x5F}, {2, 0x5F}, {3, 0x5F},
                                             {4, 0x74}, {5, 0x1F}, {6, 0x3F}, {7, 0x5F}};
    for (auto [bg, colour] : cases)
        EXPECT_EQ(ui::title_colour(bg), colour) << bg;
}

TEST_F(Screen, DelayPassesOnTheClockWithoutReadingKeys) {
    // A waiting key must not cut the delay short.
    headless::type("a");
    double start = headless::now();
    ui::delay(2);
    EXPECT_DOUBLE_EQ(headless::now() - start, 2.0);
}

TEST_F(Screen, WritingTheLastCellDoesNotScroll) {
    // Columns 75 to 80 hold six of the nine characters and the rest are dropped. A scroll would
    // have moved the text up to row 24.
    ui::write_at(25, 75, "123456789");
    EXPECT_EQ(headless::text(25, 75, 6), "123456");
    EXPECT_EQ(headless::row_text(24), std::string(80, ' '));
}

}  // namespace
