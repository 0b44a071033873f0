/*
 * Runs the program against scripted keys and checks how failures are reported and what is on disk
 * after a save or an exit. A test writes its files, queues keys and checks, then calls run(),
 * which works through the queue in order. It gives true when the program was left and false when
 * the script ended first. Checks queued between keys look at the screen and the global app state
 * at that moment, or change them to stand for an edit.
 */
#include <filesystem>

#include "core/failure_handler.h"
#include "core/failure_messages.h"
#include "core/text.h"
#include "tests/harness.h"

namespace {

using Exit = ProgramTest;

const std::string kCtrlS = "\x13";
const std::string kCtrlX = "\x18";

TEST_F(Exit, FailureMessages) {
    // 62 has no text of its own and falls back to SYSTEM ERROR with the number, so an unexpected
    // code can still be told.
    const std::pair<int, const char*> cases[] = {
        {7, "INSUFFICIENT MEMORY"},
        {24, "DEVICE NOT READY"},
        {53, "FILE NAME ERROR"},
        {76, "PATH NOT FOUND ERROR"},
        {57, "I/O ERROR"},
        {75, "FILE IS READ ONLY"},
        {61, "DISK FULL"},
        {71, "DRIVE DOOR OPEN or NO DISK"},
        {70, "DISK IS WRITE PROTECTED"},
        {100, "FILE IS A FOLDER"},
        {101, "NOT A FILE"},
        {102, "FILE BELONGS TO THE PHONE BOOK"},
        {62, "SYSTEM ERROR 62"},
    };
    for (auto [code, text] : cases)
        EXPECT_EQ(failure_message(code), text) << code;
}

TEST_F(Exit, UnknownFailureShowsItsCode) {
    // handle_failure() is called here without run(), so the global state is put back to its
    // defaults first.
    app = AppState{};
    // The key has to be queued beforehand, as the box waits for one. Any key but X, here "a" and
    // later "q", gives false: carry on.
    headless::type("a");
    EXPECT_FALSE(handle_failure(62));
    EXPECT_EQ(headless::beep_count(), 1);
    headless::reset(kTestStart, kTestFreeMemory);
    headless::check([] {
        EXPECT_EQ(text_at(12, 17, 47), "SYSTEM ERROR 62...   PRESS ANY KEY to continue.");
        // 15 spaces, the 21 characters of the text and 15 spaces make up the 51 columns read, so
        // the line is centred in the box.
        EXPECT_EQ(text_at(14, 15, 51),
                  std::string(15, ' ') + "Type X to exit to DOS" + std::string(15, ' '));
        // White on red.
        EXPECT_EQ(attr(12, 15), 0x4F);
    });
    headless::type("q");
    EXPECT_FALSE(handle_failure(62));
}

// PH.CFG, read at start-up, turns into something no file can replace.
void block_the_configuration() {
    // Queued as a check so that the folder appears after start-up; it must come before the key
    // that saves.
    headless::check([] { std::filesystem::create_directory("PH.CFG"); });
}

// The two files are saved independently: a failure with PH.CFG must not cost the user the phone
// book. The first category, empty in the file, comes back as "uncategorized", which shows that
// PH.DAT was really rewritten.
TEST_F(Exit, SettingsFailingOnSaveStillSaveThePhoneBookThenReport) {
    write_file("PH.DAT", data_file({"", "Old"}, {record_line("Keep, Me")}));
    block_the_configuration();
    headless::key(kCtrlS);
    headless::check([] {
        EXPECT_NE(row(12).find("FILE IS A FOLDER...   PRESS ANY KEY to continue."),
                  std::string::npos)
            << row(12);
        // The data counts as saved although the settings failed, so leaving later has nothing more
        // to write.
        EXPECT_EQ(app.table.data_changed, 0);
        EXPECT_EQ(read_file("PH.DAT"),
                  data_file({"uncategorized", "Old"}, {record_line("Keep, Me")}));
    });
    headless::key(keys::kEsc);
    EXPECT_FALSE(run());
    // Esc closes the box and the list shows again where it stood.
    EXPECT_EQ(text_at(5, 15, 8), "Keep, Me");
    EXPECT_EQ(text_at(12, 16, 10), "          ");
}

TEST_F(Exit, XInTheErrorBoxLeaves) {
    write_file("PH.DAT", data_file({}, {record_line("Keep, Me")}));
    block_the_configuration();
    headless::key(kCtrlS);
    headless::type("x");
    EXPECT_TRUE(run());
    EXPECT_EQ(read_file("PH.DAT"), data_file({"uncategorized"}, {record_line("Keep, Me")}));
    // The screen is left blank in the plain grey on black, ready for the shell.
    EXPECT_EQ(row(1), std::string(80, ' '));
    EXPECT_EQ(attr(1, 1), 0x07);
    EXPECT_EQ(app.exit_status, 0);
}

TEST_F(Exit, WithoutChangesOnlyTheConfigurationIsWritten) {
    write_file("PH.DAT", data_file({}, {record_line("A"), record_line("B")}));
    std::string before = read_file("PH.DAT");
    // The time is compared as well as the bytes, since a rewrite with equal contents would leave
    // the bytes the same.
    auto stamp = std::filesystem::last_write_time("PH.DAT");
    headless::key(keys::kDown);
    headless::key(kCtrlX);
    EXPECT_TRUE(run());
    EXPECT_EQ(read_file("PH.DAT"), before);
    EXPECT_EQ(std::filesystem::last_write_time("PH.DAT"), stamp);
    // Down moved from the first record to the second, and the first line of PH.CFG keeps that
    // position: 1, counted from 0.
    EXPECT_EQ(read_file("PH.CFG").substr(0, 5), " 1 \r\n");
}

TEST_F(Exit, ChangesAreSavedWithoutAQuestion) {
    write_file("PH.DAT", data_file({"", "Old"}, {record_line("A")}));
    headless::check([] { app.table.data_changed = 1; });
    headless::key(kCtrlX);
    // No key follows Ctrl-X, so a question would use up the script and run() would give false.
    EXPECT_TRUE(run());
    EXPECT_EQ(read_file("PH.DAT"), data_file({"uncategorized", "Old"}, {record_line("A")}));
    EXPECT_TRUE(exists("PH.CFG"));
}

TEST_F(Exit, ReadOnlyModeNeverWritesTheDataFile) {
    std::vector<std::string> records = numbered_records(120);
    write_file("PH.DAT", data_file({}, records));
    std::string before = read_file("PH.DAT");
    // No free memory at all puts the program in read-only mode. Neither Ctrl-S nor a change flag
    // set by hand may then touch PH.DAT, while the settings are still written.
    headless::reset(kTestStart, 0);
    headless::type(" ");
    headless::key(kCtrlS);
    headless::check([] { app.table.data_changed = 1; });
    headless::key(kCtrlX);
    EXPECT_TRUE(run());
    EXPECT_EQ(read_file("PH.DAT"), before);
    EXPECT_TRUE(exists("PH.CFG"));
}

TEST_F(Exit, HangUpSavesChangedData) {
    write_file("PH.DAT", data_file({}, {record_line("A")}));
    headless::check([] {
        set_field(app.table.records[0].fields[kName], "Changed");
        app.table.data_changed = 1;
    });
    // A hang-up leaves no chance to ask, so the change made above has to reach the disk without a
    // key.
    headless::hang_up();
    EXPECT_TRUE(run());
    EXPECT_EQ(read_file("PH.DAT"), data_file({"uncategorized"}, {record_line("Changed")}));
    EXPECT_TRUE(exists("PH.CFG"));
}

TEST_F(Exit, FiveDigitNumbersShowWhole) {
    std::vector<std::string> records = numbered_records(10000);
    write_file("PH.DAT", data_file({}, records));
    // 1 GiB free, so that all 10000 records are loaded.
    headless::reset(kTestStart, 1LL << 30);
    headless::key(keys::kEnd);
    EXPECT_FALSE(run());
    EXPECT_EQ(text_at(14, 41, 8), " 10000  ");
    EXPECT_EQ(text_at(22, 41, 8), ":10000 │");
}

}  // namespace
