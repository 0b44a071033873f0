// Where an export may write: the phone book's own files (the sync's state
// among them) never, a device or a FIFO directly, a folder or a socket not
// at all, a file by replacing it with its owner and mode kept, and through a
// link only where the kernel would follow it.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "cards/contact_import.h"
#include "convert/command_line_convert.h"
#include "convert/export_command.h"
#include "tests/failing_allocations.h"
#include "tests/harness.h"

namespace {

namespace fs = std::filesystem;

// The user nobody, who owns the planted links and files.
constexpr uid_t kNobody = 65534;

class ExportTargets : public InDirectory {
protected:
    void SetUp() override {
        InDirectory::SetUp();
        write_file("PH.DAT", book_);
        write_file("PH.CFG", "settings");
        write_file("CARDX.LBL", "labels");
        write_file("PH.SYN", sync_state_);
    }
    // The CSV export to `target`: its status, with the report in `said`.
    static int export_csv(const std::string& target, std::string& said) {
        std::ostringstream out, err;
        int status = export_phone_book(ExportFormat::kCsv, target, out, err);
        said = err.str();
        return status;
    }
    void expect_own_files_kept() const {
        EXPECT_EQ(read_file("PH.DAT"), book_);
        EXPECT_EQ(read_file("PH.CFG"), "settings");
        EXPECT_EQ(read_file("CARDX.LBL"), "labels");
        EXPECT_EQ(read_file("PH.SYN"), sync_state_);
    }
    static bool is_root() { return ::geteuid() == 0; }

    const std::string book_ = data_file({}, {record_line("Doe, Jane", 0, "555-1234")});
    const std::string sync_state_ = "TELBINDER SYNC 1\r\nFOLDER /home/me/contacts\r\n";
};

// One target that must be refused, with the reason expected in the report.
struct RefusedCase {
    const char* what;
    // Null when the target is there already.
    std::function<void()> plant;  // makes `target`
    std::string target;
    std::string message;
};

// The cases run in order in one folder and what they plant stays, so a later case sees the links
// and folders of the earlier ones. After each refusal expect_kept looks for damage.
void refused_cases_hold(const std::vector<RefusedCase>& cases,
                        const std::function<int(const std::string&, std::string&)>& export_to,
                        const std::function<void()>& expect_kept) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.plant) c.plant();
        std::string said;
        EXPECT_EQ(export_to(c.target, said), kConversionRefused);
        // The target is reported as the user spelled it, for instance "cannot write sub/../PH.DAT:
        // ...", not as the resolved path.
        EXPECT_NE(said.find("cannot write " + c.target + ": " + c.message), std::string::npos)
            << said;
        expect_kept();
    }
}

TEST_F(ExportTargets, ThePhoneBooksOwnFilesAreNeverWrittenOver) {
    fs::create_directory("sub");
    std::vector<RefusedCase> cases = {
        {"the phone book", nullptr, "PH.DAT", "FILE BELONGS TO THE PHONE BOOK"},
        {"the settings", nullptr, "PH.CFG", "FILE BELONGS TO THE PHONE BOOK"},
        {"the label layouts", nullptr, "CARDX.LBL", "FILE BELONGS TO THE PHONE BOOK"},
        {"the sync's state", nullptr, "PH.SYN", "FILE BELONGS TO THE PHONE BOOK"},
        {"a link to the sync's state", [] { fs::create_symlink("PH.SYN", "state.vcf"); },
         "state.vcf", "FILE BELONGS TO THE PHONE BOOK"},
        {"another way there", nullptr, "sub/../PH.DAT", "FILE BELONGS TO THE PHONE BOOK"},
        {"a deleted card's place",
         [] {
             fs::create_directories("PH.DEL/2027-01-04-10.00.00");
             write_file("PH.DEL/2027-01-04-10.00.00/a.vcf", "BEGIN:VCARD\r\nEND:VCARD\r\n");
         },
         "PH.DEL/2027-01-04-10.00.00/a.vcf", "FILE BELONGS TO THE PHONE BOOK"},
        {"the deleted cards' folder by another way", nullptr, "sub/../PH.DEL/new.csv",
         "FILE BELONGS TO THE PHONE BOOK"},
        {"a link", [] { fs::create_symlink("PH.DAT", "book.csv"); }, "book.csv",
         "FILE BELONGS TO THE PHONE BOOK"},
        {"a hard link", [] { fs::create_hard_link("PH.CFG", "sub/hard.csv"); }, "sub/hard.csv",
         "FILE BELONGS TO THE PHONE BOOK"},
        {"a folder", [] { fs::create_directory("out.csv"); }, "out.csv", "FILE IS A FOLDER"},
        {"a socket",
         [] {
             int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un where{};
             where.sun_family = AF_UNIX;
             std::strcpy(where.sun_path, "socket.csv");
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
             ::close(fd);
         },
         "socket.csv", "NOT A FILE"},
        {"a FIFO nobody reads", [] { ASSERT_EQ(::mkfifo("fifo.csv", 0600), 0); }, "fifo.csv",
         "DEVICE NOT READY"},
    };
    refused_cases_hold(cases, export_csv, [this] {
        expect_own_files_kept();
        EXPECT_TRUE(fs::is_directory("out.csv") || !fs::exists("out.csv"));
        EXPECT_FALSE(fs::exists("PH.DEL/new.csv"));
        if (fs::exists("PH.DEL")) {
            EXPECT_EQ(read_file("PH.DEL/2027-01-04-10.00.00/a.vcf"),
                      "BEGIN:VCARD\r\nEND:VCARD\r\n");
        }
    });
    EXPECT_TRUE(fs::is_symlink("book.csv"));
    EXPECT_TRUE(fs::is_socket("socket.csv"));
    EXPECT_TRUE(fs::is_fifo("fifo.csv"));
    // Each format of the command line refuses them alike.
    for (ConversionKind kind : {ConversionKind::kExportVcard, ConversionKind::kExportCsv}) {
        for (const std::string own : {"PH.SYN", "PH.DAT"}) {
            SCOPED_TRACE(own);
            std::istringstream in;
            std::ostringstream out, err;
            EXPECT_EQ(run_conversion({kind, {own}}, in, out, err), kConversionRefused);
            EXPECT_EQ(err.str(),
                      "telbinder: cannot write " + own + ": FILE BELONGS TO THE PHONE BOOK\n");
            expect_own_files_kept();
        }
    }
}

TEST_F(ExportTargets, AFifoWithAReaderGetsTheExportAndStaysAFifo) {
    ASSERT_EQ(::mkfifo("fifo.csv", 0600), 0);
    std::string received;
    // The reader opens first, for without one the export is refused. O_NONBLOCK keeps this open
    // from waiting for a writer, which would never come, as the export runs later on the same
    // thread.
    int reader = ::open("fifo.csv", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string said;
    // Nothing is read until the export has returned, so its text must fit in the pipe's buffer.
    // One record does.
    EXPECT_EQ(export_csv("fifo.csv", said), kConversionExact) << said;
    char piece[4096];
    // Once the writer has closed its end, read() hands out what is left and then gives 0, which
    // ends the loop.
    for (ssize_t n; (n = ::read(reader, piece, sizeof piece)) > 0;)
        received.append(piece, static_cast<size_t>(n));
    ::close(reader);
    EXPECT_NE(received.find("Doe"), std::string::npos) << received;
    EXPECT_TRUE(fs::is_fifo("fifo.csv"));
}

TEST_F(ExportTargets, DevicesAreWrittenAndNeverReplaced) {
    if (!is_root()) GTEST_SKIP() << "making device nodes takes root";
    // Copies of /dev/null and /dev/full, reached by name and through a link.
    ASSERT_EQ(::mknod("null", S_IFCHR | 0666, ::makedev(1, 3)), 0);
    ASSERT_EQ(::mknod("full", S_IFCHR | 0666, ::makedev(1, 7)), 0);
    fs::create_symlink("full", "full-link.csv");
    const struct {
        std::string target;
        int status;
        const char* said;
    } cases[] = {
        {"null", kConversionExact, ""},
        {"full", kConversionRefused, "cannot write full: DISK FULL"},
        {"full-link.csv", kConversionRefused, "cannot write full-link.csv: DISK FULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::string said;
        EXPECT_EQ(export_csv(c.target, said), c.status);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_TRUE(fs::is_character_file("null"));
        EXPECT_TRUE(fs::is_character_file("full"));
        EXPECT_TRUE(fs::is_symlink("full-link.csv"));
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("."))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CARDX.LBL", "PH.CFG", "PH.DAT", "PH.SYN", "full",
                                               "full-link.csv", "null"}));
}

// A link is followed as the kernel's protected_symlinks rule would: not in a
// sticky folder anyone may write to, unless the link is the user's or the
// folder owner's.
TEST_F(ExportTargets, LinksInASharedStickyFolderAreFollowedOnlyWhenTrusted) {
    if (!is_root()) GTEST_SKIP() << "planting another user's link takes root";
    // The export runs as root, user 0. In the first case the link belongs to nobody, who is
    // neither the user nor the folder's owner, so it is refused. Each other case changes one
    // thing: the link's owner, the folder's owner or the sticky bit.
    const struct {
        const char* what;
        fs::perms folder_mode;
        uid_t folder_owner, link_owner;
        bool followed;
    } cases[] = {
        {"another user's link in a shared sticky folder", fs::perms::all | fs::perms::sticky_bit, 0,
         kNobody, false},
        {"the user's own link there", fs::perms::all | fs::perms::sticky_bit, 0, 0, true},
        {"the folder owner's link there", fs::perms::all | fs::perms::sticky_bit, kNobody, kNobody,
         true},
        {"another user's link in a shared folder without the sticky bit", fs::perms::all, 0,
         kNobody, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts over, since the folder's owner and mode and the link differ from case to case.
        fs::remove_all("shared");
        fs::create_directory("shared");
        // Set separately because the umask would take bits away from a folder as it is created.
        fs::permissions("shared", c.folder_mode);
        ASSERT_EQ(::chown("shared", c.folder_owner, 0), 0);
        // Written again each time, as a followed link has put the export in it.
        write_file("secret", "root's own");
        fs::permissions("secret", fs::perms::owner_read | fs::perms::owner_write);
        // A link's target is resolved from the folder the link is in, so this names the file
        // beside shared, not one inside it.
        fs::create_symlink("../secret", "shared/book.csv");
        // lchown() changes the link itself; chown() would follow it and give the secret file away
        // instead.
        ASSERT_EQ(::lchown("shared/book.csv", c.link_owner, 0), 0);
        std::string said;
        int status = export_csv("shared/book.csv", said);
        if (c.followed) {
            EXPECT_EQ(status, kConversionExact) << said;
            EXPECT_NE(read_file("secret").find("Doe"), std::string::npos);
        } else {
            EXPECT_EQ(status, kConversionRefused);
            EXPECT_NE(said.find("cannot write shared/book.csv: FILE IS READ ONLY"),
                      std::string::npos)
                << said;
            // Root could have written the file, so its old text shows that the refusal came from
            // the rule on links and not from the file's mode.
            EXPECT_EQ(read_file("secret"), "root's own");
        }
        // Holds in both outcomes: a followed link has its target written and is itself left in
        // place.
        EXPECT_TRUE(fs::is_symlink("shared/book.csv"));
    }
}

TEST_F(ExportTargets, AReplacedFileKeepsItsOwnerAndMode) {
    if (!is_root()) GTEST_SKIP() << "a file of another user's takes root to make";
    write_file("theirs.csv", "old");
    ASSERT_EQ(::chown("theirs.csv", kNobody, kNobody), 0);
    // 0640 differs from the 0644 a new file gets under the usual umask, so a mode that was not
    // carried over would show.
    ASSERT_EQ(::chmod("theirs.csv", 0640), 0);
    std::string said;
    EXPECT_EQ(export_csv("theirs.csv", said), kConversionExact) << said;
    struct stat st;
    ASSERT_EQ(::stat("theirs.csv", &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(read_file("theirs.csv").find("Doe"), std::string::npos);
}

// Someone else's file that anyone may write cannot be replaced by an
// ordinary user without making it theirs: it is refused and left whole.
TEST_F(ExportTargets, AFileWhoseOwnerCannotBeKeptIsNotReplaced) {
    if (!is_root()) GTEST_SKIP() << "a file of another user's takes root to make";
    write_file("roots.csv", "old");
    ASSERT_EQ(::chmod("roots.csv", 0666), 0);
    std::optional<bool> held = as_unprivileged_user(dir_, [] {
        std::string said;
        EXPECT_EQ(export_csv("roots.csv", said), kConversionRefused);
        EXPECT_NE(said.find("cannot write roots.csv: FILE IS READ ONLY"), std::string::npos)
            << said;
    });
    if (!held) GTEST_SKIP() << "cannot drop root's privileges here";
    EXPECT_TRUE(*held) << "expectations failed as an ordinary user (see above)";
    struct stat st;
    ASSERT_EQ(::stat("roots.csv", &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(read_file("roots.csv"), "old");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("."))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names.size(), 5u) << "a temporary file was left behind";
}

TEST_F(ExportTargets, RunningOutOfMemoryIsSaidAndNothingIsWritten) {
    write_file("PH.DAT", data_file({}, numbered_records(2000, "Some Longer Name ")));
    // "-" sends the export to the output stream. Both kinds of target have to stay untouched, so
    // the text must be complete before its first byte is written.
    for (const std::string target : {"out.csv", "-"}) {
        SCOPED_TRACE(target);
        std::istringstream in;
        std::ostringstream out, err;
        // Declared outside the block so that the result outlives the memory limit. The streams are
        // made before it and the expectations run after it, as they allocate memory too.
        int status;
        {
            FailingAllocations out_of_memory(64 * 1024);  // the exported text needs more
            status = run_conversion({ConversionKind::kExportCsv, {target}}, in, out, err);
        }
        EXPECT_EQ(status, kConversionRefused);
        EXPECT_EQ(err.str(), "telbinder: not enough memory for the export; nothing exported\n");
        // Not even a first part of the export may have come out.
        EXPECT_EQ(out.str(), "");
        EXPECT_FALSE(exists("out.csv"));
    }
}

}  // namespace
