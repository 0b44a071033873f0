#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "cards/contact_import.h"
#include "convert/command_line_convert.h"
#include "tests/harness.h"

namespace {

class FolderLock : public ProgramTest {
protected:
    void a_linked_file_is_locked_where_it_lies(const std::string& linked_file);
};

TEST_F(FolderLock, ASecondTelbinderOnTheFolderSaysWhoHasItAndTouchesNothing) {
    write_file("PH.DAT", data_file({}, {record_line("Doe, Jane")}));
    // The folder itself is opened, since the lock lies on it and not on a file in it.
    int held = ::open(".", O_RDONLY | O_DIRECTORY);
    // LOCK_NB makes a lock that is already taken an error at once, where the test would otherwise
    // hang.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // A start-up that has the folder removes files with such names, so this one survives only if
    // the lock is tried before the clearing.
    write_file("PH.DAT.tmp-a1b2c3", "a save in progress");
    testing::internal::CaptureStderr();
    int status = run_telbinder();
    std::string said = testing::internal::GetCapturedStderr();
    ::close(held);
    EXPECT_EQ(status, 1);
    // The process named is the test's own, because it holds the lock.
    EXPECT_NE(said.find("in use by another Telbinder (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << said;
    EXPECT_FALSE(exists("PH.CFG"));
    EXPECT_TRUE(exists("PH.DAT.tmp-a1b2c3"));  // the other one's save, not ours to remove
}

TEST_F(FolderLock, TheLockIsFreeAgainOnceTheProgramHasEnded) {
    headless::key("\x18");  // Ctrl+X
    EXPECT_TRUE(run());
    // A new descriptor has no share in the program's lock, so locking it succeeds only if that one
    // is gone.
    int fd = ::open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST_F(FolderLock, StartUpRemovesTheTemporaryFilesOfAKilledSave) {
    const char* ours[] = {"PH.DAT.tmp-Xy12Z9", "PH.CFG.tmp-000000", "CARDX.LBL.tmp-abcdef",
                          "PH.SYN.tmp-a1B2c3", "BOOK.DBF.tmp-q1w2e3"};
    const char* others[] = {"notes.tmp-abcdef", "PH.DAT.tmp-toolong1", "PH.DAT.bak",
                            ".DBF.tmp-abcdef"};
    for (const char* name : ours)
        write_file(name, "x");
    for (const char* name : others)
        write_file(name, "x");
    EXPECT_FALSE(run());
    for (const char* name : ours)
        EXPECT_FALSE(exists(name)) << name;
    for (const char* name : others)
        EXPECT_TRUE(exists(name)) << name;
}

}  // namespace

namespace {

// The import does not block until the lock is free: it returns kConversionRefused while the lock
// is still held.
TEST_F(FolderLock, AnImportWaitsForTheRunningTelbinder) {
    const std::string book = data_file({}, {record_line("Doe, Jane")});
    write_file("PH.DAT", book);
    // A complete card, so that the lock and not the input is the reason nothing is added.
    write_file("new.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\r\nEND:VCARD\r\n");
    int held = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::istringstream in;
    std::ostringstream out, err;
    int status = run_conversion({ConversionKind::kImport, {"new.vcf"}}, in, out, err);
    ::close(held);
    EXPECT_EQ(status, kConversionRefused);
    EXPECT_NE(err.str().find("in use by another Telbinder"), std::string::npos) << err.str();
    EXPECT_EQ(read_file("PH.DAT"), book);
}

}  // namespace

namespace {

// Folder "linked"'s PH.DAT, or its PH.SYN, is a link to the one of folder
// "held", which a running Telbinder has: neither the program, an import nor
// a sync may start in "linked", whichever of them comes, and the held file
// stays as it is.
TEST_F(FolderLock, APhoneBookReachedThroughALinkIsLockedWhereItLies) {
    for (const std::string linked_file : {"PH.DAT", "PH.SYN"}) {
        SCOPED_TRACE(linked_file);
        std::filesystem::remove_all("held");
        std::filesystem::remove_all("linked");
        a_linked_file_is_locked_where_it_lies(linked_file);
    }
}

void FolderLock::a_linked_file_is_locked_where_it_lies(const std::string& linked_file) {
    const std::string book = data_file({}, {record_line("Doe, Jane")});
    const std::string state = "TELBINDER SYNC 1\r\nFOLDER /nowhere\r\n";
    std::filesystem::create_directory("held");
    std::filesystem::create_directory("linked");
    std::filesystem::create_directory("linked/cards");
    write_file("held/PH.DAT", book);
    write_file("held/PH.SYN", state);
    std::filesystem::create_symlink("../held/" + linked_file, "linked/" + linked_file);
    write_file("linked/new.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roe;Rick;;;\r\nEND:VCARD\r\n");
    int held = ::open("held", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::filesystem::current_path("linked");
    auto converted = [](const ConversionRequest& request, std::string& said) {
        std::istringstream in;
        std::ostringstream out, err;
        int status = run_conversion(request, in, out, err);
        said = err.str();
        return status == kConversionRefused ? 1 : status;
    };
    const struct {
        const char* who;
        std::function<int(std::string&)> start;
    } cases[] = {
        {"the program",
         [](std::string& said) {
             testing::internal::CaptureStderr();
             int status = run_telbinder();
             said = testing::internal::GetCapturedStderr();
             return status;
         }},
        {"an import",
         [&](std::string& said) {
             return converted({ConversionKind::kImport, {"new.vcf"}}, said);
         }},
        {"a sync",
         [&](std::string& said) {
             return converted({ConversionKind::kSync, {"cards"}}, said);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        std::string said;
        EXPECT_EQ(c.start(said), 1);
        EXPECT_NE(said.find("in use by another Telbinder"), std::string::npos) << said;
        EXPECT_EQ(read_file("../held/PH.DAT"), book);
        EXPECT_EQ(read_file("../held/PH.SYN"), state);
        EXPECT_FALSE(exists("PH.CFG"));
        EXPECT_TRUE(std::filesystem::is_empty("cards"));
    }
    ::close(held);
    // Once it is free, the linked folder's own run takes both locks.
    headless::reset(kTestStart, kTestFreeMemory);
    headless::key("\x18");  // Ctrl+X
    EXPECT_TRUE(run());
    EXPECT_EQ(app.exit_status, 0);
    std::filesystem::current_path("..");
}

}  // namespace
