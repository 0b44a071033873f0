/*
 * Plays key scripts against the category box and checks the screen, the record table and the saved
 * PH.DAT. Keys, typed text and checks are queued first and run() then plays them in order, so a
 * check sees the screen as it stands between two keys, while what follows run() sees the state
 * left at the end. The fixture writes four records, which the last test replaces with an empty
 * file.
 */
#include "core/text.h"
#include "tests/harness.h"

namespace {

const std::string kCtrlC = "\x03", kCtrlE = "\x05", kF2 = keys::function_key(2);

class Categories : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The number given to record_line is the category, an index into the names: A is in One,
        // and D, with 0, is uncategorized.
        write_file("PH.DAT", data_file({"", "One", "Two", "Three"},
                                       {record_line("A", 1), record_line("B", 2),
                                        record_line("C", 3), record_line("D", 0)}));
    }
    static std::vector<int> selection() {
        std::vector<int> out;
        for (int p = 0; p <= app.table.last; ++p)
            out.push_back(app.table.records[p].selection);
        return out;
    }
};

TEST_F(Categories, SwitchingOnAndEscSelects) {
    headless::key(keys::kDown);  // record B, category 2: the cursor starts there
    headless::key(kCtrlC);
    headless::check([] {
        EXPECT_EQ(text_at(3, 51, 22), "      CATEGORIES      ");
        EXPECT_EQ(text_at(5, 53, 18), "  uncategorized   ");
        EXPECT_EQ(text_at(7, 55, 3), "Two");
        // Category n stands on row 5 + n, so the cursor's 0x0F is on row 7 for category 2.
        EXPECT_EQ(attr(7, 55), 0x0F);
        EXPECT_EQ(attr(6, 55), 0x3F);
        EXPECT_EQ(text_at(22, 51, 22), "   ↑↓ view   ■ (ON)   ");
        EXPECT_EQ(text_at(25, 18, 45), "SPACEBAR on/off   Edit   F2 assign   ESC done");
    });
    headless::type("  ");  // categories 2 and 3 on
    headless::check([] { EXPECT_EQ(text_at(7, 53, 1), "■"); });
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.view_all, 0);
    // 0 marks the records in the view: B and C, whose categories 2 and 3 are on.
    EXPECT_EQ(selection(), (std::vector<int>{1, 0, 0, 1}));
    EXPECT_EQ(text_at(22, 43, 4), "   2");
    EXPECT_EQ(app.table.data_changed, 0);
}

TEST_F(Categories, HandMarksKeepTheViewOnEsc) {
    headless::key(keys::function_key(5));
    headless::key(kCtrlC);
    headless::type(" ");
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.view_all, 1);
    // The 1 is the F5 mark on A; a view made from category 1, switched on here, would give 0, 1,
    // 1, 1.
    EXPECT_EQ(selection(), (std::vector<int>{1, 0, 0, 0}));
}

TEST_F(Categories, F2AssignsAndReturns) {
    headless::key(kCtrlC);  // record A, category 1: the cursor starts on 1
    headless::key(keys::kDown);
    headless::key(kF2);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.records[0].category, 2);
    EXPECT_EQ(app.table.data_changed, 1);
    EXPECT_EQ(app.view_all, 1);
    EXPECT_EQ(text_at(14, 15, 3), "Two");
}

TEST_F(Categories, EditModeRenamesAndNeverReachesCategoryZero) {
    headless::key(kCtrlC);
    headless::type("e");
    headless::key(keys::kUp);  // from 1: stays on 1 in edit mode
    headless::check([] { EXPECT_EQ(app.category_cursor, 1); });
    for (int i = 0; i < 3; ++i)
        headless::key(keys::kDel);
    headless::type("  Uno");
    headless::key(keys::kDown);
    for (int i = 0; i < 16; ++i)
        headless::key(keys::kDel);
    headless::key(keys::kDown);
    headless::key(keys::kEsc);  // back to normal mode, list redrawn
    headless::check([] {
        EXPECT_EQ(text_at(6, 55, 16), "Uno             ");
        EXPECT_EQ(text_at(7, 55, 16), std::string(16, ' '));
    });
    headless::key(keys::kEsc);
    headless::key("\x18");
    EXPECT_TRUE(run());
    std::string dat = read_file("PH.DAT");
    // Names are padded to 16 characters without the blanks typed in front, and the emptied one
    // keeps its line, so Three stays category 3.
    EXPECT_NE(dat.find("@Uno             \r\n@                \r\n@Three"), std::string::npos);
}

TEST_F(Categories, F2InTheRecordEditorAssigns) {
    headless::key(kCtrlE);
    headless::key(kF2);
    headless::key(keys::kDown);
    headless::key(kF2);
    // F2 leads back to the record editor, which still needs its own Esc.
    headless::check([] { EXPECT_EQ(text_at(25, 11, 4), "PGUP"); });
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.records[0].category, 2);
}

TEST_F(Categories, EmptyTableAssignStoresInPositionZero) {
    write_file("PH.DAT", data_file({}, {}));
    headless::key(kCtrlC);
    headless::key(keys::kDown);
    headless::key(kF2);
    EXPECT_FALSE(run());
    // An empty table has last at -1, yet its position 0 can already hold a category.
    EXPECT_EQ(app.table.last, -1);
    EXPECT_EQ(app.table.records[0].category, 1);
}

}  // namespace
