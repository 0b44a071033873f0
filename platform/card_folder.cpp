// A folder of card files: listing, replacing and deleting files by their
// name inside the folder. Shared by both backends.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <memory>

#include "platform/failure.h"
#include "platform/file_faults.h"
#include "platform/files_internal.h"
#include "platform/platform.h"

namespace platform {
namespace {

std::string path_in(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

// Closes the folder on every way out of a listing, exceptions included. It relies on
// fail_with_errno not returning: a constructor left by an exception runs no destructor, so
// closedir never gets a null pointer.
struct OpenFolder {
    DIR* dir;
    explicit OpenFolder(const std::string& folder) : dir(::opendir(folder.c_str())) {
        if (!dir) fail_with_errno();
    }
    ~OpenFolder() { ::closedir(dir); }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
};

// The file type of an entry, asking the file system only when the folder
// listing does not tell.
unsigned char entry_type(const std::string& folder, const dirent* entry) {
    if (entry->d_type != DT_UNKNOWN) return entry->d_type;
    struct stat st;
    // lstat does not follow a link, so a link to a card is reported as a link and not as the file
    // it points to.
    if (::lstat(path_in(folder, entry->d_name).c_str(), &st) != 0) return DT_UNKNOWN;
    return S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
}

// Flushes the folder itself, which makes the new names from the renames last through a crash. The
// files are already in place by then, so a failure here is ignored.
void sync_folder_entries(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool is_folder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path that cannot be resolved, such as one that does not exist, comes back unchanged.
std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Names starting with a dot are skipped. Whatever is not known to be a regular file goes to
// `links`, so a subfolder with the right ending lands there too.
FolderListing list_folder(const std::string& folder, std::string_view ending) {
    FolderListing listing;
    OpenFolder open(folder);
    while (dirent* entry = ::readdir(open.dir)) {
        std::string_view name = entry->d_name;
        if (name.starts_with('.') || !name.ends_with(ending)) continue;
        if (entry_type(folder, entry) == DT_REG) {
            listing.files.emplace_back(name);
        } else {
            listing.links.emplace_back(name);
        }
    }
    // readdir promises no order; sorting makes the result the same from run to run.
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.links.begin(), listing.links.end());
    return listing;
}

std::string read_file_in(const std::string& folder, const std::string& name) {
    std::string path = path_in(folder, name);
    before_listed_file_opens(path);
    // What the listing said may no longer hold: the name is opened without
    // following a link and without waiting for a FIFO's writer, and only
    // what is a regular file once open is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) throw Failure{kFailureNotAFile};
        fail_with_errno();
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        throw Failure{failure_code_for_errno(e)};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Failure{kFailureNotAFile};
    }
    return read_and_close(fd);
}

void replace_files_in(const std::string& folder, size_t count, const FileNameOf& name_of,
                      const FileBytesOf& bytes_of, const std::function<bool(size_t)>& may_replace) {
    // Each temporary file is known by what mkostemp() put in place of its
    // X's: a path for each would take more than the bytes of a small card.
    using Unique = std::array<char, kTemporaryUnique.size()>;
    std::vector<Unique> uniques;
    uniques.reserve(count);  // before the first file: memory that runs out writes none
    auto temp_of = [&](size_t k) {
        return path_in(folder, name_of(k)) + std::string(kTemporaryMark) +
               std::string(uniques[k].data(), uniques[k].size());
    };
    auto remove_temps = [&](size_t from) {
        for (size_t k = from; k < uniques.size(); ++k)
            try {
                ::unlink(temp_of(k).c_str());
            } catch (const std::bad_alloc&) {  // left for the next run's clearing
            }
    };
    try {
        for (size_t k = 0; k < count; ++k) {
            std::string temp = path_in(folder, name_of(k)) + std::string(kTemporaryMark) +
                               std::string(kTemporaryUnique);
            int fd = ::mkostemp(temp.data(), O_CLOEXEC);
            if (fd < 0) fail_with_errno();
            Unique& unique = uniques.emplace_back();
            std::copy_n(temp.end() - static_cast<long>(unique.size()), unique.size(),
                        unique.begin());
            try {
                write_all(fd, bytes_of(k));
                if (::fchmod(fd, mode_for(path_in(folder, name_of(k)))) != 0) fail_with_errno();
            } catch (...) {
                ::close(fd);
                throw;
            }
            if (::close(fd) != 0) fail_with_errno();
        }
        // One flush of the file system for all the new files, not one each.
        if (!uniques.empty()) {
            int fd = ::open(temp_of(0).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::syncfs(fd) != 0) {
                if (fd >= 0) ::close(fd);
                fail_with_errno();
            }
            ::close(fd);
        }
    } catch (...) {
        remove_temps(0);
        throw;
    }
    for (size_t k = 0; k < count; ++k) {
        try {
            std::string temp = temp_of(k);
            if (may_replace && !may_replace(k)) {
                ::unlink(temp.c_str());
                continue;
            }
            if (::rename(temp.c_str(), path_in(folder, name_of(k)).c_str()) != 0) fail_with_errno();
        } catch (...) {
            remove_temps(k);
            throw;
        }
    }
    if (count > 0) sync_folder_entries(folder);
}

void replace_files_in(const std::string& folder, const std::vector<NamedBytes>& files,
                      const std::function<bool(size_t)>& may_replace) {
    replace_files_in(
        folder, files.size(), [&](size_t k) -> const std::string& { return files[k].name; },
        [&](size_t k) { return std::string_view(files[k].bytes); }, may_replace);
}

void delete_file_in(const std::string& folder, const std::string& name) {
    // A file already gone counts as deleted.
    if (::unlink(path_in(folder, name).c_str()) != 0 && errno != ENOENT) fail_with_errno();
}

void remove_stale_temporary_files_in(const std::string& folder, std::string_view ending) {
    // Closed however the loop ends: a path made in it may find no memory.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    while (dirent* entry = ::readdir(dir.get())) {
        std::string_view name = entry->d_name;
        size_t mark = name.rfind(kTemporaryMark);
        if (mark == std::string_view::npos ||
            name.size() != mark + kTemporaryMark.size() + kTemporaryUnique.size() ||
            !name.substr(0, mark).ends_with(ending) || name.starts_with('.'))
            continue;
        ::unlink(path_in(folder, entry->d_name).c_str());
    }
}

}  // namespace platform
