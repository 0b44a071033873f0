// Printing through the real program: the lists, Print One, the preview and
// its viewer, the engine's pages and sheets, and printers that fail.
#include <array>

#include "core/text.h"
#include "data/settings.h"
#include "platform/failure.h"
#include "print/print_job.h"
#include "tests/harness.h"

namespace {

// In the preparation box F2 starts the printing and F4 the preview.
const std::string kF2 = keys::function_key(2), kF4 = keys::function_key(4);
const std::string kCtrlO = "\x0f";
// A completed job has these bytes at its start and again at its end, which is why the expected
// streams below are wrapped in kInit.
const std::string kInit = "\x1b@";
const std::string kRule(67, '_');
const std::string kDate = "12-21-1994";  // the harness's start day

// A PH.DAT record line with the nine fields and the category.
std::string full_record(const std::array<std::string, 9>& fields, int category) {
    // Slots that get no value stay empty but are still written with their 0x14 terminator, so a
    // field keeps its place in the line.
    std::array<std::string, 22> slots;
    // Maps the nine fields to their slots. Phone1, for example, is fields[3] and goes to slot 8,
    // leaving slots 6 and 7 empty; the category follows the last note in slot 14.
    constexpr int kSlotOfField[] = {1, 3, 5, 8, 9, 10, 11, 12, 13};
    for (int f = 0; f < 9; ++f)
        slots[kSlotOfField[f]] = fields[f];
    slots[14] = std::to_string(category);
    std::string line = "$";
    for (const auto& s : slots)
        line += s + '\x14';
    return line + "\r\n";
}

// The numbers are kept as text so that a test can put values such as "-5" into the file unchanged.
struct Config {
    std::string letter_quality = "N", single_sheet = "N", left = "10", top = "5", length = "66";
    std::array<int, 16> on{0, 1};  // category 1 switched on
};

// The lines go by position: a first line, the five settings, two fixed values of 1, then the
// sixteen category switches. The order of the settings here therefore has to stay as it is.
std::string config_file(const Config& c) {
    std::string out = " 0 \r\n";
    for (const auto& slot : {c.letter_quality, c.single_sheet, c.left, c.top, c.length})
        out += "#" + slot + "\r\n";
    for (const auto& slot : {"1", "1"})
        out += std::string("#") + slot + "\r\n";
    for (int on : c.on)
        out += "$" + std::to_string(on) + "\r\n";
    return out;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// An empty text becomes 32 blanks, so the right-hand column of an expected line is present even
// when the field is empty.
std::string f32(const std::string& s) {
    return pad(s, 32);
}

// Paper: the printed line with its margin and line end.
std::string at(int margin, const std::string& text) {
    // The margin must be zero or more, because the cast would turn a negative one into an enormous
    // length.
    return std::string(static_cast<size_t>(margin), ' ') + text + "\r\n";
}

std::string page_line(int page) {
    return std::string(30, ' ') + "Page " + std::to_string(page);
}

// Tests queue their keys and screen checks first and then call run(), which plays them in that
// order. The printed bytes are compared after it returns.
class Printing : public ProgramTest {
protected:
    // Each test starts from the small book and the default Config; one that needs something else
    // overwrites the file before run().
    void SetUp() override {
        ProgramTest::SetUp();
        small_book();
        write_file("PH.CFG", config_file({}));
    }
    // Doe and Roe in category 1 (on, so selected), Poe in category 2 (off).
    void small_book() {
        // Fields left out of a record's list are empty strings, so Roe has a name and nothing
        // else, which makes the entry shrink to one line in the lists.
        write_file(
            "PH.DAT",
            data_file({"", "Friends", "Work"},
                      {full_record({"Doe, Jane", "1 Main St", "Springfield, IL 62701", "555-1234",
                                    "", "Friend from school", "", "", "Birthday May 5"},
                                   1),
                       full_record({"Roe, Richard"}, 1),
                       full_record({"Poe, Edgar", "", "", "555-9999"}, 2)}));
    }
    // Alt, P, then the item's letter.
    static void print_menu(const std::string& letter) {
        headless::alt_tap();
        headless::type("p");
        headless::type(letter);
    }
    // The item, Enter at the title prompt, F2 in the preparation box.
    static void print_list(const std::string& letter) {
        print_menu(letter);
        headless::key(keys::kEnter);
        headless::key(kF2);
    }
    static std::string box_text(int row) { return text_at(row, 1, 80); }
    // For texts whose position does not matter. Each row is searched by itself, so a text that
    // wraps onto a second row is not found.
    static bool screen_holds(const std::string& text) {
        for (int r = 1; r <= 25; ++r) {
            if (row(r).find(text) != std::string::npos) return true;
        }
        return false;
    }
    // 37 characters of title, 20 blanks and 10 of date make 67, the width of the rule printed
    // below it.
    static std::string title_line() { return pad("Friends", 37) + std::string(20, ' ') + kDate; }
    // A page of the small book: its header, the entry lines, the padding to
    // the page-number line on line 60 and the six lines after it.
    static std::string page(int margin, int top, const std::vector<std::string>& entries,
                            int page_number = 1) {
        std::vector<std::string> lines;
        for (int i = 0; i < top; ++i)
            lines.push_back(" ");
        lines.push_back(title_line());
        lines.push_back(kRule);
        for (const auto& e : entries)
            lines.push_back(e);
        // With a top margin of 5 and the two phone entries 9 lines are in use, so 50 fillers
        // follow before the page number.
        while (lines.size() < 59)
            lines.push_back(" ");
        lines.push_back(page_line(page_number));
        for (int i = 0; i < 6; ++i)
            lines.push_back(" ");
        std::string out;
        // The first line of a page goes out without the left margin. With a top margin that is a
        // blank line and hardly shows; with none it is the title, which then starts in column 1.
        for (size_t i = 0; i < lines.size(); ++i)
            out += at(i == 0 ? 0 : margin, lines[i]);
        return out;
    }
};

// Two 32-character columns with 3 blanks between them, 67 in all, as wide as the rule.
const std::string kDoeName = f32("Doe, Jane") + "   " + f32("555-1234");
const std::string kRoeName = f32("Roe, Richard") + "   " + f32("");
// A blank and dots fill the name up to 32 characters: "Doe, Jane" has 9, so 9 + 1 + 22, and "Roe,
// Richard" has 12, so 12 + 1 + 19. Two more dots and a blank stand in for the gap.
const std::vector<std::string> kPhoneEntries = {
    "Doe, Jane " + std::string(22, '.') + ".. " + f32("555-1234"),
    "Roe, Richard " + std::string(19, '.') + ".. " + f32(""),
};
// Lines with nothing on either side are left out, so Roe takes a name line and a rule. A line with
// one filled side is kept, with blanks on the other where that column is printed.
const std::vector<std::string> kAddressEntries = {
    kDoeName, f32("1 Main St") + "   " + f32(""), f32("Springfield, IL 62701"), kRule, kRoeName,
    kRule,
};
// The notes run down the right-hand column from the city line on. Doe's empty second and third
// notes leave no gap: the fourth follows the first directly.
const std::vector<std::string> kCompleteEntries = {
    kDoeName,
    f32("1 Main St") + "   " + f32(""),
    f32("Springfield, IL 62701") + "   " + f32("Friend from school"),
    f32("") + "   " + f32("Birthday May 5"),
    kRule,
    kRoeName,
    kRule,
};

TEST_F(Printing, ListsOnTheSmallBook) {
    struct Case {
        const char* what;
        std::string letter;
        Config config;
        std::string expected;
    };
    Config no_top;
    no_top.top = "0";
    Config quality;
    // Letter quality adds ESC x 1 right after the initialisation, and the margin of 3 shows that
    // the left setting is taken from the file.
    quality.letter_quality = "Y";
    quality.left = "3";
    const Case cases[] = {
        {"Phone List", "p", {}, kInit + page(10, 5, kPhoneEntries) + kInit},
        {"Address List, no top margin: the title line in column 1", "a", no_top,
         kInit + page(10, 0, kAddressEntries) + kInit},
        {"Complete List in letter quality", "c", quality,
         kInit + "\x1bx\x01" + page(3, 5, kCompleteEntries) + kInit},
    };
    for (const auto& c : cases) {
        // Clears what the previous case printed and puts the clock back to the start day, which
        // the title line contains. The files in the folder stay.
        headless::reset(kTestStart, kTestFreeMemory);
        write_file("PH.CFG", config_file(c.config));
        print_list(c.letter);
        EXPECT_FALSE(run());
        EXPECT_EQ(headless::printed(1), c.expected) << c.what;
        EXPECT_EQ(headless::printer_jobs(1), 1) << c.what;
        EXPECT_EQ(row(1).substr(0, 20), "  File   Edit   Prin") << c.what;
    }
}

TEST_F(Printing, PagesSheetsAndTheNextSheetPrompt) {
    // Seven-line Complete List entries: after the 7 header lines, seven of
    // them fill a page to 56 lines, past the 54 that close it.
    std::vector<std::string> records;
    const std::array<std::string, 9> full = {"N", "A", "C", "P1", "P2", "n1", "n2", "n3", "n4"};
    // Nine entries give two pages: seven on the first, which reaches 7 + 7 * 7 = 56 lines, and two
    // on the second.
    for (int i = 0; i < 9; ++i) {
        auto fields = full;
        fields[0] = "Name " + std::to_string(i);
        records.push_back(full_record(fields, 1));
    }
    write_file("PH.DAT", data_file({"", "Friends"}, records));
    auto entry = [&](int i) {
        return std::vector<std::string>{f32("Name " + std::to_string(i)) + "   " + f32("P1"),
                                        f32("A") + "   " + f32("P2"),
                                        f32("C") + "   " + f32("n1"),
                                        f32("") + "   " + f32("n2"),
                                        f32("") + "   " + f32("n3"),
                                        f32("") + "   " + f32("n4"),
                                        kRule};
    };
    // The default top margin of 5 is one blank line without the left margin and four with it; the
    // title and the rule make it 7 lines.
    auto header = [&](int margin) {
        return at(0, " ") + repeat(at(margin, " "), 4) + at(margin, title_line()) +
               at(margin, kRule);
    };
    std::string page1 = header(10);
    for (int i = 0; i < 7; ++i)
        for (const auto& l : entry(i))
            page1 += at(10, l);
    // 56 lines used: three fillers, the page-number line as line 60.
    page1 += repeat(at(10, " "), 3) + at(10, page_line(1));
    // The six lines after the page number belong to continuous paper alone. page1 is kept without
    // them, since a single sheet ends with a form feed at that point.
    std::string continuous = page1 + repeat(at(10, " "), 6);
    std::string page2 = header(10);
    for (int i = 7; i < 9; ++i)
        for (const auto& l : entry(i))
            page2 += at(10, l);
    page2 += repeat(at(10, " "), 59 - 21) + at(10, page_line(2)) + repeat(at(10, " "), 6);

    print_list("c");
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1), kInit + continuous + page2 + kInit);

    headless::reset(kTestStart, kTestFreeMemory);
    Config sheets;
    sheets.single_sheet = "Y";
    write_file("PH.CFG", config_file(sheets));
    print_list("c");
    // Queued between the keys, so it sees the prompt on the screen before the "x" below answers
    // it.
    headless::check([] {
        EXPECT_TRUE(screen_holds(" PRESS ANY KEY when ready for NEXT SHEET "));
        EXPECT_TRUE(screen_holds("ESC Cancel"));
    });
    headless::type("x");
    EXPECT_FALSE(run());
    // The page ends with a form feed right after the page-number line; the
    // next sheet starts with the printer initialised again; the last page
    // gets no form feed.
    EXPECT_EQ(headless::printed(1), kInit + page1 + "\x0c" + kInit + page2 + kInit);

    // The single-sheet settings and the nine records are still in the folder from the runs above.
    headless::reset(kTestStart, kTestFreeMemory);
    print_list("c");
    headless::key(keys::kEsc);  // at the next-sheet prompt
    EXPECT_FALSE(run());
    // Page 1 had already been ejected when the prompt came up. Cancelling there keeps page 2 from
    // starting, but the closing initialisation is still sent, unlike after Esc in the pause box.
    EXPECT_EQ(headless::printed(1), kInit + page1 + "\x0c" + kInit);
}

TEST_F(Printing, TheTitleProposal) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<int> categories;  // of the records
        std::array<int, 16> on;
        std::string title;
    };
    // In the first case Friends has five records and Work two, so Friends leads although its
    // category number is higher. The two long names joined by a comma and a blank would take 34
    // characters, so the second gives way to "etc."; with no category switched on the general
    // title is proposed instead.
    const Case cases[] = {
        {"the most records first, no trailing comma",
         {"", "Work", "Friends"},
         {1, 2, 2, 2, 2, 2, 1},
         {0, 1, 1},
         "Friends, Work"},
        {"ties in category order", {"", "Work", "Home"}, {2, 1, 2, 1}, {0, 1, 1}, "Work, Home"},
        {"uncategorized never counts", {"", "Work"}, {0, 0, 1}, {1, 0}, ""},
        {"too long for the title",
         {"", "Alphabetical One", "Bravo Category 2"},
         {1, 2},
         {0, 1, 1},
         "Alphabetical One, etc."},
        {"too long with the view ALL",
         {"", "Alphabetical One", "Bravo Category 2"},
         {1, 2},
         {0, 0, 0},
         "General Listing"},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        std::vector<std::string> records;
        for (int cat : c.categories)
            records.push_back(record_line("Name " + std::to_string(records.size()), cat));
        write_file("PH.DAT", data_file(c.names, records));
        Config config;
        config.on = c.on;
        write_file("PH.CFG", config_file(config));
        print_menu("p");
        // The case is captured by reference, which works because run() plays the check within the
        // same round of the loop.
        headless::check([&] {
            EXPECT_EQ(text_at(12, 14, 17), "Title for Listing") << c.what;
            // Column 32 holds the blinking cursor.
            EXPECT_EQ(text_at(12, 33, 36), pad(c.title, 37).substr(1)) << c.what;
            EXPECT_EQ(text_at(25, 12, 59),
                      "Use the TITLE SHOWN ABOVE or TYPE A NEW ONE and press ENTER");
        });
        headless::key(keys::kEsc);
        EXPECT_FALSE(run());
        // Esc at the prompt cancels the printing, yet the proposal stays behind in listing_title,
        // padded to its 37 characters.
        EXPECT_EQ(app.print_job.listing_title, pad(c.title, 37)) << c.what;
        EXPECT_EQ(headless::printer_jobs(1), 0) << c.what;
        EXPECT_EQ(headless::printed(1), "") << c.what;
    }
}

TEST_F(Printing, TypingInTheTitleInsertsIntoTheProposal) {
    print_menu("p");
    // The cursor starts on the first character and typing inserts, so the proposal moves right and
    // is not replaced.
    headless::type("X");
    headless::key(keys::kEnter);
    headless::key(kF2);
    EXPECT_FALSE(run());
    EXPECT_NE(headless::printed(1).find(pad("XFriends", 37) + std::string(20, ' ') + kDate),
              std::string::npos);
    EXPECT_EQ(app.print_job.listing_title, pad("XFriends", 37));
}

TEST_F(Printing, NoSelectedRecordsPrintsNothingButTheInitialisation) {
    headless::key(keys::function_key(6));  // unmark all
    headless::type("y");
    print_list("c");
    EXPECT_FALSE(run());
    // The printer is opened and initialised at both ends, so this still counts as a job, but no
    // title, rule or page number goes out without an entry.
    EXPECT_EQ(headless::printed(1), kInit + kInit);
    EXPECT_EQ(headless::printer_jobs(1), 1);
    EXPECT_EQ(row(1).substr(0, 20), "  File   Edit   Prin");
}

TEST_F(Printing, EscInThePreparationBoxOpensNothing) {
    print_menu("p");
    headless::key(keys::kEnter);
    headless::check([] {
        EXPECT_EQ(text_at(11, 21, 40), "           PREPARE the PRINTER          ");
        EXPECT_EQ(text_at(13, 21, 25), "               F4 Preview");
        // The preview is offered here, as it has not been looked at yet; after F2 in the viewer
        // the same box appears without this line.
        EXPECT_EQ(text_at(16, 19, 44).find("Press F2 to PRINT   ESC cancel"), 7u);
        EXPECT_EQ(attr(11, 21), 0x5F);
        EXPECT_EQ(text_at(25, 1, 80), std::string(80, ' '));
    });
    headless::type("q");  // any other key asks again
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printer_jobs(1), 0);
    EXPECT_EQ(headless::printed(1), "");
    EXPECT_FALSE(exists("PREVIEW.DAT"));
}

TEST_F(Printing, EscPausesAndEscAgainCancels) {
    // Esc while the first line goes out, then Esc in the pause box: that
    // line is not printed and nothing follows, not even ESC @.
    print_list("p");
    headless::key_while_busy(keys::kEsc);
    headless::check(
        [] { EXPECT_TRUE(screen_holds("PRESS ANY KEY to continue...   Press ESC to quit")); });
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1), kInit);
    EXPECT_EQ(headless::printer_jobs(1), 0);  // given up, not closed

    // Any other key goes on with the job as if nothing happened; the box
    // then says how to pause again.
    headless::reset(kTestStart, kTestFreeMemory);
    print_list("p");
    headless::key_while_busy("z");
    headless::key_while_busy(keys::kEsc);
    headless::type("x");
    headless::check_while_busy([] { EXPECT_TRUE(screen_holds("Printing...   use ESC to pause")); });
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1), kInit + page(10, 5, kPhoneEntries) + kInit);
}

TEST_F(Printing, ProgressBoxFromTheSecondLine) {
    print_list("p");
    headless::check_while_busy([] { EXPECT_FALSE(screen_holds("PRINTING...")); });
    headless::check_while_busy([] { EXPECT_TRUE(screen_holds("PRINTING...   ESC to pause")); });
    headless::key_while_busy("z");  // read with the third line, no effect
    headless::key_while_busy(keys::kEsc);
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    // Each queued busy step goes with one line: the two checks with the first and second, "z" with
    // the third, Esc with the fourth. The fourth is held back by the pause and then dropped, so
    // three lines of the top margin are all that is printed.
    EXPECT_EQ(headless::printed(1), kInit + at(0, " ") + at(10, " ") + at(10, " "));
}

// Print One goes straight to the preparation box, with no title prompt. The phone is pushed to the
// right edge of its column, 24 blanks and 8 characters making 32, and the record stands between
// two blank lines with no header, rule or page number.
TEST_F(Printing, PrintOneWithRightJustifiedPhones) {
    headless::key(kCtrlO);
    headless::key(kF2);
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1),
              kInit + at(0, " ") +
                  at(10, f32("Doe, Jane") + "   " + std::string(24, ' ') + "555-1234") +
                  at(10, f32("1 Main St") + "   " + f32("")) +
                  at(10, f32("Springfield, IL 62701") + "   " + f32("Friend from school")) +
                  at(10, f32("") + "   " + f32("Birthday May 5")) + at(10, " ") + kInit);
}

TEST_F(Printing, PrintOneKeepsTheCurrentRecord) {
    headless::key(keys::kDown);
    headless::key(kCtrlO);
    headless::key(kF2);
    EXPECT_FALSE(run());
    EXPECT_NE(headless::printed(1).find("Roe, Richard"), std::string::npos);
    // Records are counted from 0, so after one Down the current one is 1, Roe, and printing it
    // must not move the position.
    EXPECT_EQ(app.table.current, 1);
}

TEST_F(Printing, AFailingPrinterIsReportedAndTheMainScreenComesBack) {
    struct Case {
        const char* what;
        int code, at_write;
    };
    // The three codes strike at the open, at the fifth write and at the end of the job, and lead
    // to the same message on the screen.
    const Case cases[] = {
        {"off line at the open", 24, 0},
        {"out of paper while printing", 27, 5},
        {"failing at the end of the job", 25, -1},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::printer_fails(1, c.code, c.at_write);
        print_list("c");
        headless::check([&] {
            EXPECT_EQ(text_at(12, 17, 48), "DEVICE NOT READY...   PRESS ANY KEY to continue.")
                << c.what;
            EXPECT_EQ(attr(12, 17), 0x4F) << c.what;
        });
        // Any key dismisses the message. The check after it then sees the main screen, with the
        // program still running.
        headless::type("q");
        headless::check([&] {
            EXPECT_EQ(row(1).substr(0, 20), "  File   Edit   Prin") << c.what;
            // The current record is back where the command began.
            EXPECT_EQ(text_at(5, 5, 20), "    Name: Doe, Jane ") << c.what;
        });
        EXPECT_FALSE(run());
    }
}

class Preview : public Printing {
protected:
    static std::string record(int n) {
        // The preview file has no line ends: a record is 122 characters, and record n, counted
        // from 1, starts at (n - 1) * 122.
        return read_file("PREVIEW.DAT").substr(static_cast<size_t>(n - 1) * 122, 122);
    }
    static long long records() { return std::filesystem::file_size("PREVIEW.DAT") / 122; }
    // The viewer's rows show the records from `top`, columns from `offset`.
    static void expect_view(int top, int offset, int count) {
        // The viewer shows 22 records in screen rows 2 to 23. Columns 2 and 3 hold the label,
        // column 4 the bar and columns 5 to 79 the 75 characters of text.
        for (int i = 0; i < 22; ++i) {
            std::string shown;
            for (int c = 2; c <= 79; ++c)
                shown += static_cast<char>(ch(2 + i, c));
            // Below the last record the bar is still drawn, with blanks on both sides of it.
            if (top + i > count) {
                EXPECT_EQ(shown, std::string(2, ' ') + "\xB3" + std::string(75, ' ')) << i;
                continue;
            }
            std::string r = record(top + i);
            // The offset moves the text alone; the label's two characters stay in place. With 120
            // characters after the label and 75 shown, 45 is the largest offset that still fills
            // the row.
            EXPECT_EQ(shown, r.substr(0, 2) + "\xB3" + r.substr(2 + offset, 75)) << top + i;
        }
    }
    // A Phone List of `entries` records at page length 1: five preview
    // records each (title, rule, entry, page-number line, separator).
    void tiny_pages(int entries) {
        write_file("PH.DAT", data_file({"", "Friends"}, numbered_records(entries)));
        Config c;
        c.on = {1};
        c.top = "0";
        c.left = "0";
        // A length of 1 is used up by any entry, so each gets a page to itself: 2 entries make 10
        // preview records and 20 make 100.
        c.length = "1";
        write_file("PH.CFG", config_file(c));
        print_menu("p");
        headless::key(keys::kEnter);
        headless::key(kF4);
    }
};

TEST_F(Preview, RecordsWithThreeDigitLabelsAndSeparators) {
    std::vector<std::string> book;
    for (int i = 0; i < 20; ++i) {
        // The second entry carries a rule character inside its third note, to see how such a line
        // is labelled.
        std::array<std::string, 9> f = {
            "Name " + std::to_string(i),   "A", "C", "P1", "P2", "n1", "n2",
            i == 1 ? "a \xC4 rule" : "n3", "n4"};
        book.push_back(full_record(f, 1));
    }
    write_file("PH.DAT", data_file({"", "Friends"}, book));
    Config c;
    c.length = "120";
    write_file("PH.CFG", config_file(c));
    print_menu("c");
    headless::key(keys::kEnter);
    headless::key(kF4);
    headless::check([] {
        EXPECT_EQ(text_at(25, 26, 31), "←→↑↓ view   F2 print   ESC exit");
        auto padded = [](const std::string& s) { return pad(s, 122); };
        // Page 1: 7 header lines, then entries of 7 lines until 108 lines are
        // used (15 entries reach 112), fillers, the page-number line as line
        // 114, fillers to 120, then the separator.
        EXPECT_EQ(record(1), padded("01 "));
        EXPECT_EQ(record(6), padded("06" + std::string(10, ' ') + title_line()));
        EXPECT_EQ(record(99),
                  padded("99" + std::string(10, ' ') + f32("Name 13") + "   " + f32("P1")));
        EXPECT_EQ(record(100), padded("100" + std::string(10, ' ') + f32("A") + "   " + f32("P2")));
        // The line of Name 1 with the rule character is labelled "───".
        EXPECT_EQ(record(7 + 7 + 5), padded("\xC4\xC4\xC4" + std::string(10, ' ') + f32("") +
                                            "   " + f32("a \xC4 rule")));
        EXPECT_EQ(record(113), padded("113" + std::string(10, ' ') + " "));
        EXPECT_EQ(record(114), padded("114" + std::string(10, ' ') + page_line(1)));
        EXPECT_EQ(record(120), padded("120" + std::string(10, ' ') + " "));
        EXPECT_EQ(record(121), std::string(122, '\xC4'));
        // The labels start again at 01 after the separator, so they number the lines of a page and
        // not the records of the file.
        EXPECT_EQ(record(122), padded("01 "));
        // Page 2: 5 entries, padded to 120 lines, no separator after it.
        EXPECT_EQ(records(), 121 + 120);
        EXPECT_EQ(record(121 + 114), padded("114" + std::string(10, ' ') + page_line(2)));
        EXPECT_EQ(record(121 + 120), padded("120" + std::string(10, ' ') + " "));
        EXPECT_EQ(attr(7, 5), 0x17);
        EXPECT_EQ(attr(2, 2), 0x13);
    });
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_FALSE(exists("PREVIEW.DAT"));
    EXPECT_EQ(headless::printed(1), "");
    EXPECT_EQ(headless::printer_jobs(1), 0);
}

TEST_F(Preview, TenRecordsStayOnTheFirstRecord) {
    tiny_pages(2);
    headless::check([] {
        EXPECT_EQ(records(), 10);
        // All ten records fit into the 22 rows, and the first page's separator, record 5, lands in
        // screen row 6.
        expect_view(1, 0, 10);
        EXPECT_EQ(text_at(6, 2, 3), "──│");  // the separator in cyan
        EXPECT_EQ(attr(6, 10), 0x13);
        EXPECT_EQ(attr(4, 5), 0x17);
    });
    // Down, page down, the jump to the end and up all leave the view on record 1, because there is
    // nothing below the last row to scroll to.
    for (const auto& k : {keys::kDown, keys::kPgDn, keys::extended(85), keys::kUp}) {
        headless::key(k);
        headless::check([] { expect_view(1, 0, 10); });
    }
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_FALSE(exists("PREVIEW.DAT"));
}

TEST_F(Preview, AHundredRecordsScrollAndClamp) {
    tiny_pages(20);
    headless::check([] { EXPECT_EQ(records(), 100); });
    headless::key(keys::kPgDn);
    headless::check([] {
        // A page is 22 records, so the view goes from 1 to 23. Four entries of five records come
        // before it, which makes 23 the third record of the fifth entry, N4.
        expect_view(23, 0, 100);
        EXPECT_EQ(text_at(2, 5, 3), "N4 ");
    });
    for (int i = 0; i < 4; ++i)
        headless::key(keys::kPgDn);
    // Four more pages would reach 111. The view stops at 100 - 22 + 1 = 79, where the last record
    // is in the last row.
    headless::check([] { expect_view(79, 0, 100); });
    headless::key(keys::extended(87));
    headless::check([] { expect_view(1, 0, 100); });
    headless::key(keys::extended(85));
    headless::check([] { expect_view(79, 0, 100); });
    headless::key(keys::kDown);
    headless::check([] { expect_view(79, 0, 100); });
    headless::key(keys::kPgUp);
    headless::check([] { expect_view(57, 0, 100); });
    headless::key(keys::kHome);  // Ctrl+Home arrives as Home: nothing
    headless::check([] { expect_view(57, 0, 100); });
    // Fifty steps are more than the 45 the text allows, so this reaches the right-hand limit and
    // pushes on against it.
    for (int i = 0; i < 50; ++i)
        headless::key(keys::kRight);
    headless::check([] {
        expect_view(57, 45, 100);
        EXPECT_EQ(text_at(24, 5, 2), "←░");
        EXPECT_EQ(ch(24, 76), 0xDB);
    });
    headless::key(keys::kLeft);
    // One step left shows at once: the presses beyond the limit were not saved up.
    headless::check([] { expect_view(57, 44, 100); });
    headless::key(kF2);  // print it
    // F2 has led back to the preparation box, and Esc cancels there; the preview file is gone all
    // the same.
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_FALSE(exists("PREVIEW.DAT"));
}

TEST_F(Preview, F2InTheViewerPrintsTheSameJob) {
    print_menu("c");
    headless::key(keys::kEnter);
    headless::check([] { EXPECT_TRUE(screen_holds("F4 Preview")); });
    headless::key(kF4);
    headless::check([] { EXPECT_TRUE(exists("PREVIEW.DAT")); });
    headless::key(kF2);
    headless::check([] {
        // The preview file is deleted on leaving the viewer, before the printing is even
        // confirmed.
        EXPECT_FALSE(exists("PREVIEW.DAT"));
        EXPECT_TRUE(screen_holds("PREPARE the PRINTER"));
        EXPECT_FALSE(screen_holds("F4 Preview"));
    });
    headless::key(kF4);  // not offered: asks again
    headless::key(kF2);
    EXPECT_FALSE(run());
    // The stream is the same as for a Complete List printed directly, so the preview run leaves no
    // trace in the page count or the margins.
    EXPECT_EQ(headless::printed(1), kInit + page(10, 5, kCompleteEntries) + kInit);
    EXPECT_EQ(headless::printer_jobs(1), 1);
}

TEST_F(Preview, ACancelledPreviewIsNeverShown) {
    print_menu("p");
    headless::key(keys::kEnter);
    headless::key(kF4);
    // Esc works while the preview is being written just as it does while printing: the first one
    // pauses and the second gives up, here before the viewer has opened.
    headless::key_while_busy(keys::kEsc);
    headless::check(
        [] { EXPECT_TRUE(screen_holds("PRESS ANY KEY to continue...   Press ESC to quit")); });
    headless::key(keys::kEsc);
    headless::check([] {
        EXPECT_FALSE(exists("PREVIEW.DAT"));
        EXPECT_EQ(row(1).substr(0, 20), "  File   Edit   Prin");
    });
    EXPECT_FALSE(run());
}

TEST_F(Printing, NegativeSettingsPrintAsZero) {
    Config c;
    // With the margins at 0 neither leading blanks nor top lines appear, and with the length at 0
    // no fillers follow the page number, so each page is four lines.
    c.left = "-5";
    c.top = "-3";
    c.length = "-9";
    write_file("PH.CFG", config_file(c));
    print_list("p");
    EXPECT_FALSE(run());
    // Each entry ends a page of length 0: header, entry, page-number line.
    EXPECT_EQ(headless::printed(1), kInit + at(0, title_line()) + at(0, kRule) +
                                        at(0, kPhoneEntries[0]) + at(0, page_line(1)) +
                                        at(0, title_line()) + at(0, kRule) +
                                        at(0, kPhoneEntries[1]) + at(0, page_line(2)) + kInit);
}

// The engine on its own, for lines no producer makes yet.
class Engine : public InDirectory {
protected:
    void SetUp() override {
        InDirectory::SetUp();
        // The global state is replaced first, because doing it later would wipe the job kind set
        // below.
        app = AppState{};
        set_default_settings();
        app.print_job.kind = PrintKind::kList;
    }
};

TEST_F(Engine, ALineWiderThanTheChannelGoesOnOnTheNextLine) {
    struct Case {
        int compressed;
        size_t length;
        std::string expected;
    };
    const std::string x100(100, 'x'), x200(200, 'y');
    const Case cases[] = {
        {0, 100, kInit + x100.substr(0, 80) + "\r\n" + x100.substr(80) + "\r\n"},
        {0, 80, kInit + x100.substr(0, 80) + "\r\n"},
        {1, 200, kInit + "\x1bg" + x200.substr(0, 127) + "\r\n" + x200.substr(127) + "\r\n"},
    };
    for (const auto& c : cases) {
        headless::reset();
        app.print_job.compressed = c.compressed;
        app.print_job.channel = platform::open_printer(1, {});
        app.print_job.line_counter = 0;
        initialise_printer();
        emit_line(std::string(c.length, c.compressed ? 'y' : 'x'));
        close_print_target();
        EXPECT_EQ(headless::printed(1), c.expected) << c.length;
    }
}

TEST_F(Engine, TheEnvelopeBoxAndMargin) {
    app.print_job.kind = PrintKind::kEnvelope;
    // The check and the F2 are queued before the call, because prepare_printer() shows its box and
    // waits for a key.
    headless::check([] {
        EXPECT_EQ(headless::text(11, 18, 45), "      ALIGN the ENVELOPE in the PRINTER      ");
        EXPECT_EQ(headless::text(13, 18, 45), "(Place the LEFT SIDE of the envelope as close");
        EXPECT_EQ(headless::text(14, 18, 45), " to the `0' mark on your printer as possible)");
        EXPECT_EQ(headless::text(16, 18, 27), "                 F4 Preview");
    });
    headless::key(keys::function_key(2));
    prepare_printer();
    EXPECT_EQ(app.print_target, "LPT1:");
    emit_line("first");
    emit_line("second");
    close_print_target();
    // As on a list page the first line goes out without a margin; the second gets the envelope's
    // margin of 3.
    EXPECT_EQ(headless::printed(1), kInit + "first\r\n   second\r\n");

    // Once the viewer was left with F2 the preview is not offered.
    app.print_job.print_after_preview = 1;
    headless::check([] {
        for (int r = 1; r <= 25; ++r)
            EXPECT_EQ(headless::row_text(r).find("F4 Preview"), std::string::npos) << r;
    });
    headless::key(keys::kEsc);
    prepare_printer();
    EXPECT_EQ(app.last_key, keys::kEsc);
    // Cancelling opens nothing, and the caller can tell it from the Esc in last_key.
    EXPECT_EQ(app.print_job.channel, kNoChannel);
}

}  // namespace

namespace {

// Fails the preview file at its open, at its third write and at its close. In each case the
// message appears, a key brings back the main screen and no partial file remains.
TEST_F(Preview, APreviewFileThatCannotBeWrittenIsReportedAndLeftNowhere) {
    struct Case {
        const char* what;
        int step;  // 0: the open, n: the n-th write, -1: the close
    };
    for (const auto& [what, step] :
         {Case{"at the open", 0}, Case{"half-way", 3}, Case{"at the close", -1}}) {
        headless::reset(kTestStart, kTestFreeMemory);
        // Comes after the reset so that the failure belongs to the run being queued.
        headless::file_fails("PREVIEW.DAT", platform::kFailureDiskFull, step);
        print_menu("c");
        headless::key(keys::kEnter);
        headless::key(kF4);
        headless::check([what] {
            EXPECT_NE(row(12).find("DISK FULL...   PRESS ANY KEY to continue."), std::string::npos)
                << what << ": " << row(12);
        });
        headless::type("q");
        headless::check([what] {
            EXPECT_EQ(row(1).substr(0, 20), "  File   Edit   Prin") << what;
            EXPECT_FALSE(exists("PREVIEW.DAT")) << what;
        });
        EXPECT_FALSE(run()) << what;
    }
}

}  // namespace
