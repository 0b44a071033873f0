// Files in the current directory, shared by both backends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files_internal.h"
#include "platform/platform.h"

namespace platform {

int failure_code_for_errno(int e) {
    switch (e) {
        case ENOMEM:
            return kFailureOutOfMemory;
        case ENOENT:
            return kFailureFileNotFound;
        case ENOTDIR:
            return kFailurePathNotFound;
        case ENAMETOOLONG:
        case EINVAL:
            return kFailureBadName;
        case EIO:
            return kFailureIoError;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kFailureDiskFull;
        case ENXIO:
        case ENODEV:
        case EBUSY:
            return kFailureDeviceUnavailable;
        case EROFS:
            return kFailureWriteProtected;
        case EISDIR:
            return kFailureIsFolder;
        case EACCES:
        case EPERM:
        case ETXTBSY:
            return kFailureAccess;
        default:
            return kFailureSystemBase + e;
    }
}

[[noreturn]] void fail_with_errno() {
    throw Failure{failure_code_for_errno(errno)};
}

mode_t mode_for(const std::string& name) {
    struct stat st;
    if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// Links followed before a name counts as a loop, as the system counts them.
constexpr int kMaxLinkHops = 40;

// Whether the kernel would follow a link owned by `link_owner` in `folder`.
bool may_follow_link(const std::string& folder, uid_t link_owner) {
    struct stat st;
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
    bool sticky_and_shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return !sticky_and_shared || link_owner == ::geteuid() || link_owner == st.st_uid;
}

}  // namespace

std::string final_target(std::string path) {
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string folder = folder_of(path);
        if (!may_follow_link(folder, st.st_uid)) throw Failure{kFailureAccess};
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) fail_with_errno();
        link.resize(static_cast<size_t>(n));
        path = link.starts_with('/') ? link : folder + link;
    }
    throw Failure{failure_code_for_errno(ELOOP)};
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_with_errno();
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

std::string home_in_accounts(std::string_view accounts, unsigned uid) {
    const std::string id = std::to_string(uid);
    while (!accounts.empty()) {
        size_t end = accounts.find('\n');
        std::string_view line = accounts.substr(0, end);
        accounts.remove_prefix(end == std::string_view::npos ? accounts.size() : end + 1);
        // name:password:uid:gid:comment:home:shell
        std::string_view fields[7];
        size_t count = 0;
        for (; count < 7; ++count) {
            size_t colon = line.find(':');
            fields[count] = line.substr(0, colon);
            if (colon == std::string_view::npos) break;
            line.remove_prefix(colon + 1);
        }
        if (count >= 5 && fields[2] == id && !fields[5].empty()) return std::string(fields[5]);
    }
    return "";
}

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // The accounts file is read directly: the program is linked statically,
    // where getpwuid would load the C library's shared name-service modules.
    std::string home;
    try {
        home = home_in_accounts(read_file("/etc/passwd"), ::getuid());
    } catch (const Failure&) {
    }
    return home.empty() ? "/" : home;
}

namespace {

// A descriptor closed however its reading ends: by a failure to read, or
// by memory that runs out for the bytes.
struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() { ::close(fd); }
};

// Reads what `fd` gives at `offset`, or where it stands for -1, retrying
// after interruptions; throws when reading fails.
size_t read_or_fail(int fd, char* into, size_t size, off_t offset = -1) {
    for (;;) {
        ssize_t n = offset < 0 ? ::read(fd, into, size) : ::pread(fd, into, size, offset);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno == EINTR) continue;
        fail_with_errno();
    }
}

}  // namespace

bool file_exists(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

std::string read_file(const std::string& name) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail_with_errno();
    return read_and_close(fd);
}

std::string read_and_close(int fd) {
    ClosedAtEnd closed{fd};
    std::string data;
    struct stat st;
    size_t expected = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    // One read of the whole file, then more reads only if it grew meanwhile.
    data.resize(expected + 1);
    size_t used = 0;
    for (;;) {
        size_t n = read_or_fail(fd, data.data() + used, data.size() - used);
        if (n == 0) break;
        used += n;
        if (used == data.size()) data.resize(data.size() * 2);
    }
    data.resize(used);
    return data;
}

void read_file_in_pieces(const std::string& name,
                         const std::function<size_t(std::string_view, bool)>& use) {
    // A chunk small enough to stay in the cache while it is parsed, and to
    // come from the heap: a small phone book is read into the same few pages.
    constexpr size_t kPiece = 64 * 1024;
    // Left uninitialised: a small file touches only the pages it is read
    // into, and those are made in one go rather than a fault at a time.
    // Made before the file is opened, which it could not close again when
    // there is no memory for it.
    size_t size = kPiece;
    auto buffer = std::make_unique_for_overwrite<char[]>(size);
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail_with_errno();
    ClosedAtEnd closed{fd};
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        prepare_pages(buffer.get(), std::min(size, static_cast<size_t>(st.st_size)));
    size_t held = 0;
    for (bool at_end = false; !at_end;) {
        size_t n = read_or_fail(fd, buffer.get() + held, size - held);
        at_end = n == 0;
        held += n;
        size_t used = use(std::string_view(buffer.get(), held), at_end);
        if (used == kStopReading) break;
        std::memmove(buffer.get(), buffer.get() + used, held - used);
        held -= used;
        if (held == size) {  // a line longer than a chunk
            auto longer = std::make_unique_for_overwrite<char[]>(2 * size);
            std::memcpy(longer.get(), buffer.get(), held);
            buffer = std::move(longer);
            size *= 2;
        }
    }
}

void delete_file(const std::string& name) {
    if (::unlink(name.c_str()) == 0) return;
    // A folder where the file should be is said to be one, as the opens
    // that write files say it.
    if (errno == EISDIR) throw Failure{kFailureIsFolder};
    fail_with_errno();
}

long long file_size(const std::string& name) {
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) fail_with_errno();
    return st.st_size;
}

std::string read_file_range(const std::string& name, long long offset, size_t size) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail_with_errno();
    ClosedAtEnd closed{fd};
    std::string data(size, '\0');
    size_t used = 0;
    while (used < size) {
        size_t n =
            read_or_fail(fd, data.data() + used, size - used, offset + static_cast<off_t>(used));
        if (n == 0) break;
        used += n;
    }
    data.resize(used);
    return data;
}

}  // namespace platform
