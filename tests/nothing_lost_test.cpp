// Every way the user's phone book or settings could be lost: a stop before
// the files were read, files that cannot be read, saves that fail, files the
// user made read-only, folders that take no new file, linked files.
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "core/text.h"
#include "platform/files_internal.h"
#include "tests/failing_allocations.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

// Ctrl with a letter sends the letter's place in the alphabet: E is the fifth, so \x05.
const std::string kCtrlE = "\x05", kCtrlS = "\x13", kCtrlX = "\x18";
// What follows the message in an error box. Both helpers below look for it, one to find a box and
// the other to make sure that none is up.
const char kErrorBoxEnd[] = "...   PRESS ANY KEY to continue.";

// Gives the tests fixed file contents and script steps. A file is compared whole with what
// custom_configuration(), phone_book() or changed_phone_book() returns, so a single changed byte
// counts as a loss. The expect and change helpers only queue steps, which take effect in a later
// run().
class NothingLost : public ProgramTest {
protected:
    // A PH.CFG a user has set up, written by hand: any rewrite changes it.
    static std::string custom_configuration() {
        std::string cfg = " 2 \r\n";
        const char* slots[] = {"y", "N", "8", "3", "60", "2", "1", "", "", "2400", "p", "312", "N"};
        for (const char* s : slots)
            cfg += std::string("#") + s + "\r\n";
        // The list above fills slots 0 to 12; this goes on from 13 so that there are 32 # lines in
        // all. Slot 16 alone gets a text.
        for (int s = 13; s < 32; ++s)
            cfg += s == 16 ? "#Ann Adams\r\n" : "#\r\n";
        // Sixteen category switches, with 1 and 3 on.
        for (int c = 0; c < 16; ++c)
            cfg += c == 1 || c == 3 ? "$1\r\n" : "$0\r\n";
        return cfg + "%0 2 \r\n%1 0 \r\n%9 1 \r\n";
    }
    static std::string phone_book() {
        return data_file({"uncategorized", "Friends"},
                         {record_line("Adams, Ann", 1), record_line("Brown, Bob", 0),
                          record_line("Cole, Cy", 1)});
    }
    // Differs from phone_book() in the first name only, so a match also proves that a save kept
    // the other records and the categories.
    static std::string changed_phone_book() {
        return data_file({"uncategorized", "Friends"},
                         {record_line("Changed, Name", 1), record_line("Brown, Bob", 0),
                          record_line("Cole, Cy", 1)});
    }
    // Changes the first record in memory, as the record editor would.
    static void change_a_record() {
        // Done as a script step because the table is filled during the run; a change made right
        // here would come before loading. The flag goes with the field: it stays 1 while saving
        // fails and is 0 after a good save.
        headless::check([] {
            set_field(app.table.records[0].fields[kName], "Changed, Name");
            app.table.data_changed = 1;
        });
    }
    static void expect_error_box(const std::string& message) {
        // The message is copied into the callback, which runs after this function has returned. On
        // failure the row itself is printed.
        headless::check([message] {
            EXPECT_NE(row(12).find(message + kErrorBoxEnd), std::string::npos) << row(12);
        });
    }
    static void expect_main_screen() {
        // Two signs are needed: the key hints in row 25 and no error box in row 12.
        headless::check([] {
            EXPECT_NE(row(25).find("ALT menu bar"), std::string::npos) << row(25);
            EXPECT_EQ(row(12).find(kErrorBoxEnd), std::string::npos) << row(12);
        });
    }
    static std::vector<std::string> folder_entries(const fs::path& folder = ".") {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // A directory is read in no particular order, so the names are sorted to compare with a
        // fixed list. The full list also shows up any temporary or rescue file left behind.
        std::sort(names.begin(), names.end());
        return names;
    }
    // An unreadable PH.CFG is reported, start-up goes on with the defaults and
    // loads PH.DAT; changed records are saved, PH.CFG is left as it is.
    static void unreadable_configuration_is_kept(const std::string& message) {
        headless::reset(kTestStart, kTestFreeMemory);
        expect_error_box(message);
        headless::key(keys::kEsc);
        headless::check([] {
            EXPECT_EQ(trim_right(app.settings.texts[kLeftMargin]), "10");
            // The default; custom_configuration() would have given 2400, so nothing was taken from
            // the file.
            EXPECT_EQ(app.settings.baud, "1200");
            EXPECT_EQ(app.table.last, 2);
            EXPECT_EQ(app.table.read_only, 0);
            EXPECT_EQ(headless::text(5, 15, 10), "Adams, Ann");
        });
        change_a_record();
        headless::check([] { app.categories.on[2] = 1; });  // a setting that would go to PH.CFG
        headless::key(kCtrlS);
        // The save does not report PH.CFG a second time: it is passed over and the records are
        // still written.
        expect_main_screen();
        headless::key(kCtrlX);
        EXPECT_TRUE(run());
        EXPECT_EQ(app.exit_status, 0);
    }
    // A PH.DAT that cannot be loaded is reported; the run is read-only, so the
    // file is never written over. PH.CFG, which was read, is still written.
    static void unloadable_data_is_kept(const std::string& message) {
        headless::reset(kTestStart, kTestFreeMemory);
        expect_error_box(message);
        headless::key(keys::kEsc);
        headless::check([] {
            // A last index of -1 is an empty table. Saving it would wipe the file, which is what
            // the read-only flag prevents.
            EXPECT_EQ(app.table.read_only, 1);
            EXPECT_EQ(app.table.last, -1);
        });
        headless::key(kCtrlE);  // the editor does nothing in read-only mode
        headless::check([] { EXPECT_NE(row(25).find("ALT menu bar"), std::string::npos); });
        headless::key(kCtrlS);
        // In read-only mode Ctrl+S brings up no error box; it simply writes no records.
        expect_main_screen();
        headless::key(kCtrlX);
        EXPECT_TRUE(run());
        EXPECT_EQ(app.exit_status, 0);
        EXPECT_TRUE(std::filesystem::exists("PH.CFG"));
    }
    void run_unprivileged(const std::function<void()>& body) {
        // Root may read and write whatever the permission bits say, so tests that rely on them run
        // the body as an ordinary user. The result is empty when that cannot be done, otherwise
        // whether the expectations held. GTEST_SKIP leaves only this helper, so callers keep all
        // their checks inside the body.
        std::optional<bool> held = as_unprivileged_user(dir_, body);
        if (!held) GTEST_SKIP() << "cannot drop root's privileges here";
        EXPECT_TRUE(*held) << "expectations failed as an ordinary user (see above)";
    }
};

TEST_F(NothingLost, AStopDuringTheSplashWritesNoFile) {
    for (double when : {0.3, 1.7}) {
        SCOPED_TRACE(when);
        write_file("PH.CFG", custom_configuration());
        write_file("PH.DAT", phone_book());
        // Sets the clock back to zero as well, so that the second pass can hang up at 1.7 on its
        // own count.
        headless::reset(kTestStart, kTestFreeMemory);
        headless::hang_up_at(when);
        EXPECT_TRUE(run());
        // The program ends at the moment of the hang-up and does not wait for the splash to
        // finish.
        EXPECT_DOUBLE_EQ(headless::now(), when);
        EXPECT_EQ(read_file("PH.CFG"), custom_configuration());
        EXPECT_EQ(read_file("PH.DAT"), phone_book());
        EXPECT_EQ(folder_entries(), (std::vector<std::string>{"PH.CFG", "PH.DAT"}));
    }
}

// Memory that runs out while start-up reads the files leaves a phone book
// that was not loaded whole: it is shown read-only and never saved.
TEST_F(NothingLost, RunningOutOfMemoryAtStartUpNeverWritesThePhoneBook) {
    // Both files are read a chunk at a time or whole: allocations of this
    // size are the reading buffers.
    constexpr size_t kReadingBuffer = 60'000;
    // In the first case PH.CFG is small, and PH.DAT is what needs the large buffer. In the second,
    // blanks pad PH.CFG beyond 60,000 bytes, so reading the configuration already fails.
    const struct {
        const char* step;
        std::string configuration;
    } cases[] = {
        {"loading PH.DAT", custom_configuration()},
        {"reading PH.CFG", custom_configuration() + std::string(kReadingBuffer, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        write_file("PH.CFG", c.configuration);
        write_file("PH.DAT", phone_book());
        headless::reset(kTestStart, kTestFreeMemory);
        expect_error_box("INSUFFICIENT MEMORY");
        headless::key(keys::kEsc);
        headless::check([] { EXPECT_EQ(app.table.read_only, 1); });
        // The flag now says there is something to save, so it is the read-only state that has to
        // hold back both Ctrl+S and the exit.
        change_a_record();
        headless::key(kCtrlS);
        expect_main_screen();
        headless::key(kCtrlX);
        {
            // The block limits the failures to the run; the comparison below it needs large
            // buffers of its own.
            FailingAllocations out_of_memory(kReadingBuffer);
            EXPECT_TRUE(run());
        }
        EXPECT_EQ(read_file("PH.DAT"), phone_book());
    }
}

TEST_F(NothingLost, AFolderNamedLikeTheConfigurationIsReportedAndKept) {
    fs::create_directory("PH.CFG");
    write_file("PH.DAT", phone_book());
    unreadable_configuration_is_kept("FILE IS A FOLDER");
    EXPECT_TRUE(fs::is_directory("PH.CFG"));
    EXPECT_EQ(read_file("PH.DAT"), changed_phone_book());
}

TEST_F(NothingLost, AnUnreadableConfigurationIsReportedAndKept) {
    run_unprivileged([] {
        write_file("PH.CFG", custom_configuration());
        write_file("PH.DAT", phone_book());
        fs::permissions("PH.CFG", fs::perms::none);
        unreadable_configuration_is_kept("FILE IS READ ONLY");
        // The test itself has to read the file now. Read permission is enough, and no write
        // permission is given.
        fs::permissions("PH.CFG", fs::perms::owner_read);
        EXPECT_EQ(read_file("PH.CFG"), custom_configuration());
        EXPECT_EQ(read_file("PH.DAT"), changed_phone_book());
    });
}

TEST_F(NothingLost, AFolderNamedLikeTheDataFileIsReportedAndNeverWritten) {
    fs::create_directory("PH.DAT");
    write_file("PH.DAT/inside", "x");
    unloadable_data_is_kept("FILE IS A FOLDER");
    EXPECT_EQ(folder_entries("PH.DAT"), std::vector<std::string>{"inside"});
}

TEST_F(NothingLost, AnUnreadableDataFileIsReportedAndNeverWritten) {
    run_unprivileged([] {
        write_file("PH.DAT", phone_book());
        fs::permissions("PH.DAT", fs::perms::none);
        unloadable_data_is_kept("FILE IS READ ONLY");
        // As above, the file is opened for reading again just for the comparison.
        fs::permissions("PH.DAT", fs::perms::owner_read);
        EXPECT_EQ(read_file("PH.DAT"), phone_book());
    });
}

TEST_F(NothingLost, AReadOnlyFileStaysReadOnly) {
    write_file("PH.DAT", phone_book());
    // The test keeps its user, even when that is root, whom these bits would not stop from
    // writing. The program has to respect them by itself.
    fs::permissions("PH.DAT", fs::perms::owner_read | fs::perms::group_read);
    change_a_record();
    headless::key(kCtrlS);
    expect_error_box("FILE IS READ ONLY");
    // The change still counts as unsaved, so a later save or the exit will try again.
    headless::check([] { EXPECT_EQ(app.table.data_changed, 1); });
    EXPECT_FALSE(run());
    EXPECT_EQ(read_file("PH.DAT"), phone_book());
    // The save must not make the file writable to get its way, nor drop the group's permission.
    EXPECT_EQ(fs::status("PH.DAT").permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"PH.CFG", "PH.DAT"}));
}

TEST_F(NothingLost, AReadOnlyConfigurationStillLetsThePhoneBookBeSaved) {
    write_file("PH.DAT", phone_book());
    write_file("PH.CFG", custom_configuration());
    fs::permissions("PH.CFG", fs::perms::owner_read);
    change_a_record();
    headless::key(kCtrlS);
    expect_error_box("FILE IS READ ONLY");
    headless::check([] {
        // Checked with the error box still up: the failure of PH.CFG comes when the records are
        // already on disk and marked as saved.
        EXPECT_EQ(app.table.data_changed, 0);
        EXPECT_EQ(read_file("PH.DAT"), changed_phone_book());
    });
    headless::key(keys::kEsc);
    expect_main_screen();
    EXPECT_FALSE(run());
    EXPECT_EQ(read_file("PH.CFG"), custom_configuration());
}

TEST_F(NothingLost, SettingsFailingAtExitAreReportedAfterThePhoneBookIsSaved) {
    write_file("PH.DAT", phone_book());
    change_a_record();
    // The folder appears during the run. Start-up finds no PH.CFG and reports nothing, so the
    // first trouble with it is the write at exit.
    headless::check([] { fs::create_directory("PH.CFG"); });
    headless::key(kCtrlX);
    expect_error_box("FILE IS A FOLDER");
    // The phone book is written before the box asks for a key, so no answer can lose it.
    headless::check([] { EXPECT_EQ(read_file("PH.DAT"), changed_phone_book()); });
    headless::type("x");
    EXPECT_TRUE(run());
    EXPECT_EQ(app.exit_status, 0);
    EXPECT_EQ(row(1), std::string(80, ' '));
}

TEST_F(NothingLost, AFailedSaveAtExitAsks) {
    struct Case {
        std::string answer;
        bool leaves;
    };
    // At this box x leaves without saving, while q and Esc go back to the main screen with the
    // change still in memory.
    for (const auto& [answer, leaves] :
         {Case{"x", true}, Case{"q", false}, Case{keys::kEsc, false}}) {
        SCOPED_TRACE(answer);
        write_file("PH.DAT", phone_book());
        fs::permissions("PH.DAT", fs::perms::owner_read);
        headless::reset(kTestStart, kTestFreeMemory);
        change_a_record();
        headless::key(kCtrlX);
        expect_error_box("FILE IS READ ONLY");
        headless::key(answer);
        if (!leaves) {
            expect_main_screen();
            // Both callbacks run in run(), after this block has ended, so they share ownership of
            // the text instead of referring to a local variable.
            auto clock = std::make_shared<std::string>();
            headless::check([clock] {
                EXPECT_EQ(headless::text(5, 15, 13), "Changed, Name");
                EXPECT_EQ(app.table.data_changed, 1);
                *clock = headless::text(18, 8, 10);
            });
            // One second is enough for the displayed time to change, which proves that the main
            // screen is running again and not just drawn.
            headless::pause(1);
            headless::check([clock] {
                EXPECT_NE(headless::text(18, 8, 10), *clock) << "the clock stopped";
                // Now the file can be written, so the second Ctrl+X saves and leaves without
                // another box.
                fs::permissions("PH.DAT", fs::perms::owner_read | fs::perms::owner_write);
            });
            headless::key(kCtrlX);
        }
        EXPECT_TRUE(run());
        EXPECT_EQ(app.exit_status, 0);
        // Leaving with x gives up the change and the old file stays; going back and saving later
        // writes it.
        EXPECT_EQ(read_file("PH.DAT"), leaves ? phone_book() : changed_phone_book());
        // The rescue file is for runs with nobody to answer; here the user decided.
        EXPECT_FALSE(exists("PH.DAT.save"));
        // The next pass writes PH.DAT afresh and needs the permission to do so.
        fs::permissions("PH.DAT", fs::perms::owner_all);
    }
}

TEST_F(NothingLost, WithNobodyToAskTheRecordsGoToARescueFile) {
    struct Case {
        const char* name;
        void (*script)();
    };
    const Case cases[] = {
        {"hang-up on the main screen", [] { headless::hang_up(); }},
        {"hang-up with the exit-time error box up",
         [] {
             // Ctrl+X fails to save and opens its box; the hang-up then arrives while the box
             // waits for a key.
             headless::key(kCtrlX);
             headless::hang_up();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the rescue file of the pass before, so each case has to write its own.
        fs::remove("PH.DAT.save");
        write_file("PH.DAT", phone_book());
        fs::permissions("PH.DAT", fs::perms::owner_read);
        headless::reset(kTestStart, kTestFreeMemory);
        change_a_record();
        c.script();
        EXPECT_TRUE(run());
        // Status 1 tells the caller that the records did not reach PH.DAT, even though the rescue
        // file holds them.
        EXPECT_EQ(app.exit_status, 1);
        EXPECT_EQ(read_file("PH.DAT"), phone_book());
        EXPECT_EQ(read_file("PH.DAT.save"), changed_phone_book());
        fs::permissions("PH.DAT", fs::perms::owner_all);
    }
}

TEST_F(NothingLost, AnUnwritableFolderIsWriteProtectedAndTheRescueGoesHome) {
    fs::path home = dir_ / "home";
    fs::path work = dir_ / "work";
    run_unprivileged([home, work] {
        // Made inside the body so that both folders belong to the ordinary user, who may then
        // change their permissions.
        fs::create_directory(home);
        fs::create_directory(work);
        fs::current_path(work);
        write_file("PH.DAT", phone_book());
        // Files in the folder can be reached and read, but none can be created. PH.DAT keeps its
        // own permissions, so the refusal comes from the folder.
        fs::permissions(work, fs::perms::owner_read | fs::perms::owner_exec);
        ::setenv("HOME", home.c_str(), 1);
        headless::reset(kTestStart, kTestFreeMemory);
        change_a_record();
        headless::key(kCtrlS);
        expect_error_box("DISK IS WRITE PROTECTED");
        headless::key(keys::kEsc);
        headless::hang_up();
        EXPECT_TRUE(run());
        EXPECT_EQ(app.exit_status, 1);
        EXPECT_EQ(read_file("PH.DAT"), phone_book());
        // The rescue file cannot go beside PH.DAT either, so it lands in the folder that HOME
        // names.
        EXPECT_EQ(read_file((home / "PH.DAT.save").string()), changed_phone_book());
        // With write permission back, the folder and its contents can be deleted after the test.
        fs::permissions(work, fs::perms::owner_all);
    });
}

TEST_F(NothingLost, ALinkedDataFileIsSavedThroughTheLink) {
    fs::create_directory("synced");
    write_file("synced/PH.DAT", phone_book());
    fs::permissions("synced/PH.DAT", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("synced/PH.DAT", "PH.DAT");
    change_a_record();
    headless::key(kCtrlS);
    expect_main_screen();
    EXPECT_FALSE(run());
    // Putting a new file in place of the name PH.DAT would turn the link into a plain file and
    // leave the linked one old. The save has to follow the link and write there.
    EXPECT_TRUE(fs::is_symlink("PH.DAT"));
    EXPECT_EQ(fs::read_symlink("PH.DAT"), "synced/PH.DAT");
    EXPECT_EQ(read_file("synced/PH.DAT"), changed_phone_book());
    EXPECT_EQ(fs::status("synced/PH.DAT").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // Neither folder keeps a temporary file, not even the one the link leads to.
    EXPECT_EQ(folder_entries("synced"), std::vector<std::string>{"PH.DAT"});
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"PH.CFG", "PH.DAT", "synced"}));
}

TEST_F(NothingLost, AnEmptyTableIsAtPositionZeroInTheConfiguration) {
    headless::key(kCtrlX);
    EXPECT_TRUE(run());
    // With no records the current position is -1 in memory, but the file gets 0. The line is five
    // bytes long, line end included.
    EXPECT_EQ(read_file("PH.CFG").substr(0, 5), " 0 \r\n");
}

// The progress boxes are sent to the terminal before their work starts.
TEST_F(NothingLost, ProgressBoxesAreSeenBeforeTheWork) {
    // The names are out of order, so the sort has something to move and the first name tells
    // whether it has begun.
    write_file("PH.DAT", data_file({}, {record_line("Cole, Cy"), record_line("Adams, Ann"),
                                        record_line("Brown, Bob")}));
    std::string before = read_file("PH.DAT");
    std::vector<std::string> seen;
    // Called whenever the screen is sent to the terminal. It notes how far the work has got at
    // that moment, not at the end of the run.
    headless::on_present([&] {
        std::string line = row(12);
        // A function rather than a value, so the first record is read only when the sorting box is
        // up; during loading the table is still empty.
        auto first_name = [] { return trim_right(field_text(app.table.records[0].fields[kName])); };
        if (line.find(" Loading data... ") != std::string::npos)
            seen.push_back("loading, last " + std::to_string(app.table.last));
        if (line.find(" Sorting Records... ") != std::string::npos)
            seen.push_back("sorting, first " + first_name());
        if (line.find(" Saving Data... ") != std::string::npos)
            seen.push_back(std::string("saving, ") +
                           (read_file("PH.DAT") == before ? "old file" : "new file"));
    });
    // Alt, e and s open the sort dialog from the Edit menu, and Enter starts the sort.
    headless::alt_tap();
    headless::type("es");
    headless::key(keys::kEnter);
    headless::key(kCtrlS);
    EXPECT_FALSE(run());
    // Loading has no records yet, sorting still has the old first name, and saving still finds the
    // old file. An equal list also means that each box was sent just once.
    EXPECT_EQ(seen, (std::vector<std::string>{"loading, last -1", "sorting, first Cole, Cy",
                                              "saving, old file"}));
    EXPECT_EQ(trim_right(field_text(app.table.records[0].fields[kName])), "Adams, Ann");
}

}  // namespace

// The user id is the third field of a line and the home folder the sixth. The id must match as a
// whole: 10 finds nothing although 100 is there. User 7's line ends too early and user 8's home
// field is empty, so both give an empty result. The last line counts without a line end or a
// shell.
TEST(HomeInAccounts, FindsTheLineOfTheUserId) {
    const std::string_view accounts =
        "root:x:0:0:root:/root:/bin/bash\n"
        "short:x:7\n"
        "nohome:x:8:8:::/bin/sh\n"
        "ann:x:100:100:Ann,,,:/home/ann:/bin/bash\n"
        "bob:x:1000:1000::/home/bob";
    const struct {
        unsigned uid;
        std::string_view home;
    } cases[] = {{0, "/root"}, {100, "/home/ann"}, {1000, "/home/bob"}, {10, ""}, {7, ""}, {8, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::home_in_accounts(accounts, c.uid), c.home) << "uid " << c.uid;
    }
    EXPECT_EQ(platform::home_in_accounts("", 0), "");
}
