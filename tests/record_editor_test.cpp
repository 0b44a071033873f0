/*
 * Plays scripted keystrokes through the whole program and checks what the record editor shows and
 * leaves behind. Each test queues keys with checks between them, and run() then plays the queue,
 * so a check sees the state right after the keys before it. Assertions after run() look at the
 * global app that the program leaves. Here table.last is the index of the last record, one less
 * than the count.
 */
#include "core/text.h"
#include "tests/harness.h"

namespace {

// Ctrl with a letter sends the letter's place in the alphabet: A is 1, U is 21 (0x15), X is 24
// (0x18).
const std::string kCtrlA = "\x01", kCtrlD = "\x04", kCtrlE = "\x05", kCtrlU = "\x15",
                  kCtrlX = "\x18";

class RecordEditor : public ProgramTest {
protected:
    // Trailing blanks are trimmed, so tests compare plain text. It reads the global table, so it
    // means something only after run() or inside a check.
    static std::string name(int p) {
        return trim_right(field_text(app.table.records[p].fields[kName]));
    }
    static std::string field(int p, int f) {
        return trim_right(field_text(app.table.records[p].fields[f]));
    }
    // Enter closes the field and moves on, so two calls in a row fill Name and then Address.
    static void type_line(const std::string& text) {
        headless::type(text);
        headless::key(keys::kEnter);
    }
};

TEST_F(RecordEditor, AddOnAnEmptyTableThenEsc) {
    headless::key(kCtrlA);
    headless::check([] {
        EXPECT_EQ(text_at(25, 11, 60),
                  "PGUP prev record   PGDN next record   F2 category   ESC done");
        EXPECT_EQ(attr(5, 15), 0x0F);  // the Name field is being edited
    });
    headless::key(keys::kEsc);
    headless::key(kCtrlX);
    // The script ends in Ctrl+X and run() returns true; the tests whose keys simply end on Esc
    // expect false.
    EXPECT_TRUE(run());
    EXPECT_EQ(app.table.last, 0);
    EXPECT_EQ(read_file("PH.DAT"),
              data_file({"uncategorized"},
                        {"$" + std::string(14, '\x14') + "0" + std::string(8, '\x14') + "\r\n"}));
}

TEST_F(RecordEditor, AddTypePgDnEsc) {
    headless::key(kCtrlA);
    type_line("Doe, Jane");
    type_line("1 Main St");
    headless::key(keys::kPgDn);
    // PgDn past the newest record opens a blank one at index 1. Esc then drops it because it has
    // no name, which brings last back to 0.
    headless::check([] {
        EXPECT_EQ(app.table.current, 1);
        EXPECT_EQ(app.table.last, 1);
    });
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.last, 0);
    EXPECT_EQ(name(0), "Doe, Jane");
    EXPECT_EQ(field(0, kAddress), "1 Main St");
    EXPECT_EQ(app.table.data_changed, 1);
    EXPECT_EQ(text_at(5, 52, 11), "  Doe, Jane");  // view Selected, no category on: not selected
}

// A letter the keyboard types that code page 437 lacks is written in its
// plain form, as imported text is, instead of vanishing.
TEST_F(RecordEditor, TypedLettersCodePage437LacksAreSpeltPlain) {
    headless::key(kCtrlA);
    // The first letter beyond ASCII exists in code page 437 as 0xA2 and is kept; the second does
    // not and becomes L. The literal is split because the b after \xB3 would otherwise be read as
    // another hex digit.
    headless::terminal_bytes(
        "Wr\xC3\xB3"
        "bel, \xC5\x81ukasz\r");
    headless::terminal_bytes("ul. D\xC5\x82uga \xC8\x98oseaua \xC5\x91\r");
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(name(0),
              "Wr\xA2"
              "bel, Lukasz");
    EXPECT_EQ(field(0, kAddress), "ul. Dluga Soseaua \x94");
}

// Starts from two records, of which only the first has a phone number, so a test can tell which
// one survived. A test may overwrite PH.DAT before run().
class EditExisting : public RecordEditor {
protected:
    void SetUp() override {
        RecordEditor::SetUp();
        write_file("PH.DAT", data_file({}, {record_line("Smith, Al", 0, "555-1111"),
                                            record_line("Jones, Bo")}));
    }
    // Ctrl+E, then Del 32 times on the Name.
    static void clear_the_name() {
        headless::key(kCtrlE);
        // More deletes than the nine characters of "Smith, Al", so the name ends up empty.
        for (int i = 0; i < 32; ++i)
            headless::key(keys::kDel);
    }
};

TEST_F(EditExisting, ClearedNameWarnsOnEsc) {
    // Esc at the question counts as No: either answer discards the nameless record, and Jones
    // moves up to index 0.
    const std::pair<std::string, int> answers[] = {{"n", 0}, {"\x1b", 0}};
    for (const auto& [answer, last] : answers) {
        // Drops the state of the previous pass. The second pass needs both records again, so it
        // relies on the first run leaving PH.DAT as SetUp wrote it.
        headless::reset(kTestStart, kTestFreeMemory);
        clear_the_name();
        headless::key(keys::kEsc);
        headless::check([] {
            EXPECT_EQ(text_at(12, 13, 55),
                      "WARNING:  This entry has no NAME...                    ");
            EXPECT_NE(text_at(15, 11, 60).find("Add a name? (Y/N)"), std::string::npos);
        });
        headless::key(answer);
        EXPECT_FALSE(run());
        EXPECT_EQ(app.table.last, last) << answer;
        EXPECT_EQ(name(0), "Jones, Bo") << answer;
    }
}

TEST_F(EditExisting, YesGoesBackToTheName) {
    clear_the_name();
    headless::key(keys::kEsc);
    headless::type("y");
    headless::check([] { EXPECT_EQ(attr(5, 15), 0x0F); });
    type_line("Brown, Cy");
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.last, 1);
    EXPECT_EQ(name(0), "Brown, Cy");
    // Only the name was retyped; the phone number shows that the record itself was kept.
    EXPECT_EQ(field(0, kPhone1), "555-1111");
}

TEST_F(EditExisting, PgDnWithoutANameAsksAgainOnOtherKeys) {
    clear_the_name();
    headless::key(keys::kPgDn);
    // The warning itself beeps once, and a key that is no answer beeps again and leaves the
    // question open.
    headless::check([] { EXPECT_EQ(headless::beep_count(), 1); });
    headless::type("q");
    headless::check([] { EXPECT_EQ(headless::beep_count(), 2); });
    headless::type("n");  // the record is blanked and left; Jones is next
    headless::check([] { EXPECT_EQ(app.table.current, 1); });
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    // While editing, the blanked record keeps index 0 and Jones stays at 1. Leaving with Esc
    // compacts the table, and Jones becomes record 0.
    EXPECT_EQ(app.table.last, 0);
    EXPECT_EQ(name(0), "Jones, Bo");
}

TEST_F(EditExisting, PgUpOnTheFirstRecordStays) {
    headless::key(kCtrlE);
    headless::key(keys::kPgUp);
    headless::check([] { EXPECT_EQ(app.table.current, 0); });
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.data_changed, 0);
}

TEST_F(EditExisting, DuplicateKeepsTheCopyWithItsCategory) {
    // Replaces the fixture's file with a single record, so the copy lands at index 1.
    write_file("PH.DAT", data_file({"", "Work"}, {record_line("Smith, Al", 1, "555-1111")}));
    headless::key(kCtrlU);
    headless::check([] { EXPECT_EQ(text_at(12, 29, 24), " Duplicate this record? "); });
    headless::type("y");
    headless::check([] { EXPECT_EQ(app.table.current, 1); });
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.last, 1);
    EXPECT_EQ(name(1), "Smith, Al");
    EXPECT_EQ(field(1, kPhone1), "555-1111");
    EXPECT_EQ(app.table.records[1].category, 1);
}

TEST_F(EditExisting, DeleteAsksFirst) {
    headless::key(kCtrlD);
    headless::type("n");
    // After No both records are still there, so the second Ctrl+D asks about the same first
    // record.
    headless::check([] { EXPECT_EQ(app.table.last, 1); });
    headless::key(kCtrlD);
    headless::check([] { EXPECT_EQ(text_at(12, 29, 23), "  DELETE this record?  "); });
    headless::type("y");
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.last, 0);
    EXPECT_EQ(name(0), "Jones, Bo");
    EXPECT_EQ(app.table.data_changed, 1);
}

TEST_F(RecordEditor, FullTableWarnsForTwoSeconds) {
    std::vector<std::string> records = numbered_records(100);
    write_file("PH.DAT", data_file({}, records));
    // With no free memory reported, the table has no room beyond these 100 records.
    headless::reset(kTestStart, 0);
    headless::key(kCtrlA);
    double before = 0;
    // The lambda runs inside run(), so it captures the local by reference. The time is taken
    // before Ctrl+U, and the difference therefore covers the Duplicate warning.
    headless::check([&] { before = headless::now(); });
    headless::key(kCtrlU);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.last, 99);
    EXPECT_EQ(headless::beep_count(), 2);  // Add, then Duplicate
    EXPECT_GE(headless::now() - before, 2.0);
}

TEST_F(RecordEditor, EscWithoutChangesTouchesNothing) {
    // The middle record has a phone number but no name; compaction would remove it and lower last
    // to 1.
    write_file("PH.DAT",
               data_file({}, {record_line("A"), record_line("", 0, "555"), record_line("C")}));
    headless::key(kCtrlE);
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.last, 2);  // no compaction: the nameless record stays
    EXPECT_EQ(app.table.data_changed, 0);
}

}  // namespace
