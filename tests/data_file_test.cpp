#include "data/data_file.h"

#include <sys/resource.h>

#include <csignal>

#include "core/saving_box.h"
#include "core/text.h"
#include "data/settings.h"
#include "platform/failure.h"
#include "tests/harness.h"

namespace {

// Gives each test an empty table with highest index 99, that is, room for 100 records. The rest of
// app is set after the reset, which would wipe it.
class DataFile : public InDirectory {
protected:
    void SetUp() override {
        InDirectory::SetUp();
        app = AppState{};
        allocate_record_table(app.table, 99);
        app.data_file_name = kDataFileName;
        set_default_settings();
    }
    // Drops the padding on the right, so a comparison through this does not see trailing blanks.
    // Leading ones remain.
    static std::string field(int p, int f) {
        return trim_right(field_text(app.table.records[p].fields[f]));
    }
    static Record make(const std::string& name, int category = 0) {
        Record r;
        set_field(r.fields[kName], name);
        r.category = static_cast<int16_t>(category);
        return r;
    }
};

// The byte between the fields of a record line. Being a std::string, it lets the lines below be
// joined to literals with +.
const std::string kSep(1, '\x14');

TEST_F(DataFile, RecordLineBytes) {
    app.table.records[0] = make("Doe, Jane", 2);
    set_field(app.table.records[0].fields[kPhone1], "555-1234");
    app.table.last = 0;
    std::string bytes = data_file_bytes(app.table, app.categories);
    // The line is "$", the name after the first separator, Phone1 after seven more, and the
    // category as a decimal digit after the fourteenth, here 32 for 2. Eight separators and CRLF
    // close it. Padding is not written: "Doe, Jane" is followed by a separator at once.
    const unsigned char expected[] = {
        0x24, 0x14, 0x44, 0x6f, 0x65, 0x2c, 0x20, 0x4a, 0x61, 0x6e, 0x65, 0x14, 0x14, 0x14, 0x14,
        0x14, 0x14, 0x14, 0x35, 0x35, 0x35, 0x2d, 0x31, 0x32, 0x33, 0x34, 0x14, 0x14, 0x14, 0x14,
        0x14, 0x14, 0x32, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x0d, 0x0a};
    // Sixteen category lines are written even when unnamed, and names, unlike record fields, keep
    // their padding to 16.
    std::string header = "V2.52\r\n@uncategorized   \r\n";
    for (int c = 1; c < 16; ++c)
        header += "@" + std::string(16, ' ') + "\r\n";
    EXPECT_EQ(bytes, header + std::string(std::begin(expected), std::end(expected)));
}

TEST_F(DataFile, ReaderEdgeCases) {
    // The first line is passed over whatever it says. Each "$" line takes a position, even the
    // bare one, while the line without a marker takes none, which makes six records, 0 to 5. Two
    // category names stand before them, the second too long at 20 characters.
    std::string file = "anything at all\r\n@Friends\r\n@" + std::string(20, 'x') + "\r\n" + "$" +
                       kSep + "Short, Line" + kSep + kSep + "12 Main St" + kSep + "\r\n" + "$" +
                       kSep + "Empty Slot" + std::string(13, '\x14') + kSep + "\r\n" + "$" + kSep +
                       "Letter" + std::string(13, '\x14') + "Q" + kSep + "\r\n" + "$" + kSep +
                       "Decimal" + std::string(13, '\x14') + "3.6" + kSep + "\r\n" + "$\r\n" +
                       "no marker line\r\n" + "$" + kSep + std::string(40, 'L') + kSep +
                       "tail text";
    // Adds "cat2" to "cat16" behind the records, where category lines still count. With the two at
    // the top that is 17, one more than the table holds.
    for (int i = 2; i < 17; ++i)
        file += "\r\n@cat" + std::to_string(i);
    file += "\r\n@seventeenth";
    EXPECT_TRUE(parse_data_file(file, app.table, app.categories));
    EXPECT_EQ(app.table.last, 5);
    EXPECT_EQ(field(0, kName), "Short, Line");
    EXPECT_EQ(field(0, kAddress), "12 Main St");
    EXPECT_EQ(field(0, kCityStateZip), "");
    EXPECT_EQ(app.table.records[0].category, 0);
    EXPECT_EQ(app.table.records[1].category, 0);
    EXPECT_EQ(app.table.records[2].category, 0);
    // The category 3.6 is rounded to 4, not cut to 3. An empty one and a letter gave 0 above.
    EXPECT_EQ(app.table.records[3].category, 4);
    EXPECT_EQ(field(4, kName), "");
    EXPECT_EQ(field(5, kName), std::string(32, 'L'));
    EXPECT_EQ(app.categories.names[0], "Friends         ");
    EXPECT_EQ(app.categories.names[1], std::string(16, 'x'));
    EXPECT_EQ(app.categories.names[15], "cat15           ");  // "cat16" is the 17th "@" line
}

TEST_F(DataFile, BinaryBytesAndLoneCarriageReturnsLoadSafely) {
    std::string file = "V2.52\r@A\x01\x1b[2J\r";
    // The length 4 is given because the name holds a zero byte, at which a C string would end.
    // Control and high bytes must come back unchanged.
    file +=
        "$" + kSep + std::string("N\x00\xff\x1b", 4) + kSep + "\n$" + kSep + "Cut" + kSep + "Add";
    EXPECT_TRUE(parse_data_file(file, app.table, app.categories));
    EXPECT_EQ(app.categories.names[0], pad("A\x01\x1b[2J", 16));
    EXPECT_EQ(app.table.last, 1);
    EXPECT_EQ(field(0, kName), std::string("N\x00\xff\x1b", 4));
    EXPECT_EQ(field(1, kName), "Cut");
    EXPECT_EQ(field(1, kAddress), "");
}

TEST_F(DataFile, CapacityAndOneMore) {
    std::vector<std::string> records = numbered_records(100, "Name ");
    EXPECT_TRUE(parse_data_file(data_file({}, records), app.table, app.categories));
    EXPECT_EQ(app.table.last, 99);

    records.push_back(record_line("One too many"));
    records.push_back(record_line("And another"));
    // Marks the table empty, so that the 99 expected below comes from this read and not from the
    // one before.
    app.table.last = -1;
    // 102 records for 100 places: the answer is false, the first hundred stay, and the position
    // after the highest index remains blank.
    EXPECT_FALSE(parse_data_file(data_file({}, records), app.table, app.categories));
    EXPECT_EQ(app.table.last, 99);
    EXPECT_EQ(field(99, kName), "Name 99");
    EXPECT_EQ(field(100, kName), "");
}

TEST_F(DataFile, SaveThenLoadKeepsEverything) {
    for (int p = 0; p < 40; ++p) {
        Record& r = app.table.records[p];
        for (int f = 0; f < kFieldCount; ++f)
            set_field(r.fields[f],
                      "  f" + std::to_string(f) + " p" + std::to_string(p) + std::string(40, 'z'));
        r.category = static_cast<int16_t>(p % 16);
    }
    set_field(app.table.records[3].fields[kNotes4], "");
    app.table.last = 39;
    for (int c = 1; c < 16; ++c)
        app.categories.names[c] = pad("Category " + std::to_string(c), 16);
    save_data(kSavingDataBox);
    auto saved = app.table.records;
    auto names = app.categories.names;
    load_data();
    EXPECT_EQ(app.table.last, 39);
    for (int p = 0; p < 40; ++p) {
        EXPECT_EQ(app.table.records[p].fields, saved[p].fields) << p;
        EXPECT_EQ(app.table.records[p].category, saved[p].category) << p;
    }
    for (int c = 1; c < 16; ++c)
        EXPECT_EQ(app.categories.names[c], names[c]);
    EXPECT_TRUE(exists("PH.CFG"));
    EXPECT_EQ(app.table.data_changed, 0);
}

TEST_F(DataFile, ReadOnlyModeOnOverflowAndSaveDoesNothing) {
    std::vector<std::string> records = numbered_records(101);
    std::string original = data_file({}, records);
    write_file("PH.DAT", original);
    headless::type("x");
    load_data();
    EXPECT_EQ(app.table.read_only, 1);
    EXPECT_EQ(app.table.last, 99);
    EXPECT_EQ(headless::beep_count(), 1);
    app.table.data_changed = 1;
    save_data(kSavingDataBox);
    EXPECT_EQ(read_file("PH.DAT"), original);
    EXPECT_FALSE(exists("PH.CFG"));
    EXPECT_EQ(app.table.data_changed, 1);
}

TEST_F(DataFile, FailedSaveLeavesTheOldFileWhole) {
    write_file("PH.DAT", "V2.52\r\nthe old file\r\n");
    // A record with a 32 letter name takes 58 bytes, so 90 of them need 5220, well over the limit
    // of 2000 set below.
    for (int p = 0; p < 90; ++p)
        app.table.records[p] = make(std::string(32, 'A' + p % 26));
    app.table.last = 89;
    app.table.data_changed = 1;
    // A file size limit makes the write fail half-way, as a full disk would.
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default this signal ends the process when the limit is passed. Ignored, it lets the write
    // return an error instead.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // Only the soft limit is lowered. An ordinary process can raise that again up to the hard one,
    // as the restore below needs.
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int code = 0;
    try {
        platform::replace_file("PH.DAT", data_file_bytes(app.table, app.categories));
    } catch (const platform::Failure& f) {
        // The failure is caught and its code kept, so that the limit and the signal handler are
        // put back before anything is checked.
        code = f.code;
    }
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(code, platform::kFailureDiskFull);
    EXPECT_EQ(read_file("PH.DAT"), "V2.52\r\nthe old file\r\n");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("."))
        ++files;
    EXPECT_EQ(files, 1u);  // no temporary file left behind
}

TEST_F(DataFile, LoadingInPiecesReadsWhatTheWholeFileGives) {
    // Lines of every kind across many chunks of the reader, lone CRs and LFs,
    // and one line longer than a chunk.
    std::string file = "V2.52\r\n@Friends\n@Work\r";
    // A fixed seed gives the same file on each run. The first step makes it 1103527590, whose
    // upper bits give 38 letters "x" behind "Name 0"; the lengths vary so that the edges of the
    // pieces fall at different places in the lines.
    unsigned seed = 1;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245 + 12345;
        std::string name = "Name " + std::to_string(i) + std::string((seed >> 16) % 60, 'x');
        file += record_line(name, static_cast<int>(seed % 16), std::to_string(seed));
        if (i % 7 == 0) file += "ignored line\n";
        if (i % 11 == 0) file += "$" + kSep + "no end" + kSep + "tail\r";
        if (i == 1500) file += "$" + kSep + std::string(300 * 1024, 'L') + kSep + "\r\n";
    }
    file += "$" + kSep + "truncated";
    write_file("PH.DAT", file);
    headless::reset(kTestStart, 1LL << 30);
    allocate_record_table(app.table, 9999);
    load_data();
    RecordTable whole;
    allocate_record_table(whole, 9999);
    CategoryTable names;
    // The whole text parsed at once is the measure for load_data, which read it from the file.
    ASSERT_TRUE(parse_data_file(file, whole, names));
    ASSERT_EQ(app.table.last, whole.last);
    for (int p = 0; p <= whole.last; ++p) {
        // ASSERT stops at the first record that differs. One byte lost at the edge of a piece
        // could otherwise report thousands.
        ASSERT_EQ(app.table.records[p].fields, whole.records[p].fields) << p;
        ASSERT_EQ(app.table.records[p].category, whole.records[p].category) << p;
    }
    EXPECT_EQ(app.categories.names, names.names);
    EXPECT_EQ(field(0, kName).substr(0, 7), "Name 0x");
}

TEST_F(DataFile, CompactTable) {
    app.table.records[0] = make("A");
    app.table.records[1] = make("");
    app.table.records[2] = make("C", 3);
    app.table.records[2].selection = 1;
    app.table.last = 2;
    // Closes the gap at position 1: "C" moves down with its category and selection, and the
    // position it leaves is cleared.
    compact_table(app.table);
    EXPECT_EQ(app.table.last, 1);
    EXPECT_EQ(field(1, kName), "C");
    EXPECT_EQ(app.table.records[1].category, 3);
    EXPECT_EQ(app.table.records[1].selection, 1);
    EXPECT_EQ(app.table.records[2].category, 0);

    app.table.records[0] = make("");
    app.table.records[1] = make("");
    compact_table(app.table);
    // With both records blank one of them stays, so last ends at 0, not -1. It is saved as a line
    // of separators with category 0.
    EXPECT_EQ(app.table.last, 0);
    std::string bytes = data_file_bytes(app.table, app.categories);
    EXPECT_EQ(bytes.substr(bytes.rfind("$")),
              "$" + std::string(14, '\x14') + "0" + std::string(8, '\x14') + "\r\n");
}

TEST(FirstNameFirst, Rule) {
    // A comma alone does not decide: "Doe,Jane" is turned round without a blank after it, while
    // "Acme Inc., Sales" stays as it is. Blanks around both parts are dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"Smith, John", "John Smith"},
        {"Doe,Jane", "Jane Doe"},
        {"Acme Inc., Sales", "Acme Inc., Sales"},
        {"Madonna", "Madonna"},
        {"  Lee ,  Ann ", "Ann Lee"},
    };
    for (auto [name, expected] : cases) {
        Field f;
        set_field(f, name);
        EXPECT_EQ(trim_right(field_text(first_name_first(f))), expected) << name;
    }
}

TEST(Sizing, HighestIndexFollowsFreeMemory) {
    // What the table at `highest` and a save of it take, with the run's own
    // needs and the headroom left over.
    auto needed = [](long long highest) {
        return kRunReserve + highest * kBytesPerPosition + (highest + 1) * kSavedBytesPerRecord +
               kSizingReserve;
    };
    // The table grows in steps of 25 from a floor of 99, which is given even with nothing free. A
    // step is granted once the size below it fits: needed(99) bytes give 124, and one byte less
    // gives 99. The top is 32749, which is 99 and 1306 steps.
    const struct {
        long long free;
        int highest;
    } cases[] = {
        {0, 99},
        {needed(99) - 1, 99},
        {needed(99), 124},
        {needed(124) - 1, 124},
        {needed(124), 149},
        {1LL << 40, 32749},
    };
    for (const auto& c : cases)
        EXPECT_EQ(highest_index_for(c.free), c.highest) << c.free << " bytes free";
}

}  // namespace
