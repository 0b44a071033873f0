// The advisory lock that keeps two Telbinders off one folder's phone book,
// and the clean-up of what a run that was killed while saving left behind.
// The lock is on the folder itself, so it needs no file of its own and
// works in a folder where no file can be made. A file reached through a link
// is written in the folder that holds it, which may be another Telbinder's
// current folder: that folder is locked as well.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/files_internal.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The export's name is the user's, ending .DBF: its temporary files are
// removed too.
constexpr std::string_view kExportSuffix = ".DBF";

// The current folder's lock first, then those of the folders the replaced
// files' links lead to.
constexpr size_t kMaxLocks = 1 + std::size(kReplacedNames);
int lock_fds[kMaxLocks];
size_t locks_held = 0;

// The process that holds a lock on the folder, from the kernel's table of
// locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:56789 0 EOF". -1 when it
// cannot be told.
long lock_holder(int folder_fd) {
    struct stat st;
    if (::fstat(folder_fd, &st) != 0) return -1;
    std::FILE* locks = std::fopen("/proc/locks", "r");
    if (!locks) return -1;
    long holder = -1;
    char line[256];
    while (holder < 0 && std::fgets(line, sizeof line, locks)) {
        char kind[16];
        long pid;
        unsigned major, minor;
        unsigned long inode;
        if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &major, &minor,
                        &inode) == 5 &&
            std::string_view(kind) == "FLOCK" && major == ::major(st.st_dev) &&
            minor == ::minor(st.st_dev) && inode == st.st_ino) {
            holder = pid;
        }
    }
    std::fclose(locks);
    return holder;
}

bool is_our_temporary_file(std::string_view name) {
    size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos ||
        name.size() != mark + kTemporaryMark.size() + kTemporaryUnique.size()) {
        return false;
    }
    std::string_view base = name.substr(0, mark);
    for (std::string_view replaced : kReplacedNames) {
        if (base == replaced) return true;
    }
    return base.size() > kExportSuffix.size() && base.ends_with(kExportSuffix);
}

}  // namespace

namespace {

// Locks `folder` unless it is one already locked. Returns 0 when it is
// locked, or the process holding it (-1: unknown).
long lock_folder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;  // nothing can be read or saved there either: that is said then
    struct stat st, held;
    bool known = ::fstat(fd, &st) == 0;
    for (size_t i = 0; known && i < locks_held; ++i) {
        if (::fstat(lock_fds[i], &held) == 0 && st.st_dev == held.st_dev &&
            st.st_ino == held.st_ino) {
            ::close(fd);
            return 0;
        }
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        long holder = lock_holder(fd);
        ::close(fd);
        return holder;
    }
    lock_fds[locks_held++] = fd;
    return 0;
}

}  // namespace

long lock_phone_book() {
    unlock_phone_book();
    long holder = lock_folder("");
    for (std::string_view name : kReplacedNames) {
        if (holder != 0) break;
        try {
            std::string target = final_target(std::string(name));
            if (target != name) holder = lock_folder(folder_of(target));
        } catch (const Failure&) {
            // A link that cannot be followed cannot be written through either.
        }
    }
    if (holder != 0) unlock_phone_book();
    return holder;
}

void unlock_phone_book() {
    while (locks_held > 0)
        ::close(lock_fds[--locks_held]);
}

void remove_stale_temporary_files() {
    DIR* folder = ::opendir(".");
    if (!folder) return;
    while (dirent* entry = ::readdir(folder)) {
        if (is_our_temporary_file(entry->d_name)) ::unlink(entry->d_name);
    }
    ::closedir(folder);
}

}  // namespace platform
