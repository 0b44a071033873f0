/*
 * Queues keystrokes and screen checks, then lets run() play them through the program and looks at
 * the settings and PH.CFG it leaves. Nothing queued happens before run(), so each check sees the
 * screen as the keys before it left it. The form is driven by relative moves from its first field,
 * so a row added to or taken from it shifts the key counts used here.
 */
#include "core/text.h"
#include "tests/harness.h"

namespace {

class Setup : public ProgramTest {
protected:
    static void open_setup() {
        headless::alt_tap();
        headless::type("t");
        headless::type("s");
    }
    // Checks that the field at (row, col) is the one being edited.
    static void expect_editing(int row, int col) {
        // The lambda copies row and col because it is called during run(), long after this
        // function has returned. Attribute 0x0F marks the field being edited.
        headless::check([=] { EXPECT_EQ(attr(row, col), 0x0F) << row << "," << col; });
    }
};

TEST_F(Setup, FormAndTravelOrder) {
    write_file("PH.DAT", data_file({}, {record_line("A"), record_line("B")}));
    // Zero free memory gives a table of 100 records, the number the title line below reports.
    headless::reset(kTestStart, 0);
    open_setup();
    headless::check([] {
        EXPECT_EQ(text_at(1, 1, 80), "  SETUP" + std::string(35, ' ') +
                                         " 2 records used out of 100 " + std::string(11, ' '));
        EXPECT_EQ(text_at(3, 2, 17), " Printer settings");
        EXPECT_EQ(attr(3, 3), 0x1F);
        EXPECT_EQ(text_at(5, 2, 31), " Letter Quality? (Y,N).........");
        EXPECT_EQ(attr(5, 3), 0x17);
        EXPECT_EQ(text_at(7, 34, 2), "10");
        EXPECT_EQ(attr(7, 34), 0x1E);
        EXPECT_EQ(text_at(3, 43, 17), " Return Addresses");
        EXPECT_EQ(text_at(25, 30, 23), "↑↓ move   ESC when done");
    });
    expect_editing(5, 34);
    headless::key(keys::kUp);
    expect_editing(23, 46);  // the last return-address line
    headless::key(keys::kEnter);
    expect_editing(5, 34);
    // Rows 5 to 11 follow one another, so six steps reach 11; the next one skips to 15.
    for (int i = 0; i < 6; ++i)
        headless::key(keys::kDown);
    expect_editing(11, 34);  // label printer
    headless::key(keys::kDown);
    expect_editing(15, 34);  // straight to the COM port
    for (int i = 0; i < 4; ++i)
        headless::key(keys::kDown);
    expect_editing(22, 34);  // first name first
    headless::key(keys::kDown);
    expect_editing(5, 46);
    headless::key(keys::kShiftTab);
    expect_editing(22, 34);
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_TRUE(exists("PH.CFG"));
}

TEST_F(Setup, CaseAndNormalisingShowOnTheNextVisit) {
    open_setup();
    headless::type("y");  // letter quality
    for (int i = 0; i < 4; ++i)
        headless::key(keys::kDown);
    headless::key(keys::kDel);
    headless::key(keys::kDel);
    headless::type("0");  // page length 0
    for (int i = 0; i < 4; ++i)
        headless::key(keys::kDown);  // over slot 7 to the baud rate
    headless::type("19200");         // typed into "1200": no rate of the list
    // From row 16 the way up is 15, 11, 10, 9, 8, 7, 6, 5: eight keys. The ninth wraps to row 23,
    // the last address line.
    for (int i = 0; i < 9; ++i)
        headless::key(keys::kUp);  // over slot 7, then wrapping to slot 31
    headless::type("suite 5");
    headless::check([] { EXPECT_EQ(text_at(5, 34, 1), "Y"); });
    headless::key(keys::kEsc);
    // A rejected entry is replaced when the form is left, so the form has to be opened again to
    // show 66 for the 0 and 1200 for the rate that was typed.
    open_setup();
    headless::check([] {
        EXPECT_EQ(text_at(9, 34, 2), "66");
        EXPECT_EQ(text_at(16, 34, 4), "1200");
        EXPECT_EQ(text_at(23, 46, 7), "suite 5");
        EXPECT_EQ(trim_right(app.settings.texts[kLetterQuality]), "Y");
    });
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.settings.letter_quality, 1);
    EXPECT_EQ(trim_right(app.settings.texts[31]), "suite 5");
}

}  // namespace
