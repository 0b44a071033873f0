/*
 * Checks the help viewer by running the whole program on a scripted keyboard against help files
 * made for each test. Keys and checks are only queued at first; run() then plays them in order, so
 * a check sees the screen as the keys before it left it. A help file is a row of 60-byte lines
 * with no line ends, and the window shows 16 of them on screen rows 5 to 20. Each run is expected
 * to return false, as the program is still waiting for a key when the script is used up.
 */
#include <algorithm>
#include <fstream>
#include <set>

#include "core/text.h"
#include "help/help_viewer.h"
#include "platform/cp437.h"
#include "tests/harness.h"
#include "ui/screen.h"

namespace {

// This is the byte as stored in the file; text read from the screen is UTF-8, so expected lines
// are converted before they are compared.
constexpr char kHeading = '\x10';  // ►

// Line k of a test help file: "Line 0007" and spaces, or a heading.
std::string help_line(int k, const std::set<int>& headings) {
    std::string number = std::to_string(k);
    // Holds for numbers of up to four digits: 7 gets three zeros and becomes 0007, while a fifth
    // digit would make the unsigned count wrap around to a huge one.
    number.insert(0, 4 - number.size(), '0');
    if (headings.count(k)) return pad(std::string(1, kHeading) + " Topic at " + number, 60);
    return pad("Line " + number, 60);
}

std::string help_file(int lines, const std::set<int>& headings = {}) {
    std::string out;
    for (int k = 1; k <= lines; ++k)
        out += help_line(k, headings);
    return out;
}

class HelpViewer : public ProgramTest {
protected:
    void SetUp() override {
        // The folder stays empty, so a CARDX.HLP installed on the machine or built beside the
        // tests cannot stand in for one a test leaves out.
        ProgramTest::SetUp();
        // Nothing installed: only the current folder's help counts.
        std::filesystem::create_directory("no-install");
        headless::set_program_folder((dir_ / "no-install").string());
        write_file("PH.DAT", data_file({}, numbered_records(3)));
    }
    static void press(std::initializer_list<std::string> keys) {
        for (const auto& k : keys)
            headless::key(k);
    }
    // Checks, at this point of the script, which line the window starts with.
    static void expect_top(int line, const std::string& what) {
        // Captures by value, because the check runs inside run(), after this call's arguments are
        // gone.
        headless::check([=] {
            EXPECT_EQ(app.help_top_line, line) << what;
            EXPECT_EQ(text_at(5, 11, 60), help_line_shown(line)) << what;
        });
    }
    static std::string help_line_shown(int k) {
        return platform::cp437_to_utf8(help_line(k, shown_headings_));
    }
    // Read when a check runs, not when it is queued, so a test sets it to the headings of its file
    // before run() and leaves it alone until run() returns. It is static and outlives a test,
    // which is why tests that use expect_top set it even when there are no headings.
    static inline std::set<int> shown_headings_;
};

TEST_F(HelpViewer, ThousandLinesMoveAndStopAtTheEnds) {
    shown_headings_ = {};
    write_file("CARDX.HLP", help_file(1000));
    press({keys::function_key(1)});
    headless::check([] {
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(text_at(5 + i, 11, 60), help_line_shown(1 + i)) << i;
    });
    press({keys::kEnd});
    headless::check([] {
        EXPECT_EQ(text_at(5, 11, 9), "Line 0985");
        EXPECT_EQ(text_at(20, 11, 9), "Line 1000");
    });
    press({keys::kDown});
    expect_top(985, "Down on the last page");
    press({keys::kUp});
    expect_top(984, "Up");
    press({keys::kHome});
    expect_top(1, "Home");
    press({keys::kUp});
    expect_top(1, "Up on the first line");
    press({keys::kDown, keys::kDown});
    expect_top(3, "Down twice");
    press({keys::kLeft, "X", keys::function_key(3)});
    expect_top(3, "other keys");
    EXPECT_FALSE(run());
}

TEST_F(HelpViewer, TopLineIsKeptBetweenUses) {
    shown_headings_ = {};
    write_file("CARDX.HLP", help_file(1000));
    press({keys::function_key(1)});
    for (int i = 1; i < 200; ++i)
        press({keys::kDown});
    expect_top(200, "before leaving");
    press({keys::kEsc});
    headless::check([] {
        EXPECT_EQ(text_at(3, 51, 28), "           INDEX            ");  // the main screen again
        EXPECT_TRUE(app.last_key.empty());
    });
    press({keys::function_key(1)});
    expect_top(200, "opened again");
    EXPECT_FALSE(run());
}

TEST_F(HelpViewer, PgDnAndPgUpGoFromTopicToTopic) {
    // Line 300 holds the mark inside the line: it counts as a topic too.
    shown_headings_ = {1, 40, 500};
    std::string file = help_file(1000, shown_headings_);
    file.replace(299 * 60, 60, pad("see \x10 the next one", 60));
    write_file("CARDX.HLP", file);
    press({keys::function_key(1), keys::kPgDn});
    expect_top(40, "PgDn from line 1");
    press({keys::kPgDn});
    headless::check([] { EXPECT_EQ(app.help_top_line, 300); });
    press({keys::kPgDn});
    expect_top(500, "PgDn to the last heading");
    press({keys::kPgDn});
    expect_top(985, "PgDn with no heading after: the last page");
    press({keys::kPgUp});
    expect_top(500, "PgUp");
    press({keys::kPgUp});
    headless::check([] { EXPECT_EQ(app.help_top_line, 300); });
    press({keys::kPgUp});
    expect_top(40, "PgUp past the mark inside a line");
    press({keys::kPgUp});
    expect_top(1, "PgUp to the first heading");
    press({keys::kPgUp});
    expect_top(1, "PgUp before the first line");
    EXPECT_FALSE(run());
}

TEST_F(HelpViewer, WindowHeadingsAndScrollBar) {
    shown_headings_ = {1};
    write_file("CARDX.HLP", help_file(1000, shown_headings_));
    press({keys::function_key(1)});
    headless::check([] {
        // The box is 64 columns wide, from 9 to 72. Help text takes columns 11 to 70, and the
        // scroll bar stands in the box's last column.
        EXPECT_EQ(text_at(3, 9, 64), ui::centred("OnLine HELP", 64));
        EXPECT_EQ(attr(3, 9), 0x5F);
        EXPECT_EQ(text_at(22, 9, 64),
                  platform::cp437_to_utf8(ui::centred("\x18\x19 view   ESC exit", 64)));
        EXPECT_EQ(text_at(21, 9, 3), "───");
        EXPECT_EQ(attr(4, 9), 0x7F);
        EXPECT_EQ(attr(4, 8), 0x15);  // outside the box: the cleared screen
        EXPECT_EQ(text_at(5, 11, 14), "► Topic at 000");
        EXPECT_EQ(attr(5, 11), 0x74);  // the mark in red
        EXPECT_EQ(attr(5, 12), 0x7F);  // the heading in bright white
        EXPECT_EQ(attr(5, 70), 0x7F);
        EXPECT_EQ(attr(6, 11), 0x70);  // an ordinary line in black
        EXPECT_EQ(attr(25, 1), 0x17);  // the hint line empty
        EXPECT_EQ(text_at(25, 1, 80), std::string(80, ' '));
        // The scroll bar: arrows on rows 5 and 20, the thumb at the top.
        EXPECT_EQ(text_at(5, 72, 1), "↑");
        EXPECT_EQ(text_at(6, 72, 1), "█");
        EXPECT_EQ(text_at(7, 72, 1), "░");
        EXPECT_EQ(text_at(20, 72, 1), "↓");
        EXPECT_EQ(attr(6, 72), 0x70);
    });
    // The thumb has rows 6 to 19 to move in, between the two arrows, so End must bring it to row
    // 19 and leave its old cell on row 6 shaded.
    press({keys::kEnd});
    headless::check([] {
        // Top line 985: position 993, step 77 (1000 / 13), the last cell.
        EXPECT_EQ(text_at(19, 72, 1), "█");
        EXPECT_EQ(text_at(18, 72, 1), "░");
        EXPECT_EQ(text_at(6, 72, 1), "░");
    });
    EXPECT_FALSE(run());
}

TEST_F(HelpViewer, ShortFileKeepsTheTopLine) {
    shown_headings_ = {};
    write_file("CARDX.HLP", help_file(10));
    press({keys::function_key(1)});
    headless::check([] {
        EXPECT_EQ(text_at(14, 11, 9), "Line 0010");
        for (int r = 15; r <= 20; ++r)
            EXPECT_EQ(text_at(r, 11, 60), std::string(60, ' ')) << r;
    });
    for (const auto& key : {keys::kDown, keys::kEnd, keys::kPgDn, keys::kPgUp, keys::kUp})
        press({key}), expect_top(1, "key " + std::to_string(static_cast<int>(key.back())));
    EXPECT_FALSE(run());
}

TEST_F(HelpViewer, IncompleteLastPieceIsNeverShown) {
    shown_headings_ = {};
    write_file("CARDX.HLP", help_file(20) + "Partial line");
    press({keys::function_key(1), keys::kEnd});
    headless::check([] {
        EXPECT_EQ(app.help_top_line, 5);
        EXPECT_EQ(text_at(20, 11, 9), "Line 0020");
    });
    press({keys::kDown});
    expect_top(5, "Down at the end");
    EXPECT_FALSE(run());
}

// Sparse help files, mostly NUL bytes: up to a million lines the viewer
// pages through them from topic to topic; beyond, and at 2^31 lines (where a
// line number no longer fits an int) or 20 GB, the file counts as missing.
TEST_F(HelpViewer, HugeFilesArePagedOrCountAsMissing) {
    struct Case {
        long long lines;
        bool shown;
    };
    // The first two cases lie on either side of the limit. The third has one line more than the
    // largest 32-bit int can number, and the last is given in bytes, 60 to a line.
    const Case cases[] = {
        {1'000'000, true},
        {1'000'001, false},
        {1LL << 31, false},
        {20'000'000'000LL / 60, false},
    };
    shown_headings_ = {1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        headless::reset(kTestStart, kTestFreeMemory);
        app.help_top_line = 1;
        write_file("CARDX.HLP", help_file(20, {1}));
        {
            // Opening for both reading and writing keeps the 20 lines already there; opening for
            // writing alone would empty the file. The inner block closes the stream, so the
            // heading is on disk before the file is resized.
            std::fstream file("CARDX.HLP", std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(499'999LL * 60);
            file << help_line(1, {1});  // a topic at line 500,000
        }
        std::filesystem::resize_file("CARDX.HLP", static_cast<uintmax_t>(c.lines) * 60);
        press({keys::function_key(1)});
        // Capturing the case by reference works because run() plays the check before this pass of
        // the loop ends.
        headless::check([&] {
            EXPECT_EQ(row(12).find("Can't find the file: CARDX.HLP") != std::string::npos,
                      !c.shown);
        });
        if (c.shown) {
            expect_top(1, "opened");
            press({keys::kPgDn});
            headless::check([] { EXPECT_EQ(app.help_top_line, 500'000); });
            press({keys::kPgDn});
            headless::check([] { EXPECT_EQ(app.help_top_line, 999'985); });
            press({keys::kPgUp});
            headless::check([] { EXPECT_EQ(app.help_top_line, 500'000); });
            press({keys::kEsc});
        } else {
            // One key closes the message box, and the hint line shows that the main screen is
            // back.
            press({" "});
            headless::check([] { EXPECT_NE(row(25).find("ALT menu bar"), std::string::npos); });
        }
        EXPECT_FALSE(run());
    }
    std::filesystem::remove("CARDX.HLP");
}

TEST_F(HelpViewer, MissingFileIsReported) {
    press({keys::function_key(1)});
    headless::check([] {
        EXPECT_NE(row(12).find("Can't find the file: CARDX.HLP"), std::string::npos);
        EXPECT_NE(row(14).find("PRESS ANY KEY"), std::string::npos);
        EXPECT_EQ(attr(12, 30), 0x4F);
        EXPECT_EQ(attr(1, 1), 0x15);  // the screen was cleared
        EXPECT_EQ(headless::beep_count(), 1);
    });
    press({" "});
    headless::check([] {
        EXPECT_EQ(text_at(3, 51, 28), "           INDEX            ");
        EXPECT_EQ(app.help_top_line, 1);
    });
    EXPECT_FALSE(run());
}

TEST_F(HelpViewer, HelpMenuAndF1InAMenuOpenTheViewer) {
    shown_headings_ = {};
    write_file("CARDX.HLP", help_file(30));
    headless::alt_tap();
    headless::type("HH");  // Help, Help using Telbinder
    headless::check([] { EXPECT_EQ(text_at(5, 11, 9), "Line 0001"); });
    press({keys::kDown, keys::kEsc});
    headless::alt_tap();
    headless::type("F");
    press({keys::function_key(1)});
    expect_top(2, "F1 in the File menu");
    EXPECT_FALSE(run());
}

// The shipped copy: installed beside bin/, or beside the program in a build
// folder; a copy in the current folder comes first.
TEST_F(HelpViewer, ShippedCopyIsFoundBesideTheProgram) {
    shown_headings_ = {};
    std::filesystem::create_directories("prefix/bin");
    std::filesystem::create_directories("prefix/share/telbinder");
    write_file("prefix/share/telbinder/CARDX.HLP", pad("installed", 60));
    std::filesystem::create_directories("build");
    write_file("build/CARDX.HLP", pad("in the build folder", 60));

    headless::set_program_folder((dir_ / "prefix/bin").string());
    press({keys::function_key(1)});
    headless::check([] { EXPECT_EQ(text_at(5, 11, 9), "installed"); });
    EXPECT_FALSE(run());

    headless::reset(kTestStart, kTestFreeMemory);
    headless::set_program_folder((dir_ / "build").string());
    press({keys::function_key(1)});
    headless::check([] { EXPECT_EQ(text_at(5, 11, 19), "in the build folder"); });
    EXPECT_FALSE(run());

    // The installed copy from the first run is still in place, so seeing "my own" proves the order
    // of the search. The current folder's copy is written only now because it would have hidden
    // the other two.
    headless::reset(kTestStart, kTestFreeMemory);
    headless::set_program_folder((dir_ / "prefix/bin").string());
    write_file("CARDX.HLP", pad("my own", 60));
    press({keys::function_key(1)});
    headless::check([] { EXPECT_EQ(text_at(5, 11, 6), "my own"); });
    EXPECT_FALSE(run());
}

// The help text built with the program, found beside this test program.
TEST_F(HelpViewer, BuiltHelpTextCoversTheProgram) {
    // Replaces the empty folder chosen in SetUp, which would hide the built file.
    headless::set_program_folder({});
    std::string path = platform::shipped_file_path(kHelpFileName);
    ASSERT_FALSE(path.empty()) << "no CARDX.HLP beside the test program";
    std::string text = platform::read_file(path);
    // An assertion, not an expectation: the loop below takes 60 bytes at a time and would read
    // past the end of a text with an incomplete last line.
    ASSERT_EQ(text.size() % 60, 0u);
    std::vector<std::string> headings;
    for (size_t at = 0; at < text.size(); at += 60) {
        std::string_view line(text.data() + at, 60);
        if (line[0] == kHeading) headings.push_back(trim(line.substr(2)));
        // PgDn and PgUp stop at a mark inside a line too, so in the real text a mark followed by a
        // space belongs at the start of a heading, or paging would stop in the middle of a topic.
        EXPECT_TRUE(line[0] == kHeading || line.find("\x10 ") == std::string_view::npos)
            << "line " << at / 60 + 1;
    }
    const char* topics[] = {
        "THE MAIN SCREEN",
        "THE MENU BAR",
        "ADDING AND EDITING RECORDS",
        "FIND AND REPEAT FIND",
        "SORTING RECORDS",
        "CATEGORIES",
        "THE SETUP SCREEN",
        "PRINTING",
        "PRINT PREVIEW",
        "LABELS",
        "LABEL EDIT",
        "ENVELOPES",
        "DIALING",
        "EXPORT TO A DATABASE",
        "COMMAND-LINE OPTIONS",
        "FILES TELBINDER KEEPS",
    };
    // Headings were stored without the mark, the space after it and the padding, so a topic must
    // match the whole heading; extra headings are allowed.
    for (const char* topic : topics)
        EXPECT_NE(std::find(headings.begin(), headings.end(), topic), headings.end()) << topic;
    EXPECT_EQ(text.substr(0, 2), "\x10 ");

    press({keys::function_key(1)});
    headless::check([] { EXPECT_EQ(text_at(5, 11, 24), "► TELBINDER ON-LINE HELP"); });
    press({keys::kPgDn});
    headless::check([] { EXPECT_EQ(text_at(5, 11, 20), "► STARTING TELBINDER"); });
    EXPECT_FALSE(run());
}

}  // namespace
