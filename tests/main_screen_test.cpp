#include "core/text.h"
#include "tests/harness.h"

namespace {

// The line character takes several bytes in UTF-8, so std::string(n, c) cannot repeat it and the
// text is appended n times. The result is n screen columns wide but longer than n bytes.
std::string rule(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "─";
    return out;
}

class MainScreen : public ProgramTest {
protected:
    // A phone book of the given names, every record in category 1, which is
    // switched on so that all start selected in the Selected view.
    void book(const std::vector<std::string>& names) {
        // The number is built from the first four characters of the name, so each record shows its
        // own: "Doe, Jane" gets "555-Doe,".
        std::vector<std::string> records;
        for (const auto& n : names)
            records.push_back(record_line(n, 1, "555-" + n.substr(0, 4)));
        write_file("PH.DAT", data_file({"", "Friends"}, records));
        // The first line is the position of the current record, 0; the $ lines are the category
        // switches in order, so category 0 is off and category 1 is on.
        write_file("PH.CFG", " 0 \r\n$0\r\n$1\r\n");
    }
    // The number is padded to two places, so the names have equal length and the digits stand in
    // fixed columns: "Name  1" and "Name 18".
    void numbered_book(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back("Name " + right_aligned(i, 2));
        book(names);
    }
    // Counts from the top of the visible list, not from the first record: row 0 is screen row 5
    // and shows record app.list_top.
    static std::string list_row(int r) { return text_at(5 + r, 52, 25); }
    static void keys(std::initializer_list<std::string> texts) {
        for (const auto& k : texts)
            headless::key(k);
    }
    // Checks the current record once the keys so far have been acted on.
    static void expect_current(int position, const std::string& what = "") {
        // The callback runs later, inside run(), when the arguments of this call are gone; so it
        // captures copies.
        headless::check([=] { EXPECT_EQ(app.table.current, position) << what; });
    }
};

TEST_F(MainScreen, ShowsTheCurrentRecordAndTheList) {
    book({"Doe, Jane", "Roe, Richard"});
    EXPECT_FALSE(run());
    EXPECT_EQ(text_at(5, 5, 42), "    Name: Doe, Jane                       ");
    // In an attribute the high digit is the background and the low digit the text colour: 0x71 is
    // blue on white, 0x74 red on white.
    EXPECT_EQ(attr(5, 15), 0x71);
    EXPECT_EQ(text_at(8, 15, 8), "555-Doe,");
    EXPECT_EQ(attr(8, 15), 0x74);
    // The last four columns, 43 to 46, hold the position counted from 1, so record 0 of two shows
    // 1.
    EXPECT_EQ(text_at(14, 5, 42), "Category: Friends                        1");
    EXPECT_EQ(list_row(0), "∙ Doe, Jane              ");
    // The current record is bright white on black, another selected one blue on white, and a row
    // below the last record black on white.
    EXPECT_EQ(attr(5, 52), 0x0F);
    EXPECT_EQ(list_row(1), "∙ Roe, Richard           ");
    EXPECT_EQ(attr(6, 52), 0x71);
    EXPECT_EQ(attr(7, 52), 0x70);
    EXPECT_EQ(text_at(3, 51, 28), "           INDEX            ");
    EXPECT_EQ(text_at(3, 3, 46), std::string(19, ' ') + "DETAILS" + std::string(20, ' '));
    EXPECT_EQ(row(1),
              "  File   Edit   Print   Tools   Dial                                      Help  ");
    EXPECT_EQ(attr(1, 1), 0x70);
    EXPECT_EQ(text_at(25, 20, 43), "ALT menu bar   ↑↓ view   TAB to change view");
    EXPECT_EQ(attr(25, 20), 0x3F);
    EXPECT_EQ(attr(25, 24), 0x30);
    EXPECT_EQ(text_at(20, 3, 46), "┌─────────────────── View ───────────────────┐");
}

TEST_F(MainScreen, EndOnNineteenRecordsShowsTheLastEighteen) {
    numbered_book(19);
    keys({keys::kEnd});
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.current, 18);
    // The list has 18 rows, 5 to 22. With 19 records the last full page starts at 19 - 18 = 1, so
    // record 1 is at the top and record 18 at the bottom.
    EXPECT_EQ(app.list_top, 1);
    EXPECT_EQ(text_at(5, 52, 9), "∙ Name  1");
    EXPECT_EQ(text_at(22, 52, 9), "∙ Name 18");
    EXPECT_EQ(text_at(14, 43, 4), "  19");
}

TEST_F(MainScreen, MovesStopAtTheEnds) {
    numbered_book(30);
    keys({keys::kUp});
    expect_current(0, "Up on the first");
    // Two pages down from record 0 would pass the end of 30 records, so the move stops at 29.
    keys({keys::kPgDn, keys::kPgDn});
    expect_current(29, "PgDn near the end");
    keys({keys::kDown});
    expect_current(29, "Down on the last");
    keys({keys::kPgUp});
    // A page is 17 records, one less than the rows of the list: 29 - 17 = 12.
    expect_current(12, "PgUp");
    keys({keys::kHome});
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.current, 0);
    EXPECT_EQ(app.list_top, 0);
}

TEST_F(MainScreen, LetterJumpsWrapAround) {
    std::vector<std::string> names = {"Adams", "Smith", "Baker", "Stone", "Sears"};
    for (int i = 0; i < 20; ++i)
        names.push_back("Z" + std::to_string(i));
    book(names);
    // A search starts after the current record and wraps: s goes 1, 3, 4 and back to 1, in either
    // case of the letter. No name begins with q, so 2 stays current, and a wraps from 2 to 0.
    const std::pair<const char*, int> steps[] = {{"s", 1}, {"s", 3}, {"S", 4}, {"s", 1},
                                                 {"b", 2}, {"q", 2}, {"a", 0}};
    for (auto [key, current] : steps) {
        headless::type(key);
        expect_current(current, key);
    }
    headless::check([] { EXPECT_EQ(app.list_top, 0); });
    headless::type("z");
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.current, 5);
    // Record 5 was below the top of the list and has more than a page after it, so the list now
    // starts with it.
    EXPECT_EQ(app.list_top, 5);
    EXPECT_EQ(text_at(5, 52, 4), "∙ Z0");
    headless::type("zzzzz");  // Z4 is one of the last 17: the list shows the last 18
    EXPECT_FALSE(run());
    // This second run begins again at position 0 from PH.CFG, so five z visit 5, 6, 7, 8 and 9.
    // There are 25 records, and the top stops at 25 - 18 = 7.
    EXPECT_EQ(app.table.current, 9);
    EXPECT_EQ(app.list_top, 7);
}

TEST_F(MainScreen, OnlyRecordWithTheLetterStaysPut) {
    book({"Smith", "Adams"});
    // The wrapped search comes back to the record it started from.
    headless::type("s");
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.current, 0);
}

TEST_F(MainScreen, EmptyTableIgnoresLettersAndMarks) {
    headless::type("a");
    keys({keys::function_key(5), keys::kDown});
    EXPECT_FALSE(run());
    // With no records the current position is -1, which the counter shows as -1 + 1 = 0. F5 has no
    // record to mark, so the change flag stays 0 too.
    EXPECT_EQ(app.table.current, -1);
    EXPECT_EQ(app.marks_changed, 0);
    EXPECT_EQ(text_at(14, 43, 4), "   0");
}

TEST_F(MainScreen, MarkUnmarkMovesDown) {
    numbered_book(5);
    keys({keys::function_key(5), keys::function_key(5), keys::function_key(5)});
    EXPECT_FALSE(run());
    std::vector<int> flags;
    for (int p = 0; p < 5; ++p)
        flags.push_back(app.table.records[p].selection);
    // A selection of 0 means selected and 1 unmarked. F5 flips the current record and steps down,
    // so three presses unmark 0, 1 and 2 and leave 3 current, with 2 of 5 still counted.
    EXPECT_EQ(flags, (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_EQ(app.table.current, 3);
    EXPECT_EQ(list_row(0), "  Name  0                ");
    EXPECT_EQ(attr(5, 52), 0x78);
    EXPECT_EQ(text_at(22, 43, 4), "   2");
    keys({keys::kEnd, keys::function_key(5)});
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.records[4].selection, 1);
    // There is nothing below the last record, so F5 flips it and stays on it.
    EXPECT_EQ(app.table.current, 4);
    EXPECT_EQ(attr(9, 52), 0x07);  // current and unselected: white on black
}

TEST_F(MainScreen, TabAfterMarksAsksFirst) {
    numbered_book(3);
    keys({keys::function_key(5), keys::kTab});
    headless::check([] {
        EXPECT_EQ(text_at(12, 15, 51), " One or more records have been MARKED or UNMARKED. ");
    });
    headless::type("n");
    headless::check([] {
        // Answering n keeps both the view and the mark made by hand.
        EXPECT_EQ(app.view_all, 0);
        EXPECT_EQ(app.table.records[0].selection, 1);
    });
    keys({keys::kTab});
    headless::type("y");
    headless::check([] {
        // Answering y changes the view and sets the selections anew: record 0, unmarked before, is
        // selected again.
        EXPECT_EQ(app.view_all, 1);
        EXPECT_EQ(app.table.records[0].selection, 0);
        EXPECT_EQ(text_at(21, 5, 5), "► ALL");
    });
    keys({keys::kTab});  // no marks by hand since: no question
    EXPECT_FALSE(run());
    EXPECT_EQ(app.view_all, 0);
    EXPECT_EQ(app.table.records[2].selection, 0);
    EXPECT_EQ(text_at(22, 5, 3), "► S");
}

TEST_F(MainScreen, UnmarkAllAsks) {
    numbered_book(3);
    keys({keys::function_key(6)});
    headless::check([] { EXPECT_EQ(text_at(12, 27, 26), " UNMARK ALL entries? (Y/N)"); });
    headless::type("n");
    headless::check([] { EXPECT_EQ(text_at(22, 43, 4), "   3"); });
    keys({keys::function_key(6)});
    headless::type("y");
    headless::check([] {
        EXPECT_EQ(text_at(22, 43, 4), "   0");
        EXPECT_EQ(list_row(1), "  Name  1                ");
    });
    keys({keys::kTab});  // Unmark all is not marking by hand: no question
    EXPECT_FALSE(run());
    EXPECT_EQ(app.view_all, 1);
}

TEST_F(MainScreen, AcceleratorTable) {
    EXPECT_FALSE(run());
    std::array<int, ui::kAcceleratorEntries> expected;
    expected.fill(-1);
    for (auto [entry, code] : std::initializer_list<std::pair<int, int>>{
             {1, 16}, {3, 49}, {4, 18}, {5, 17}, {6, 20}, {15, 37}, {19, 0}, {21, 19}, {24, 2}}) {
        expected[entry] = code;
    }
    EXPECT_EQ(app.accelerators, expected);
    EXPECT_EQ(app.menu_bar.dropdown_columns[6], 51);
    const std::pair<int, int> title_columns[] = {{0, 2},  {1, 9},  {2, 16}, {3, 24},
                                                 {4, 32}, {5, 39}, {6, 74}};
    for (auto [menu, col] : title_columns)
        EXPECT_EQ(app.menu_bar.title_columns[menu], col) << menu;
}

TEST_F(MainScreen, AltThenEscReturnsToTheList) {
    numbered_book(3);
    headless::alt_tap();
    EXPECT_FALSE(run());
    // On the active bar the hot letters are bright: F on the black of the highlighted title, E of
    // Edit on white.
    EXPECT_EQ(attr(1, 3), 0x0F);  // File highlighted on the active bar
    EXPECT_EQ(attr(1, 4), 0x07);
    EXPECT_EQ(attr(1, 10), 0x7F);
    keys({keys::kEsc});
    EXPECT_FALSE(run());
    EXPECT_EQ(attr(1, 3), 0x70);
    EXPECT_EQ(text_at(5, 15, 7), "Name  0");
}

TEST_F(MainScreen, AltEOpensEditWithAddHighlighted) {
    numbered_book(3);
    headless::alt_tap();
    headless::type("e");
    EXPECT_FALSE(run());
    EXPECT_EQ(text_at(2, 9, 24), "┌──────────────────────┐");
    EXPECT_EQ(text_at(3, 10, 22), " Add           Ctrl+A ");
    EXPECT_EQ(attr(3, 10), 0x0F);
    EXPECT_EQ(text_at(4, 10, 22), " Edit          Ctrl+E ");
    EXPECT_EQ(attr(4, 11), 0x7F);
    EXPECT_EQ(attr(4, 12), 0x70);
    EXPECT_EQ(attr(1, 10), 0x0F);
}

TEST_F(MainScreen, MenuArrowsStepOverTheSpacer) {
    headless::alt_tap();
    // Left from File wraps to Help, menu 6. Five Rights then go 0, 1, 2, 3, 4, and the next one
    // passes over menu 5, the spacer.
    keys({keys::kLeft});
    headless::check([] { EXPECT_EQ(app.menu_bar.current_menu, 6); });
    keys({keys::kRight, keys::kRight, keys::kRight, keys::kRight, keys::kRight});
    headless::check([] { EXPECT_EQ(app.menu_bar.current_menu, 4); });
    keys({keys::kRight});
    headless::check([] { EXPECT_EQ(app.menu_bar.current_menu, 6); });
    keys({keys::kDown, keys::kUp});
    EXPECT_FALSE(run());
    EXPECT_EQ(app.menu_bar.current_item, 1);  // Up from the first item wraps to the last
    EXPECT_EQ(text_at(4, 52, 27), " About Telbinder           ");
    EXPECT_EQ(attr(4, 52), 0x0F);
}

TEST_F(MainScreen, SpaceOpensTheSpacer) {
    headless::alt_tap();
    // The arrows pass over the spacer, but a space acts as its hot letter and opens it as an empty
    // box.
    headless::type(" ");
    EXPECT_FALSE(run());
    EXPECT_EQ(text_at(2, 39, 5), "┌───┐");
    EXPECT_EQ(app.menu_bar.current_menu, 5);
}

TEST_F(MainScreen, CtrlSInADropDownSaves) {
    numbered_book(2);
    headless::alt_tap();
    // The accelerator works while the File menu is open, without moving to its entry first.
    keys({keys::kDown, "\x13"});
    EXPECT_FALSE(run());
    EXPECT_EQ(app.menu_bar.current_item, -1);
    EXPECT_TRUE(exists("PH.DAT"));
    EXPECT_NE(read_file("PH.DAT").find("Name  1"), std::string::npos);
    EXPECT_EQ(app.table.data_changed, 0);
}

TEST_F(MainScreen, HotLetterInTheFileMenuExits) {
    numbered_book(2);
    headless::alt_tap();
    keys({keys::kDown});
    // In the open menu a plain x picks an entry; on the list it would look for a name.
    headless::type("x");
    EXPECT_TRUE(run());
    EXPECT_TRUE(exists("PH.CFG"));
}

TEST_F(MainScreen, AboutFromTheHelpMenu) {
    headless::alt_tap();
    keys({keys::kLeft, keys::kDown});
    headless::type("a");
    headless::check([] {
        EXPECT_EQ(text_at(10, 12, 57), "  Telbinder 2.52" + std::string(41, ' '));
        EXPECT_EQ(text_at(11, 14, 53), rule(53));
        EXPECT_EQ(text_at(12, 14, 50), "An address book and telephone dialer for one user.");
        EXPECT_EQ(text_at(15, 12, 57), rule(57));
        EXPECT_EQ(text_at(16, 12, 57),
                  std::string(22, ' ') + "PRESS ANY KEY" + std::string(22, ' '));
        EXPECT_EQ(row(25), std::string(80, ' '));
    });
    // The box takes whatever key closes it, and the hint line, blank while it was up, comes back.
    headless::type("q");
    EXPECT_FALSE(run());
    EXPECT_EQ(text_at(25, 20, 3), "ALT");
}

}  // namespace
