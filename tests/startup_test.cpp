/*
 * Starts the whole program on prepared PH.DAT and PH.CFG files, or on none, and checks what it
 * loaded and drew. Time and free memory come from the headless platform, so the clock, the splash
 * and the table size are exact. In the records, selection 0 means selected and 1 means left out,
 * which is easy to read the wrong way round.
 */
#include "core/text.h"
#include "tests/harness.h"

namespace {

using StartUp = ProgramTest;

TEST_F(StartUp, NoFilesGiveDefaultsAndAnEmptySelectedView) {
    EXPECT_FALSE(run());
    // last is the highest position in use, so -1 is an empty table.
    EXPECT_EQ(app.table.last, -1);
    EXPECT_EQ(app.view_all, 0);
    EXPECT_EQ(app.table.records[0].selection, 0);
    EXPECT_EQ(trim_right(app.settings.texts[kLeftMargin]), "10");
    EXPECT_EQ(app.categories.names[0], "uncategorized   ");
    // The main screen: no records, the Selected view, nothing counted.
    EXPECT_EQ(text_at(22, 5, 42), "► Selected Entries ONLY     Selected:    0");
    EXPECT_EQ(text_at(21, 5, 1), " ");
    EXPECT_EQ(text_at(14, 43, 4), "   0");
    for (int r = 5; r <= 22; ++r) {
        EXPECT_EQ(text_at(r, 52, 25), std::string(25, ' '));
        EXPECT_EQ(attr(r, 52), 0x70);
    }
    EXPECT_EQ(text_at(18, 8, 41), "3:04:07 PM   Wednesday   Dec 21, 1994    ");
}

TEST_F(StartUp, TheClockShowsTheSecondItIsIn) {
    // The main screen is first drawn at 2.000 s, 3:04:07 PM.
    headless::pause(0.999);
    headless::check([] { EXPECT_EQ(text_at(18, 8, 10), "3:04:07 PM"); });
    headless::pause(0.001);
    headless::check([] { EXPECT_EQ(text_at(18, 8, 10), "3:04:08 PM"); });
    EXPECT_FALSE(run());
}

TEST_F(StartUp, SplashStaysTwoSeconds) {
    // The pause is not absorbed by the splash: 2.0 + 0.5 gives 2.5.
    headless::pause(0.5);
    EXPECT_FALSE(run());
    // The first key wait began after the 2-second splash; the pause after it.
    EXPECT_DOUBLE_EQ(headless::now(), 2.5);
}

TEST_F(StartUp, AllCategoriesOffSelectsEveryRecordInViewAll) {
    write_file("PH.DAT", data_file({}, {record_line("A", 1), record_line("B", 2)}));
    EXPECT_FALSE(run());
    EXPECT_EQ(app.view_all, 1);
    EXPECT_EQ(app.table.records[0].selection, 0);
    EXPECT_EQ(app.table.records[1].selection, 0);
    EXPECT_EQ(text_at(21, 5, 5), "► ALL");
    EXPECT_EQ(text_at(22, 43, 4), "   2");
}

TEST_F(StartUp, OneCategoryOnSelectsItsRecordsOnly) {
    // One line precedes the sixteen category switches, of which only that of category 2 is on. B
    // and D are selected and get flag 0. C's category 18 is not taken as 2, although 18 % 16 is 2.
    std::string cfg = " 0 \r\n";
    for (int c = 0; c < 16; ++c)
        cfg += c == 2 ? "$1\r\n" : "$0\r\n";
    write_file("PH.CFG", cfg);
    write_file("PH.DAT", data_file({}, {record_line("A", 1), record_line("B", 2),
                                        record_line("C", 18), record_line("D", 2)}));
    EXPECT_FALSE(run());
    EXPECT_EQ(app.view_all, 0);
    std::vector<int> flags;
    for (int p = 0; p <= app.table.last; ++p)
        flags.push_back(app.table.records[p].selection);
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(text_at(22, 43, 4), "   2");
}

TEST_F(StartUp, CategoryOnWithoutRecordsStillGivesViewAll) {
    // The file stops after the switch for category 2. A is in category 1, so nothing would be
    // selected and the view falls back to all records.
    std::string cfg = " 0 \r\n$0\r\n$0\r\n$1\r\n";
    write_file("PH.CFG", cfg);
    write_file("PH.DAT", data_file({}, {record_line("A", 1)}));
    EXPECT_FALSE(run());
    EXPECT_EQ(app.view_all, 1);
}

TEST_F(StartUp, CategoryZeroIsAlwaysUncategorized) {
    // The name given for category 0 is replaced on loading, while the one for category 1 is kept
    // and padded to 16 characters.
    write_file("PH.DAT", data_file({"Renamed", "Friends"}, {record_line("A", 1)}));
    EXPECT_FALSE(run());
    EXPECT_EQ(app.categories.names[0], "uncategorized   ");
    EXPECT_EQ(app.categories.names[1], "Friends         ");
    EXPECT_EQ(text_at(14, 15, 18), "Friends           ");
    EXPECT_EQ(attr(14, 15), 0x74);
}

TEST_F(StartUp, SizingFollowsFreeMemory) {
    headless::reset(kTestStart, 0);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.highest, 99);
    // 2^40 bytes would hold far more, but the highest position stops at 32749; with no free memory
    // it is 99.
    headless::reset(kTestStart, 1LL << 40);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.highest, 32749);
}

TEST_F(StartUp, OverfullFileIsViewedOnly) {
    // One record more than the 100 that fit without free memory.
    std::vector<std::string> records = numbered_records(101);
    write_file("PH.DAT", data_file({}, records));
    headless::reset(kTestStart, 0);
    EXPECT_FALSE(run());
    EXPECT_EQ(text_at(12, 18, 45), " OUT of MEMORY - UNABLE to LOAD entire list! ");
    // The space answers the message. The program then goes on with positions 0 to 99 loaded and
    // the table read only.
    headless::type(" ");
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.read_only, 1);
    EXPECT_EQ(app.table.last, 99);
}

}  // namespace
