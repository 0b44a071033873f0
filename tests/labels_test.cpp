#include <array>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "print/label_layouts.h"
#include "tests/harness.h"
#include "tests/print_fixture.h"

namespace {

using Values = std::array<int, 9>;

class Labels : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // No shipped layouts unless a test installs some.
        std::filesystem::create_directories("install/bin");
        headless::set_program_folder((dir_ / "install/bin").string());
    }
    // Records named N0, N1, ... at A0, A1, ... in C0, C1, ..., all selected.
    void book(int count) {
        std::vector<std::string> records;
        for (int i = 0; i < count; ++i) {
            std::string n = std::to_string(i);
            records.push_back(full_record_line(
                {"N" + n, "A" + n, "C" + n, "P" + n, "Q" + n, "W" + n, "X" + n, "Y" + n, "Z" + n}));
        }
        write_file("PH.DAT", data_file({}, records));
    }
    // Values follow the layout's order: top margin, left margin, vertical spacing, horizontal
    // spacing, labels across, rows per sheet, then the switches for compressed print, single
    // sheets and nine lines.
    void layouts(const std::vector<Values>& values) {
        std::string text;
        for (size_t i = 0; i < values.size(); ++i)
            text += layout_line("Layout " + std::to_string(i), values[i]);
        write_file("CARDX.LBL", text);
    }
    // Print/Labels, F2 on the LABELS screen, F2 in the preparation box.
    static void print_labels() {
        choose_print_item("l");
        // The first F2 accepts the layout and the second starts the job; nothing happens until
        // run() reads the queue.
        headless::key(keys::function_key(2));
        headless::key(keys::function_key(2));
    }
    // The label lines of one row: each record's field after the margin,
    // with the gap after every label but the one in the last column.
    static std::string label_row(int margin, int gap, int across, const std::vector<int>& records,
                                 int lines = 3) {
        // The letters are in printing order, so three lines take N, A and C and nine lines take
        // them all. With margin 2, gap 2 and three across, records 3 and 4 give two blanks, N3 in
        // 32 columns, two blanks, N4 in 32 columns and two more blanks.
        const char* letters = "NACPQWXYZ";
        std::string out;
        for (int line = 0; line < lines; ++line) {
            std::string text(static_cast<size_t>(margin), ' ');
            for (size_t c = 0; c < records.size(); ++c) {
                text += f32(letters[line] + std::to_string(records[c]));
                // The comparison is with across, not the number of records, because a row that is
                // not full still gets the gap after its last label.
                if (static_cast<int>(c) != across - 1) text += std::string(gap, ' ');
            }
            out += text + kCrLf;
        }
        return out;
    }
    // A blank line of the spacing or top margin is sent as one space and a line end, not as a bare
    // line end.
    static std::string fillers(int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += " " + kCrLf;
        return out;
    }
};

TEST_F(Labels, FiveRecordsThreeAcross) {
    book(5);
    // The gap is 42 - 40 = 2 blanks, and the spacing of 6 less 3 text lines leaves 3 fillers. One
    // initialisation opens the job and another precedes each row; the job ends with a compressed
    // one and then a plain one.
    layouts({{0, 2, 6, 42, 3, 0, 1, 0, 0}});
    print_labels();
    // run() gives false when the queued keys are used up with the program still open, and true
    // when the program has been ended.
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1), kCompressedInit + kCompressedInit +
                                        label_row(2, 2, 3, {0, 1, 2}) + fillers(3) +
                                        kCompressedInit + label_row(2, 2, 3, {3, 4}) + fillers(3) +
                                        kCompressedInit + kInit);
}

TEST_F(Labels, SheetsOfTenRows) {
    // Top margin 2, one across, ten rows a sheet, single sheets.
    const Values sheet = {2, 0, 6, 40, 1, 10, 0, 1, 0};
    const std::string prompt = " PRESS ANY KEY when ready for NEXT SHEET ";
    // On single sheets no initialisation is sent between rows. The lines before the form feed add
    // up to 2 + 9 x 6 + 3 = 59.
    std::string first_sheet = kInit + kInit + fillers(2);
    for (int r = 0; r < 9; ++r)
        first_sheet += label_row(0, 0, 1, {r}) + fillers(3);
    first_sheet += label_row(0, 0, 1, {9}) + kFormFeed + kInit;  // no spacing after the tenth row
    struct Case {
        int records;
        std::string rest;
    };
    const Case cases[] = {
        // The eleventh label on a second sheet, after its top margin.
        {11, kInit + fillers(2) + label_row(0, 0, 1, {10}) + fillers(3) + kFormFeed + kInit},
        // The tenth row filled the sheet: an empty sheet follows.
        {10, kInit + kFormFeed + kInit},
    };
    for (const auto& c : cases) {
        // Each case is a fresh session; the folder is set again after the reset so that the
        // shipped layouts stay out of reach.
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        book(c.records);
        layouts({sheet});
        print_labels();
        // This check stands before the Enter in the queue, so it looks while the prompt waits: the
        // first sheet must be out complete, form feed included, and nothing of the second.
        headless::check([&] {
            EXPECT_EQ(text_at(12, 20, 41), prompt);
            EXPECT_EQ(headless::printed(1), first_sheet);
        });
        headless::key(keys::kEnter);
        EXPECT_FALSE(run());
        EXPECT_EQ(headless::printed(1), first_sheet + c.rest) << c.records;
    }
}

TEST_F(Labels, NineLineLabels) {
    book(2);
    // Nine text lines leave 12 - 9 = 3 fillers of the vertical spacing.
    layouts({{0, 1, 12, 40, 1, 0, 0, 0, 1}});
    print_labels();
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1), kInit + kInit + label_row(1, 0, 1, {0}, 9) + fillers(3) +
                                        kInit + label_row(1, 0, 1, {1}, 9) + fillers(3) + kInit +
                                        kInit);
}

TEST_F(Labels, NamesFirstNameFirst) {
    write_file("PH.DAT", data_file({}, {full_record_line({"Doe, Jane", "1 Elm", "Town"}),
                                        full_record_line({"ACME INC., Sales", "2 Oak", "City"})}));
    layouts({{0, 0, 3, 40, 2, 0, 0, 0, 0}});
    print_labels();
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1), kInit + kInit + f32("Jane Doe") + f32("ACME INC., Sales") +
                                        kCrLf + f32("1 Elm") + f32("2 Oak") + kCrLf + f32("Town") +
                                        f32("City") + kCrLf + kInit + kInit);
}

TEST_F(Labels, OnlySelectedRecords) {
    book(3);
    layouts({{0, 0, 3, 40, 1, 0, 0, 0, 0}});
    headless::key(keys::kDown);
    headless::key(keys::function_key(5));  // unmarks N1
    print_labels();
    EXPECT_FALSE(run());
    // N2 takes the row straight after N0: a record left out leaves no empty label.
    EXPECT_EQ(headless::printed(1), kInit + kInit + label_row(0, 0, 1, {0}) + kInit +
                                        label_row(0, 0, 1, {2}) + kInit + kInit);
}

// The LABELS screen with 15 layouts, after the keys: the chosen layout and
// the first one shown.
TEST_F(Labels, ChoosingALayout) {
    struct Case {
        const char* what;
        std::string configured;  // the index PH.CFG holds, if any
        std::vector<std::string> moves;
        int index, first_visible;
    };
    const std::string up = keys::kUp, down = keys::kDown;
    auto times = [](int n, const std::string& key) { return std::vector<std::string>(n, key); };
    std::vector<std::string> down14_up10 = times(14, down);
    for (const auto& k : times(10, up))
        down14_up10.push_back(k);
    // Ten layouts fit the list. Twelve Downs choose 12, and the first shown becomes 12 - 9 = 3; at
    // 14 it is 5. Going up, the list stays at 5 until the choice passes its top, so ten Ups from
    // 14 end with 4 and 4. The configured 30 is brought down to 14 and scrolled into view.
    const Case cases[] = {
        {"starts on the configured layout", "", {}, 0, 0},
        {"Up stops at the first", "", {up, up}, 0, 0},
        {"Down three", "", times(3, down), 3, 0},
        {"the tenth row is the last shown", "", times(9, down), 9, 0},
        {"the list follows the choice down", "", times(12, down), 12, 3},
        {"Down stops at the last", "", times(20, down), 14, 5},
        {"and up again", "", down14_up10, 4, 4},
        {"a configured index beyond the last is clamped", "%9 30 \r\n", {}, 14, 5},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        book(1);
        layouts(std::vector<Values>(15, Values{0, 0, 3, 40, 1, 0, 0, 0, 0}));
        write_file("PH.CFG", " 0 \r\n" + c.configured);
        choose_print_item("l");
        for (const auto& k : c.moves)
            headless::key(k);
        // No key leaves the LABELS screen, so it is still displayed when the keys run out and its
        // cells can be read after run().
        EXPECT_FALSE(run()) << c.what;
        EXPECT_EQ(app.label_layout_index, c.index) << c.what;
        EXPECT_EQ(app.label_layouts.first_visible, c.first_visible) << c.what;
        for (int i = 0; i < 10; ++i) {
            int n = c.first_visible + i;
            EXPECT_EQ(text_at(8 + i, 11, 60), pad("Layout " + std::to_string(n), 60)) << c.what;
            // 0x0F marks the chosen row and 0x70 the others; comparing all ten rows also catches a
            // highlight left behind by scrolling.
            EXPECT_EQ(attr(8 + i, 11), n == c.index ? 0x0F : 0x70) << c.what << " row " << i;
        }
    }
    EXPECT_NE(row(6).find("LABELS"), std::string::npos);
    EXPECT_EQ(text_at(25, 22, 38), "↑↓ view   Edit   F2 print   ESC cancel");
    EXPECT_EQ(text_at(8, 73, 1), "↑");
    EXPECT_EQ(text_at(17, 73, 1), "↓");
    EXPECT_EQ(text_at(16, 73, 1), "█");  // the last of 15 layouts: the thumb at the bottom
}

// Alt taps on the LABELS screen, which has no use for Alt, are waited out:
// the screen blocks rather than asking again for a key at once.
TEST_F(Labels, AltTapsOnTheLabelsScreenAreWaitedOut) {
    book(1);
    layouts(std::vector<Values>(3, Values{0, 0, 3, 40, 1, 0, 0, 0, 0}));
    choose_print_item("l");
    // The limit turns a busy loop into a Spinning exception, so a screen that keeps polling fails
    // the test instead of hanging it.
    headless::limit_idle_looks(10'000);
    for (int i = 0; i < 5; ++i) {
        headless::alt_tap();
        headless::pause(0.5);
    }
    headless::key(keys::kDown);
    try {
        EXPECT_FALSE(run());
    } catch (const headless::Spinning&) {
        FAIL() << "the LABELS screen spun while Alt was held";
    }
    EXPECT_EQ(app.label_layout_index, 1);
}

TEST_F(Labels, TheChoiceIsKeptInTheConfiguration) {
    book(1);
    layouts({{0, 0, 3, 40, 1, 0, 0, 0, 0}, {0, 0, 3, 40, 1, 0, 0, 0, 0}});
    choose_print_item("l");
    headless::key(keys::kDown);
    // Esc cancels the printing but not the move of the choice; Ctrl+X then ends the program, and
    // the new index is expected in PH.CFG after that.
    headless::key(kEsc);
    headless::key("\x18");  // Ctrl+X
    EXPECT_TRUE(run());
    EXPECT_NE(read_file("PH.CFG").find("%9 1 \r\n"), std::string::npos);
}

// LABEL EDIT on layout 0 (values 1, 2, 3, 4): after the moves, 9 typed
// goes in front of the value of the field the cursor is on.
TEST_F(Labels, EditTravel) {
    const std::string tab = keys::kTab, enter = keys::kEnter, down = keys::kDown, up = keys::kUp,
                      back = keys::kShiftTab, f2 = keys::function_key(2);
    struct Case {
        std::vector<std::string> moves;
        int field;
    };
    const Case cases[] = {
        {{}, 0},
        {{tab}, 1},
        {{enter}, 1},
        {{down}, 1},
        {{tab, enter, down}, 3},
        {{tab, enter, down, tab}, 0},  // wraps to the first
        {{back}, 3},                   // and back to the last
        {{up}, 3},
        {{tab, tab, up}, 1},
        {{tab, f2}, 1},  // other keys stay on the field
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        book(1);
        layouts({{1, 2, 3, 4, 1, 0, 0, 0, 0}});
        choose_print_item("l");
        headless::type("e");
        for (const auto& k : c.moves)
            headless::key(k);
        headless::type("9");
        headless::check([&] { EXPECT_EQ(headless::cursor_row(), 19 + c.field); });
        headless::key(kEsc);
        headless::type("n");
        EXPECT_FALSE(run());
        Values expected = {1, 2, 3, 4, 1, 0, 0, 0, 0};
        expected[c.field] = 90 + expected[c.field];
        EXPECT_EQ(app.label_layouts.layouts[0].values, expected) << "field " << c.field;
    }
}

TEST_F(Labels, EditBox) {
    book(1);
    layouts({{1, -3, 12, 42, 1, 0, 0, 0, 0}});
    choose_print_item("l");
    headless::type("e");
    headless::check([] {
        EXPECT_NE(row(17).find("LABEL EDIT"), std::string::npos);
        EXPECT_EQ(text_at(19, 40, 29), "Top margin (lines)...........");
        EXPECT_EQ(headless::cursor_row(), 19);
        EXPECT_EQ(text_at(20, 40, 33), "Left margin (spaces)......... -3 ");
        EXPECT_EQ(text_at(21, 40, 33), "Vertical spacing (lines)..... 12 ");
        EXPECT_EQ(text_at(22, 40, 33), "Horizontal spacing (spaces).. 42 ");
        EXPECT_NE(row(24).find("ESC when done"), std::string::npos);
        EXPECT_EQ(attr(21, 70), 0x70);
    });
    headless::key(kEsc);
    headless::check([] {
        EXPECT_EQ(text_at(12, 26, 30), "Save new Label Settings? (Y/N)");
        EXPECT_EQ(attr(12, 26), 0x2F);
    });
    headless::type("n");
    EXPECT_FALSE(run());
}

// The edited values print in this command whatever the answer; only Y
// writes them, without the layout whose description is blank.
TEST_F(Labels, SaveAnswer) {
    const std::string original = layout_line("First", {0, 0, 3, 40, 1, 0, 0, 0, 0}) + "   ~5~\r\n" +
                                 layout_line("Third", {-3, 0, 6, 44, 2, 0, 0, 0, 0});
    const std::string saved = layout_line("First", {2, 0, 3, 40, 1, 0, 0, 0, 0}) +
                              layout_line("Third", {-3, 0, 6, 44, 2, 0, 0, 0, 0});
    const std::pair<std::string, std::string> cases[] = {
        {"y", saved}, {"n", original}, {kEsc, original}};
    for (const auto& [answer, file] : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        book(1);
        write_file("CARDX.LBL", original);
        choose_print_item("l");
        headless::type("e");
        headless::key(keys::kDel);
        headless::type("2");
        headless::key(kEsc);
        headless::key(answer);
        headless::key(keys::function_key(2));
        headless::key(keys::function_key(2));
        EXPECT_FALSE(run());
        EXPECT_EQ(read_file("CARDX.LBL"), file) << answer;
        EXPECT_EQ(headless::printed(1),
                  kInit + kInit + fillers(2) + label_row(0, 0, 1, {0}) + kInit + kInit)
            << answer;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              3);  // PH.DAT, CARDX.LBL, install: no temporary file left
}

// A save that fails leaves the old file whole and no temporary file; the
// command ends with the layout file's message.
TEST_F(Labels, SaveThatFails) {
    const std::string original = layout_line("First", {0, 0, 3, 40, 1, 0, 0, 0, 0});
    for (int step : {0, 1, -1}) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        book(1);
        write_file("CARDX.LBL", original);
        // The save is made to fail at three different steps, and the outcome must be the same: the
        // old bytes, the same message and no label printed. The message names the file although
        // the cause is a full disk.
        headless::file_fails("CARDX.LBL", platform::kFailureDiskFull, step);
        choose_print_item("l");
        headless::type("e2");
        headless::key(kEsc);
        headless::type("y");
        headless::check(
            [&] { EXPECT_EQ(text_at(12, 25, 31), "Can't find the file:  CARDX.LBL") << step; });
        headless::key(keys::kEnter);
        EXPECT_FALSE(run()) << step;
        EXPECT_NE(row(25).find("ALT menu bar"), std::string::npos) << step;
        EXPECT_EQ(read_file("CARDX.LBL"), original) << step;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                                std::filesystem::directory_iterator()),
                  3)
            << step;  // PH.DAT, CARDX.LBL, install
        EXPECT_EQ(headless::printed(1), "") << step;
    }
}

TEST_F(Labels, SavingWritesIntoTheCurrentFolderOnly) {
    std::filesystem::create_directories("install/share/telbinder");
    const std::string shipped = layout_line("Shipped", {0, 0, 3, 40, 1, 0, 0, 0, 0});
    write_file("install/share/telbinder/CARDX.LBL", shipped);
    book(1);
    choose_print_item("l");
    headless::type("e");
    headless::key(keys::kDel);
    headless::type("1");
    headless::key(kEsc);
    headless::type("y");
    EXPECT_FALSE(run());
    EXPECT_EQ(read_file("install/share/telbinder/CARDX.LBL"), shipped);
    EXPECT_EQ(read_file("CARDX.LBL"), layout_line("Shipped", {1, 0, 3, 40, 1, 0, 0, 0, 0}));
}

TEST_F(Labels, LayoutFileThatCannotBeUsed) {
    std::string too_many;
    for (int i = 0; i < 22; ++i)
        too_many += layout_line("L" + std::to_string(i), {0, 0, 3, 40, 1, 0, 0, 0, 0});
    struct Case {
        const char* what;
        std::string file;  // empty: no file
    };
    const Case cases[] = {
        {"no file", ""},
        {"no layout", "nothing here\r\n~0~1~\r\n"},
        {"22 layouts", too_many},
        {"a folder of that name", "folder"},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        // The reset does not empty the directory, so the file or folder of the case before is
        // removed here; remove_all accepts a missing path and a folder alike.
        std::filesystem::remove_all("CARDX.LBL");
        if (c.file == "folder") {
            std::filesystem::create_directory("CARDX.LBL");
        } else if (!c.file.empty()) {
            write_file("CARDX.LBL", c.file);
        }
        book(1);
        choose_print_item("l");
        headless::check([&] {
            EXPECT_EQ(text_at(12, 25, 31), "Can't find the file:  CARDX.LBL") << c.what;
            EXPECT_EQ(attr(12, 25), 0x4F) << c.what;
            EXPECT_NE(row(14).find("PRESS ANY KEY"), std::string::npos) << c.what;
            EXPECT_EQ(headless::beep_count(), 1) << c.what;
        });
        headless::key(keys::kEnter);
        EXPECT_FALSE(run()) << c.what;
        EXPECT_NE(row(25).find("ALT menu bar"), std::string::npos) << c.what;
        EXPECT_EQ(headless::printed(1), "") << c.what;
        EXPECT_EQ(headless::printer_jobs(1), 0) << c.what;
    }
}

// A printer failure names the printer, in the error handler's box.
TEST_F(Labels, PrinterFailure) {
    for (int at_write : {0, 3, -1}) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        book(4);
        layouts({{0, 0, 3, 40, 1, 0, 0, 0, 0}});
        // Wherever the failure falls, it must reach the same box, and Enter must lead back to the
        // menu bar with the program still running.
        headless::printer_fails(1, 27, at_write);
        print_labels();
        headless::check([&] {
            EXPECT_NE(row(12).find("DEVICE NOT READY...   PRESS ANY KEY to continue."),
                      std::string::npos)
                << at_write;
            EXPECT_EQ(attr(12, 20), 0x4F) << at_write;
        });
        headless::key(keys::kEnter);
        EXPECT_FALSE(run()) << at_write;
        EXPECT_NE(row(25).find("ALT menu bar"), std::string::npos) << at_write;
    }
}

// Any other failure while the job runs is the layout file's message; the
// job's target is given up, and the next job prints. In the printout after
// a preview the error handler reports it.
TEST_F(Labels, OtherFailuresDuringTheJob) {
    const std::string f2 = keys::function_key(2), f4 = keys::function_key(4);
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        std::string message;
    };
    // The second list of keys accepts the layout, opens the preview with F4, leaves the viewer
    // with F2 and starts the printout with the last F2. The preview goes to a file, so it is the
    // printout that meets the printer's failure.
    const Case cases[] = {
        {"printing", {f2, f2}, "Can't find the file:  CARDX.LBL"},
        {"printing after the preview", {f2, f4, f2, f2}, "I/O ERROR...   PRESS ANY KEY"},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        book(2);
        layouts({{0, 0, 3, 40, 1, 0, 0, 0, 0}});
        headless::printer_fails(1, platform::kFailureIoError, 2);
        choose_print_item("l");
        for (const auto& k : c.keys)
            headless::key(k);
        headless::check([&] { EXPECT_NE(row(12).find(c.message), std::string::npos) << c.what; });
        headless::key(keys::kEnter);
        headless::check([&] {
            EXPECT_NE(row(25).find("ALT menu bar"), std::string::npos) << c.what;
            EXPECT_FALSE(exists("PREVIEW.DAT")) << c.what;
            // The failure is lifted inside the check because the keys are queued ahead of run(): a
            // plain call here would lift it before the first job began.
            headless::printer_fails(1, 0, 0);
        });
        print_labels();
        EXPECT_FALSE(run()) << c.what;
        EXPECT_EQ(headless::printer_jobs(1), 1) << c.what;
        const std::string job = kInit + kInit + label_row(0, 0, 1, {0}) + kInit +
                                label_row(0, 0, 1, {1}) + kInit + kInit;
        const std::string printed = headless::printed(1);
        // The failed job may have sent some bytes already, so the printout is compared from its
        // end.
        EXPECT_EQ(printed.substr(printed.size() - job.size()), job) << c.what;
    }
}

// Esc at any step of a label job: no more labels are sent after it, no
// ESC @ at the end of the job. At a next-sheet prompt the finished sheet
// is followed by the printer's initialisation twice, as it is when another
// key answers the prompt and the next sheet prints.
TEST_F(Labels, EscAtEachStep) {
    const Values continuous = {0, 0, 3, 40, 1, 0, 0, 0, 0};
    const Values sheet_of_one = {0, 0, 3, 40, 1, 1, 0, 1, 0};
    struct Case {
        const char* what;
        Values layout;
        std::vector<std::string> keys;  // after Print/Labels
        bool esc_while_printing;
        std::string printed;
    };
    const std::string f2 = keys::function_key(2), enter = keys::kEnter;
    auto sheet = [](int record) {
        return label_row(0, 0, 1, {record}) + kFormFeed + kInit + kInit;
    };
    const Case cases[] = {
        {"LABELS screen", continuous, {kEsc}, false, ""},
        {"preparation box", continuous, {f2, kEsc}, false, ""},
        {"pause box", continuous, {f2, f2, kEsc}, true, kInit + kInit},
        {"next-sheet prompt", sheet_of_one, {f2, f2, kEsc}, false, kInit + kInit + sheet(0)},
        {"second next-sheet prompt",
         sheet_of_one,
         {f2, f2, enter, kEsc},
         false,
         kInit + kInit + sheet(0) + sheet(1)},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        book(3);
        layouts({c.layout});
        choose_print_item("l");
        for (const auto& k : c.keys) {
            if (c.esc_while_printing && &k == &c.keys.back()) headless::key_while_busy(kEsc);
            headless::key(k);
        }
        EXPECT_FALSE(run()) << c.what;
        EXPECT_EQ(headless::printed(1), c.printed) << c.what;
        EXPECT_NE(row(25).find("ALT menu bar"), std::string::npos) << c.what;
    }
}

// A label job's margins and paper handling are its own: afterwards, and
// after a failed job, the settings' values print the lists again.
TEST_F(Labels, LaterListsKeepTheirSettings) {
    for (int fail_at : {0, 2}) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        book(2);
        // The layout's left margin 1, top margin 3 and single sheets differ from the settings' 10,
        // 5 and 0, so a value that leaked out of the job would be seen.
        layouts({{3, 1, 3, 40, 1, 1, 0, 1, 0}});
        if (fail_at) headless::printer_fails(1, platform::kFailureOutOfPaper, fail_at);
        print_labels();
        headless::key(keys::kEnter);  // the next sheet, or the error box
        EXPECT_FALSE(run());
        EXPECT_EQ(app.settings.left_margin, 10) << fail_at;
        EXPECT_EQ(app.settings.top_margin, 5) << fail_at;
        EXPECT_EQ(app.settings.single_sheet, 0) << fail_at;
    }
}

class LabelPreview : public Labels {
protected:
    // Print/Labels, F2 on the LABELS screen, F4 in the preparation box; the
    // preview records are looked at while the viewer shows them.
    void preview(std::vector<std::string>& records) {
        choose_print_item("l");
        headless::key(keys::function_key(2));
        headless::key(keys::function_key(4));
        // PREVIEW.DAT is gone once the viewer has closed, so it must be read from a check queued
        // between F4 and Esc.
        headless::check([&] {
            std::string bytes = read_file("PREVIEW.DAT");
            // Whole 122-byte records are taken; the remainder test after the loop catches a record
            // cut short, which the loop itself would pass over.
            for (size_t at = 0; at + 122 <= bytes.size(); at += 122)
                records.push_back(bytes.substr(at, 122));
            EXPECT_EQ(bytes.size() % 122, 0u);
        });
        headless::key(kEsc);
        EXPECT_FALSE(run());
        EXPECT_FALSE(exists("PREVIEW.DAT"));
        EXPECT_EQ(headless::printed(1), "");
    }
    // A preview record is the two-digit line number, then the text at once, then blanks up to 122.
    static std::string record(const std::string& label, const std::string& text) {
        return pad(label + text, 122);
    }
    static std::string separator() { return std::string(122, '\xC4'); }
};

TEST_F(LabelPreview, ContinuousRowsAreSeparatedAndNumberedAfresh) {
    book(2);
    layouts({{0, 2, 6, 40, 1, 0, 0, 0, 0}});
    std::vector<std::string> records;
    preview(records);
    // Without sheets each row of labels is a page of its own: six lines numbered 01 to 06, the
    // last three of them spacing, and then a separator, so two records give 14 preview records.
    std::vector<std::string> expected;
    for (int r = 0; r < 2; ++r) {
        std::string n = std::to_string(r);
        for (const auto& [label, text] :
             std::vector<std::pair<std::string, std::string>>{{"01", "  N" + n},
                                                              {"02", "  A" + n},
                                                              {"03", "  C" + n},
                                                              {"04", " "},
                                                              {"05", " "},
                                                              {"06", " "}})
            expected.push_back(record(label, text));
        expected.push_back(separator());
    }
    EXPECT_EQ(records, expected);
}

TEST_F(LabelPreview, SheetFilledByTheLastRowGetsAnEmptyPage) {
    book(2);
    layouts({{1, 0, 6, 40, 1, 2, 0, 1, 0}});  // two rows a sheet
    std::vector<std::string> records;
    preview(records);
    ASSERT_EQ(records.size(), 134u);
    EXPECT_EQ(records[0], record("01", " "));
    EXPECT_EQ(records[1], record("02", "N0"));
    EXPECT_EQ(records[4], record("05", " "));
    EXPECT_EQ(records[7], record("08", "N1"));
    EXPECT_EQ(records[9], record("10", "C1"));
    EXPECT_EQ(records[10], record("11", " "));  // no spacing after the last row of the sheet
    EXPECT_EQ(records[65], record("66", " "));
    EXPECT_EQ(records[66], separator());
    EXPECT_EQ(records[67], record("01", " "));
    EXPECT_EQ(records[132], record("66", " "));
    EXPECT_EQ(records[133], separator());
}

TEST_F(LabelPreview, PrintingAfterThePreviewUsesTheSameLayout) {
    book(1);
    // The second layout differs in left margin and spacing, so the 4 blanks and the single filler
    // (4 - 3) in the printout show that layout 1 was used and not layout 0.
    layouts({{0, 0, 3, 40, 1, 0, 0, 0, 0}, {0, 4, 4, 40, 1, 0, 0, 0, 0}});
    choose_print_item("l");
    headless::key(keys::kDown);
    headless::key(keys::function_key(2));
    headless::key(keys::function_key(4));
    headless::key(keys::function_key(2));  // leaves the viewer: printed now
    headless::check([] {
        EXPECT_EQ(text_at(11, 21, 40), "           PREPARE the PRINTER          ");
        std::string rule;
        for (int i = 0; i < 40; ++i)
            rule += "─";
        EXPECT_EQ(text_at(13, 21, 40), rule);  // the box ends there: no F4 Preview
        EXPECT_EQ(app.label_layout_index, 1);
    });
    headless::key(keys::function_key(2));
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1),
              kInit + kInit + label_row(4, 0, 1, {0}) + fillers(1) + kInit + kInit);
}

}  // namespace

namespace {

// Every layout shipped with the program, printed to the preview from the
// shipped copy: its labels stand where its values say, and they fit the
// printer's line and, for sheets, the page.
class ShippedLayouts : public ProgramTest {};

TEST_F(ShippedLayouts, EachPrintsToThePreview) {
    std::string path = platform::shipped_file_path(kLabelFileName);
    ASSERT_FALSE(path.empty());
    LabelLayoutTable shipped;
    int count = parse_label_layouts(platform::read_file(path), shipped);
    ASSERT_GE(count, 5);
    for (int n = 0; n < count; ++n) {
        const auto& v = shipped.layouts[n].values;
        const std::string what = trim_right(shipped.layouts[n].description);
        // Horizontal spacing counts from 40, so 42 is a gap of 2, and a value under 40 gives no
        // gap instead of a negative one.
        const int margin = v[kLabelLeftMargin], gap = std::max(v[kLabelHorizontalSpacing] - 40, 0),
                  across = v[kLabelsAcross], spacing = v[kLabelVerticalSpacing];
        const int lines = v[kLabelNineLines] == 1 ? 9 : 3;
        // Gaps stand between labels, hence across - 1. Margin 2, three across and gap 2 need 2 +
        // 96 + 4 = 102 columns, too many for the 80 of plain print but within the 127 of
        // compressed.
        EXPECT_LE(margin + across * 32 + (across - 1) * gap, v[kLabelCompressed] == 1 ? 127 : 80)
            << what;
        EXPECT_GE(spacing, lines) << what;
        if (v[kLabelSingleSheet] == 1) {
            // The bound counts spacing after the last row too, although none is sent there, so it
            // is a little stricter than the page needs: 2 + 10 x 6 = 62 of 66.
            EXPECT_LE(v[kLabelTopMargin] + v[kLabelRowsPerSheet] * spacing, 66) << what;
        }

        headless::reset(kTestStart, kTestFreeMemory);
        std::vector<std::string> records;
        // One record more than fits across, so that a second row begins and its distance from the
        // first can be measured.
        for (int i = 0; i <= across; ++i) {
            std::string k = std::to_string(i);
            records.push_back(full_record_line(
                {"N" + k, "A" + k, "C" + k, "P" + k, "Q" + k, "W" + k, "X" + k, "Y" + k, "Z" + k}));
        }
        write_file("PH.DAT", data_file({}, records));
        write_file("PH.CFG", " 0 \r\n%9" + std::to_string(n) + "\r\n");
        choose_print_item("l");
        headless::key(keys::function_key(2));
        headless::key(keys::function_key(4));
        std::vector<std::string> preview;
        headless::check([&] {
            std::string bytes = read_file("PREVIEW.DAT");
            for (size_t at = 0; at + 122 <= bytes.size(); at += 122)
                preview.push_back(bytes.substr(at, 122));
        });
        headless::key(kEsc);
        EXPECT_FALSE(run()) << what;
        EXPECT_EQ(app.label_layout_index, n);
        // Where a field of record k stands: its record and its column.
        auto find = [&](const std::string& text) {
            for (size_t r = 0; r < preview.size(); ++r) {
                // The blank after the text keeps N1 from matching N10, and 2 is taken off for the
                // line number in front, so columns count from the start of the printed line.
                size_t at = preview[r].find(text + " ");
                if (at != std::string::npos) return std::pair<int, int>(r, at - 2);
            }
            return std::pair<int, int>(-1, -1);
        };
        const auto [first_row, first_col] = find("N0");
        ASSERT_GE(first_row, 0) << what;
        const int first_line = v[kLabelTopMargin] + 1;
        EXPECT_EQ(preview[first_row].substr(0, 2),
                  (first_line < 10 ? "0" : "") + std::to_string(first_line))
            << what;
        EXPECT_EQ(first_col, margin) << what;
        EXPECT_EQ(find(lines == 9 ? "Z0" : "C0").first, first_row + lines - 1) << what;
        if (across > 1) {
            EXPECT_EQ(find("N1"), std::pair(first_row, margin + 32 + gap)) << what;
        }
        // The next row, on the same sheet or after a roll's page separator.
        const auto [next_row, next_col] = find("N" + std::to_string(across));
        EXPECT_EQ(next_col, margin) << what;
        // With spacing 6 the next row is 6 records on within a sheet and 7 on a roll, where the
        // separator lies between.
        EXPECT_EQ(next_row, first_row + spacing + (v[kLabelSingleSheet] == 1 ? 0 : 1)) << what;
    }
}

}  // namespace
