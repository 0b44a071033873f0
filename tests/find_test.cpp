/*
 * The whole program runs on a phone book of five records, and Ctrl+F or F7 is played to it from
 * the key queue. A search starts behind the current record, wraps at the end and comes to the
 * current record last, ignoring case. The tests follow app.table.current, app.match and
 * app.search_text from one hit to the next, with checks queued between the keys.
 */
#include "core/text.h"
#include "tests/harness.h"

namespace {

const std::string kCtrlF = "\x06";

class Find : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::string sep(1, '\x14');
        // Record 3 has "needle" only in Notes4, which is not searched.
        std::string notes4_only = "$" + sep + "Dee, Dan" + std::string(13, '\x14') + "needle" +
                                  sep + "0" + std::string(8, '\x14') + "\r\n";
        // "smith" is in records 1, 2 and 4, counted from 0, each time in other letters or another
        // place. The last name is 1 + 26 + 5 = 32 characters, so its match ends with the field.
        write_file("PH.DAT",
                   data_file({}, {record_line("Adams, Ann", 0, "555-0101"),
                                  record_line("SMITH, Joe"), record_line("Baker, Smith"),
                                  notes4_only, record_line("x" + std::string(26, '.') + "smith")}));
    }
    static void find(const std::string& text) {
        headless::key(kCtrlF);
        headless::type(text);
        headless::key(keys::kEnter);
    }
    // The check is queued and tests the record reached at that point; p is copied because the call
    // has returned by then.
    static void expect_current(int p) {
        headless::check([p] { EXPECT_EQ(app.table.current, p); });
    }
};

TEST_F(Find, WrapsAroundAndRepeats) {
    find("smith");
    expect_current(1);
    headless::check([] {
        // The search text takes on the spelling of the match: "SMITH" from this record, "Smith"
        // from the next.
        EXPECT_EQ(app.search_text, "SMITH");
        EXPECT_EQ(attr(5, 15), 0x1F);  // the match highlighted over the Name
        EXPECT_EQ(attr(5, 20), 0x71);
    });
    headless::key(keys::function_key(7));
    expect_current(2);
    headless::check([] {
        EXPECT_EQ(app.search_text, "Smith");
        EXPECT_EQ(app.match.field, 0);
        // The Name starts in column 15 and the match 7 characters into "Baker, Smith", hence
        // column 22.
        EXPECT_EQ(text_at(5, 22, 5), "Smith");
        EXPECT_EQ(attr(5, 22), 0x1F);
    });
    headless::key(keys::function_key(7));
    expect_current(4);  // the text at the very end of a 32-character field
    headless::key(keys::function_key(7));
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.current, 1);  // wrapped past the end
}

TEST_F(Find, ALetterCodePage437LacksIsLookedForInItsPlainForm) {
    headless::key(kCtrlF);
    // Sent as raw UTF-8 so that the letter passes through the terminal's decoding, where it
    // becomes a plain I.
    headless::terminal_bytes("SM\xC4\xAATH\r");  // Ī, which code page 437 lacks
    expect_current(1);
    EXPECT_FALSE(run());
    EXPECT_EQ(upper(app.search_text), "SMITH");
}

TEST_F(Find, CurrentRecordIsSearchedLastAndNotes4Never) {
    // Only record 0, the current one, has this number, so it is found after the other four have
    // been passed.
    find("0101");
    expect_current(0);
    headless::check([] { EXPECT_EQ(app.match.field, kPhone1); });
    find("needle");
    headless::check([] { EXPECT_EQ(text_at(12, 30, 22), "COULD NOT FIND: NEEDLE"); });
    headless::type("q");
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.current, 0);
}

TEST_F(Find, RepeatBeforeAnyFindAsks) {
    // F7 has no text to repeat yet and opens the same prompt as Ctrl+F.
    headless::key(keys::function_key(7));
    headless::check([] { EXPECT_EQ(text_at(12, 28, 5), "Find:"); });
    headless::type("joe");
    headless::key(keys::kEnter);
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.current, 1);
}

TEST_F(Find, BlankTextDoesNothing) {
    find("");
    EXPECT_FALSE(run());
    EXPECT_EQ(app.table.current, 0);
    EXPECT_EQ(headless::now(), 2.0);  // no search pause
}

}  // namespace
