// Output channels over files and the backend's printer ports, shared by both
// backends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/failure.h"
#include "platform/file_faults.h"
#include "platform/files_internal.h"
#include "platform/platform.h"
#include "platform/printer_port.h"

namespace platform {
namespace {

// Bytes gathered before they go to a file in one write.
constexpr size_t kChunk = 64 * 1024;
constexpr int kMaxChannels = 8;

struct Channel {
    enum Kind { kClosed, kFile, kReplacing, kPrinter } kind = kClosed;
    int fd = -1;         // a file's descriptor
    int printer = -1;    // the printer backend's handle
    std::string name;    // the file a replacing channel replaces, links followed
    std::string temp;    // and the temporary file it writes meanwhile
    std::string buffer;  // a file's bytes not written yet
    std::string given;   // a file's name as the caller gave it
    int writes = 0;      // writes to a file so far
};

std::array<Channel, kMaxChannels> channels;

Output free_channel() {
    for (int i = 0; i < kMaxChannels; ++i) {
        if (channels[i].kind == Channel::kClosed) return i;
    }
    throw Failure{kFailureSystemBase + EMFILE};
}

Channel& channel(Output out) {
    if (out < 0 || out >= kMaxChannels || channels[out].kind == Channel::kClosed)
        throw Failure{kFailureSystemBase + EBADF};
    return channels[out];
}

void meet_fault(const std::string& name, int step) {
    if (int code = file_fault(name, step)) throw Failure{code};
}

void deliver(Channel& c) {
    if (c.buffer.empty()) return;
    write_all(c.fd, c.buffer);
    c.buffer.clear();
}

// Frees the channel whatever happens to the target.
void discard(Channel& c) {
    if (c.fd >= 0) ::close(c.fd);
    if (!c.temp.empty()) ::unlink(c.temp.c_str());
    if (c.kind == Channel::kPrinter) printer_port::abandon(c.printer);
    c = Channel{};
}

// A file the user made read-only stays so, although a rename would replace
// it whatever its mode. Root may write any file: for root, a file without a
// single write bit counts as read-only.
void refuse_read_only(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;  // a new file
    if ((st.st_mode & 0222) == 0) throw Failure{kFailureAccess};
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        throw Failure{errno == EACCES ? kFailureAccess : failure_code_for_errno(errno)};
    }
}

// A character device or a FIFO takes the bytes as they come: it is opened,
// never replaced. A FIFO nobody reads yet, or a device that does not answer,
// is not ready rather than a wait without end.
void open_device(Channel& c, const std::string& target, const std::string& given) {
    int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO) throw Failure{kFailureDeviceTimeout};
        fail_with_errno();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    c.kind = Channel::kFile;
    c.fd = fd;
    c.given = given;
}

// The new file gets the owner and group of the one it replaces; false when
// they cannot be kept (another user's file, replaced by someone who is not
// root).
bool keep_owner(int fd, const struct stat& old) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    if (st.st_uid == old.st_uid && st.st_gid == old.st_gid) return true;
    return ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

// After the rename, the folder's new entry is made durable, so the new file
// survives a power cut. A file system that cannot sync a folder leaves the
// rename as it stands.
void sync_folder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void refuse_phone_book_file(const struct stat& target) {
    for (std::string_view own : kReplacedNames) {
        struct stat st;
        if (::stat(std::string(own).c_str(), &st) == 0 && st.st_dev == target.st_dev &&
            st.st_ino == target.st_ino) {
            throw Failure{kFailureProgramFile};
        }
    }
}

Output open_printer(int port, const PrinterJob& job) {
    Output out = free_channel();
    // The channel is taken while the port opens: a port that writes a file
    // opens a channel of its own.
    channels[out].kind = Channel::kPrinter;
    try {
        channels[out].printer = printer_port::open(port, job);
    } catch (...) {
        channels[out] = Channel{};
        throw;
    }
    return out;
}

Output open_output_file(const std::string& name) {
    Output out = free_channel();
    meet_fault(name, 0);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail_with_errno();
    channels[out].kind = Channel::kFile;
    channels[out].fd = fd;
    channels[out].given = name;
    return out;
}

Output open_replacing_file(const std::string& name) {
    Output out = free_channel();
    meet_fault(name, 0);
    std::string target = final_target(name);
    struct stat old;
    bool replaces = ::stat(target.c_str(), &old) == 0;
    if (replaces && (S_ISCHR(old.st_mode) || S_ISFIFO(old.st_mode))) {
        open_device(channels[out], target, name);
        return out;
    }
    if (replaces && S_ISDIR(old.st_mode)) throw Failure{kFailureIsFolder};
    if (replaces && !S_ISREG(old.st_mode)) throw Failure{kFailureNotAFile};
    refuse_read_only(target);
    std::string temp = target + std::string(kTemporaryMark) + std::string(kTemporaryUnique);
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        // A folder in which no file can be created is write-protected.
        if (errno == EACCES || errno == EPERM) throw Failure{kFailureWriteProtected};
        fail_with_errno();
    }
    Channel& c = channels[out];
    c.kind = Channel::kReplacing;
    c.fd = fd;
    c.name = target;
    c.temp = temp;
    c.given = name;
    if (replaces && !keep_owner(fd, old)) {
        discard(c);
        throw Failure{kFailureAccess};
    }
    return out;
}

bool replaced_on_close(const std::string& name) {
    try {
        struct stat st;
        return ::stat(final_target(name).c_str(), &st) != 0 || S_ISREG(st.st_mode);
    } catch (const Failure&) {
        return true;  // a link not followed: the open refuses it
    }
}

void refuse_kept_folder(const std::string& name) {
    std::string folder = folder_of(name);
    char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!real) return;  // no such folder: the open says why
    std::string path = real;
    std::free(real);
    for (std::string_view kept : kKeptFolders) {
        char* kept_real = ::realpath(std::string(kept).c_str(), nullptr);
        if (!kept_real) continue;
        std::string kept_path = kept_real;
        std::free(kept_real);
        if (path == kept_path || path.starts_with(kept_path + "/"))
            throw Failure{kFailureProgramFile};
    }
}

Output open_export_file(const std::string& name) {
    struct stat target;
    if (::stat(name.c_str(), &target) == 0) refuse_phone_book_file(target);
    refuse_kept_folder(name);
    return open_replacing_file(name);
}

void check_export_to_standard_output() {
    struct stat target;
    if (::fstat(STDOUT_FILENO, &target) == 0) refuse_phone_book_file(target);
}

void write_standard_output(std::string_view bytes) {
    write_all(STDOUT_FILENO, bytes);
}

void write_output(Output out, std::string_view bytes) {
    Channel& c = channel(out);
    try {
        // A printer gets every write as it comes, so a failing one is noticed
        // at once; its backend gathers bytes as suits the target.
        if (c.kind == Channel::kPrinter) {
            printer_port::write(c.printer, bytes);
            return;
        }
        meet_fault(c.given, ++c.writes);
        if (c.buffer.size() + bytes.size() > kChunk) deliver(c);
        if (bytes.size() > kChunk) {
            // Written as it stands: a copy would double what a whole saved
            // phone book takes.
            write_all(c.fd, bytes);
        } else {
            c.buffer += bytes;
        }
    } catch (...) {
        discard(c);
        throw;
    }
}

void flush_output(Output out) {
    Channel& c = channel(out);
    try {
        if (c.kind == Channel::kPrinter)
            printer_port::flush(c.printer);
        else
            deliver(c);
    } catch (...) {
        discard(c);
        throw;
    }
}

namespace {

bool send_output(Output out, bool until_key) {
    Channel& c = channel(out);
    try {
        if (c.kind == Channel::kPrinter) return printer_port::send(c.printer, until_key);
        deliver(c);
        return true;
    } catch (...) {
        discard(c);
        throw;
    }
}

}  // namespace

void offer_output(Output out) {
    send_output(out, false);
}

bool flush_output_until_key(Output out) {
    return send_output(out, true);
}

void close_output(Output out) {
    Channel& c = channel(out);
    try {
        if (c.kind != Channel::kPrinter) meet_fault(c.given, -1);
        deliver(c);
        if (c.kind == Channel::kPrinter) {
            int handle = c.printer;
            c = Channel{};
            printer_port::close(handle);
            return;
        }
        if (c.kind == Channel::kReplacing) {
            if (::fchmod(c.fd, mode_for(c.name)) != 0 || ::fsync(c.fd) != 0) fail_with_errno();
        }
        int fd = c.fd;
        c.fd = -1;
        if (::close(fd) != 0) fail_with_errno();
        if (c.kind == Channel::kReplacing) {
            if (::rename(c.temp.c_str(), c.name.c_str()) != 0) fail_with_errno();
            c.temp.clear();
            sync_folder(folder_of(c.name));
        }
        c = Channel{};
    } catch (...) {
        discard(c);
        throw;
    }
}

void abandon_output(Output out) {
    if (out >= 0 && out < kMaxChannels && channels[out].kind != Channel::kClosed)
        discard(channels[out]);
}

void abandon_outputs() {
    for (auto& c : channels) {
        if (c.kind != Channel::kClosed) discard(c);
    }
}

void replace_file(const std::string& name, std::string_view bytes) {
    Output out = open_replacing_file(name);
    write_output(out, bytes);
    close_output(out);
}

void export_file(const std::string& name, std::string_view bytes) {
    Output out = open_export_file(name);
    write_output(out, bytes);
    close_output(out);
}

}  // namespace platform
