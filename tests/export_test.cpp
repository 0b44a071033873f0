#include <sys/resource.h>

#include <array>
#include <csignal>

#include "core/text.h"
#include "export/dbase_export.h"
#include "tests/export_fixture.h"

namespace {

// Tuesday, 5 March 2024.
constexpr platform::DateTime kMarch5th2024{2024, 3, 5, 2, 10, 0, 0};

// The count is passed explicitly because a NUL inside a plain literal would end the text when it
// is turned into a string.
std::string zeros(size_t n) {
    return std::string(n, '\0');
}

// Gives 32 bytes, 11 + 1 + 4 + 1 + 15, only if the name has exactly 11 characters. Shorter names
// are therefore filled with dots by the caller; one character less would shift everything after
// it.
std::string descriptor(const std::string& name) {
    return name + "C" + zeros(4) + "\x20" + zeros(15);
}

// Ten descriptors of 32 bytes make 320. With the 32 bytes before them and the 0x0D after them the
// rows start at offset 353.
const std::string kDescriptors = descriptor("Name.......") + descriptor("Address....") +
                                 descriptor("City/St/Zip") + descriptor("Phone1.....") +
                                 descriptor("Phone2.....") + descriptor("Notes1.....") +
                                 descriptor("Notes2.....") + descriptor("Notes3.....") +
                                 descriptor("Notes4.....") + descriptor("Category...");

// A row is one blank, nine fields of 32 and the category name in another 32: 1 + 288 + 32 = 321
// bytes, with no separators.
std::string table_row(const BookRecord& r, const std::string& category_name) {
    std::string out = " ";
    for (const auto& f : r.fields)
        out += pad(f, 32);
    return out + pad(category_name, 32);
}

class Export : public ExportProgramTest {};

TEST_F(Export, ThreeRecordsToTheByte) {
    // The clock is set because the header carries the date; with the default start time the
    // expected bytes would differ.
    headless::reset(kMarch5th2024, kTestFreeMemory);
    // A partly filled record, one with all nine fields filled to the last character, and one with
    // only a name. Their categories 2, 0 and 15 cover a named one, the one without a name and the
    // last index.
    const std::vector<BookRecord> book = {
        {{"Doe, Jane", "12 Oak St", "Chicago, IL 60601", "555-1234", "", "met at work", "", "",
          "last note"},
         2},
        {{std::string(32, 'N'), std::string(32, 'A'), std::string(32, 'C'), std::string(32, '1'),
          std::string(32, '2'), std::string(32, 'a'), std::string(32, 'b'), std::string(32, 'c'),
          std::string(32, 'd')},
         0},
        {{"Zed", "", "", "", "", "", "", "", ""}, 15},
    };
    write_book(
        book, {"", "", "Friends", "", "", "", "", "", "", "", "", "", "", "", "", "Last category"});
    headless::key(
        keys::function_key(5));  // the first record unselected: it is exported all the same
    choose_export();
    headless::type("\r");
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.records[0].selection, 1);
    std::string file = read_file("CARDX.DBF");
    // 353 + 3 * 321 + 1 for the closing 0x1A. It is an ASSERT because substr further down throws
    // if the file ends before its start offset.
    ASSERT_EQ(file.size(), 1317u);
    // After the first byte come the date 24, 3, 5 and the record count 3, low byte first. Then
    // 0x0161 = 353, where the rows start, and 0x0141 = 321, the length of a row. The s suffix
    // keeps the NULs in the string.
    EXPECT_EQ(file.substr(0, 12), "\x03\x18\x03\x05\x03\x00\x00\x00\x61\x01\x41\x01"s);
    const std::string expected = "\x03\x18\x03\x05\x03\x00\x00\x00\x61\x01\x41\x01"s + zeros(20) +
                                 kDescriptors + "\x0D" + table_row(book[0], "Friends") +
                                 table_row(book[1], "uncategorized") +
                                 table_row(book[2], "Last category") + "\x1A";
    EXPECT_EQ(file, expected);
    // Skips the header, the first row, the blank and the nine fields of the second row, which
    // leads to its category column: 13 letters and 19 blanks.
    EXPECT_EQ(file.substr(353 + 321 + 1 + 9 * 32, 32), "uncategorized" + std::string(19, ' '));
    EXPECT_FALSE(exists_other_than({"PH.DAT", "CARDX.DBF"}));
    EXPECT_EQ(row_text(12).find("Exporting"), std::string::npos);  // the boxes closed again
}

TEST_F(Export, TwoExportsWriteTheSameHeader) {
    write_book({{{"One"}, 0}, {{"Two"}, 1}}, {});
    std::string first;
    choose_export();
    headless::type("\r");
    // The first file has to be read between the two exports, since the second one writes over it.
    headless::check([&] { first = read_file("CARDX.DBF"); });
    choose_export();
    // CARDX.DBF exists by now, so Enter is followed by the overwrite question and needs the Y.
    headless::type("\rY");
    EXPECT_FALSE(run());
    std::string second = read_file("CARDX.DBF");
    ASSERT_EQ(first.size(), 353u + 2 * 321 + 1);
    EXPECT_EQ(second.substr(0, 353), first.substr(0, 353));
    EXPECT_EQ(second[10], '\x41');
    EXPECT_EQ(second[1], 94);  // the test clock's year, 1994
}

// Shared by the test that types the names at the prompt and the one that calls export_file_name.
struct NameCase {
    std::string typed;
    std::string written;
};

TEST_F(Export, TypedNamesBecomeDbfNames) {
    // The names below lead into these two folders, so both must exist before an export can write
    // there.
    std::filesystem::create_directory("book.d");
    std::filesystem::create_directory("sub");
    const NameCase cases[] = {
        {"phones.txt", "phones.DBF"},       {"  list  ", "list.DBF"},
        {"book.d/list", "book.d/list.DBF"},  // a folder's dot is no extension
        {"sub/friends", "sub/friends.DBF"}, {"a.b.c", "a.DBF"},
    };
    for (const auto& c : cases) {
        write_book({{{"Doe, Jane"}, 0}}, {});
        choose_export();
        headless::type(c.typed + "\r");
        EXPECT_FALSE(run()) << c.typed;
        EXPECT_EQ(read_file(c.written).size(), 353u + 321 + 1) << c.typed;
        std::filesystem::remove(c.written);
    }
}

TEST_F(Export, PromptOffersTheDefaultAndComesBackOnOtherKeys) {
    write_book({{{"Doe, Jane"}, 0}}, {});
    choose_export();
    headless::check([] {
        EXPECT_EQ(text_at(12, 19, 12), "Export name:");
        EXPECT_EQ(attr(12, 19), 0x1F);
        // The text is compared from column 33 because the C in column 32 may be covered by the
        // cursor at that moment.
        EXPECT_EQ(text_at(12, 33, 8), "ARDX.DBF");  // the cursor blinks on the C
        EXPECT_EQ(headless::cursor_row(), 12);
    });
    // Keys that end the field without Enter drop the edit and ask again.
    for (const std::string& key : {keys::kTab, keys::kUp, keys::kDown, keys::function_key(3)}) {
        // The first letter typed replaces the default, so a kept edit would show up as "ther" in
        // the check below.
        headless::type("other");
        headless::key(key);
        // The key is captured by value: the check runs inside run(), when this loop and its
        // variable are long gone.
        headless::check(
            [key] { EXPECT_EQ(text_at(12, 33, 8), "ARDX.DBF") << static_cast<int>(key.back()); });
    }
    headless::key(keys::kEsc);
    headless::check([] { EXPECT_EQ(row_text(12).find("Export name"), std::string::npos); });
    EXPECT_FALSE(run());
    EXPECT_FALSE(exists("CARDX.DBF"));
    EXPECT_FALSE(exists("other.DBF"));
}

TEST_F(Export, ExistingFileIsOverwrittenOnlyOnYes) {
    write_book({{{"Doe, Jane"}, 0}}, {});
    write_file("phones.DBF", "the old table");
    choose_export();
    headless::type("phones.txt\r");
    headless::check([] {
        EXPECT_NE(row_text(12).find("phones.DBF Already Exists...   Overwrite? (Y,N)"),
                  std::string::npos);
        EXPECT_EQ(attr(12, 18), 0x4F);
    });
    headless::type("N");
    // Back at the prompt, which now offers the name with .DBF.
    headless::check([] { EXPECT_EQ(text_at(12, 33, 9), "hones.DBF"); });
    // Enter accepts the offered phones.DBF, which still exists, so the question comes a second
    // time.
    headless::type("\r");
    headless::key(keys::kEsc);  // Esc at the question: nothing written
    EXPECT_FALSE(run());
    EXPECT_EQ(read_file("phones.DBF"), "the old table");
    EXPECT_FALSE(exists_other_than({"PH.DAT", "phones.DBF"}));
    int beeps = headless::beep_count();
    EXPECT_EQ(beeps, 2);  // each red question sounds the beep

    // A second run in the same folder shows the other answer: with Y the old text gives way to a
    // table of one record, 353 + 321 + 1 = 675 bytes.
    choose_export();
    headless::type("phones\rY");
    EXPECT_FALSE(run());
    EXPECT_EQ(read_file("phones.DBF").size(), 353u + 321 + 1);
}

TEST_F(Export, EscAtThePromptWritesNothing) {
    write_book({{{"Doe, Jane"}, 0}}, {});
    choose_export();
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_FALSE(exists("CARDX.DBF"));
}

TEST_F(Export, EmptyTableIsReportedForTwoSeconds) {
    write_book({}, {});
    double before = 0;
    // The clock is read once the program is up and just before the export is chosen, so that time
    // spent starting does not count towards the two seconds.
    headless::check([&] { before = headless::now(); });
    choose_export();
    EXPECT_FALSE(run());
    EXPECT_FALSE(exists("CARDX.DBF"));
    EXPECT_EQ(headless::beep_count(), 1);
    EXPECT_GE(headless::now() - before, 2.0);
    EXPECT_EQ(row_text(12).find("Nothing to EXPORT!"), std::string::npos);  // closed again
}

TEST_F(Export, ReadOnlyModeDoesNothing) {
    write_file("PH.DAT", data_file({}, numbered_records(101)));
    // With no free memory the 101 records leave the table read-only, which is what keeps the
    // export prompt from opening.
    headless::reset(kTestStart, 0);
    headless::type(" ");  // the out-of-memory notice
    choose_export();
    headless::check([] { EXPECT_EQ(row_text(12).find("Export name"), std::string::npos); });
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.read_only, 1);
    EXPECT_FALSE(exists("CARDX.DBF"));
    EXPECT_EQ(headless::beep_count(), 1);  // the notice's only
}

TEST_F(Export, NameWithoutAFileNameIsAFileNameError) {
    write_book({{{"Doe, Jane"}, 0}}, {});
    // Blanks are trimmed to nothing, ".txt" is cut to nothing at its dot, and "sub/" names a
    // folder and no file. Adding .DBF to an empty name would give a file called ".DBF", which must
    // not appear.
    for (const std::string typed : {"   ", ".txt", "sub/"}) {
        choose_export();
        headless::type(typed + "\r");
        EXPECT_FALSE(run()) << typed;
        EXPECT_NE(row_text(12).find("FILE NAME ERROR...   PRESS ANY KEY to continue."),
                  std::string::npos)
            << typed;
        EXPECT_FALSE(exists(".DBF"));
    }
}

// A file size limit makes the write fail half-way, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // A write beyond the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with an error the exporter can report. This comes before the limit
        // is lowered, so the signal is never deadly while the limit is in force.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        // Only the soft limit is lowered. The hard limit stays, because an unprivileged process
        // could not raise it again in the destructor.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        // The reverse order of the constructor: the limit goes first and the signal's old handling
        // comes back after it.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int);
};

TEST_F(Export, FailureHalfWayKeepsTheOldFile) {
    std::vector<BookRecord> book;
    for (int i = 0; i < 400; ++i)
        book.push_back({{"Name " + std::to_string(i), std::string(32, 'x')}, i % 16});
    write_book(book, {});
    write_file("CARDX.DBF", "the old table");
    choose_export();
    headless::type("\rY");
    {
        // 353 + 400 * 321 + 1 = 128 754. The limit leaves room for the header and 154 whole rows,
        // so the failure falls among the rows. The inner block lifts it again before the results
        // are read.
        FileSizeLimit limit(50'000);  // the table needs 128 754 bytes
        EXPECT_FALSE(run());
    }
    EXPECT_NE(row_text(12).find("DISK FULL...   PRESS ANY KEY to continue."), std::string::npos);
    EXPECT_EQ(attr(12, 20), 0x4F);
    EXPECT_EQ(read_file("CARDX.DBF"), "the old table");
    EXPECT_FALSE(exists_other_than({"PH.DAT", "CARDX.DBF"}));
}

// What a file the program writes must not stand for is refused with a
// message that says what it is, and is left as it was: an export's name,
// and the preview's PREVIEW.DAT.
TEST_F(Export, AFolderOrThePhoneBooksOwnFileIsNeverWrittenOver) {
    const auto export_out = [] {
        choose_export();
        headless::type("OUT\rY");
    };
    const auto preview = [] {
        headless::key("\x0f");  // Ctrl+O: print the current record
        headless::key(keys::function_key(4));
    };
    const struct {
        const char* what;
        const char* target;
        void (*plant)();
        void (*write)();
        const char* message;
    } cases[] = {
        {"a folder", "OUT.DBF", [] { std::filesystem::create_directory("OUT.DBF"); }, export_out,
         "FILE IS A FOLDER"},
        {"a link to PH.DAT", "OUT.DBF",
         [] { std::filesystem::create_symlink("PH.DAT", "OUT.DBF"); }, export_out,
         "FILE BELONGS TO THE PHONE BOOK"},
        {"a folder named PREVIEW.DAT", "PREVIEW.DAT",
         [] { std::filesystem::create_directory("PREVIEW.DAT"); }, preview, "FILE IS A FOLDER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& earlier : cases)
            std::filesystem::remove(earlier.target);
        write_book({{{"Doe, Jane"}, 0}}, {});
        const std::string book = read_file("PH.DAT");
        c.plant();
        const auto planted = std::filesystem::symlink_status(c.target).type();
        headless::reset(kTestStart, kTestFreeMemory);
        c.write();
        EXPECT_FALSE(run());
        EXPECT_NE(row_text(12).find(std::string(c.message) + "...   PRESS ANY KEY to continue."),
                  std::string::npos)
            << row_text(12);
        EXPECT_EQ(read_file("PH.DAT"), book);
        EXPECT_EQ(std::filesystem::symlink_status(c.target).type(), planted);
        EXPECT_FALSE(exists_other_than({"PH.DAT", c.target}));
    }
}

// Blanks around the name go but those inside it stay, as in "a b". Dots in the folders before the
// last slash are left alone, so only OUT.txt is cut in the longest path.
TEST(ExportName, CutAtTheFirstDotOfTheFileName) {
    const NameCase cases[] = {
        {"CARDX.DBF", "CARDX.DBF"},
        {" x ", "x.DBF"},
        {"x.y.z", "x.DBF"},
        {"a b", "a b.DBF"},
        {"my.dir/OUT", "my.dir/OUT.DBF"},
        {"my.dir/a.b.c", "my.dir/a.DBF"},
        {"/tmp/x.y/z.w/OUT.txt", "/tmp/x.y/z.w/OUT.DBF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(export_file_name(c.typed), c.written) << c.typed;
}

}  // namespace
