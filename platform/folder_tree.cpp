// Folders inside the phone book's folder (the sync's deleted cards): made,
// listed and removed with their files. Links are never followed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/failure.h"
#include "platform/files_internal.h"
#include "platform/platform.h"

namespace platform {
namespace {

// An open folder listing, closed however its loop ends: a name copied out
// of it may find no memory.
using Listing = std::unique_ptr<DIR, int (*)(DIR*)>;

Listing open_listing(const std::string& path) {
    Listing dir(::opendir(path.c_str()), ::closedir);
    if (!dir) fail_with_errno();
    return dir;
}

}  // namespace

void make_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return;
    struct stat st;
    if (errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    if (errno == EEXIST) throw Failure{kFailureNotAFile};
    fail_with_errno();
}

std::vector<std::string> subfolders(const std::string& folder) {
    std::vector<std::string> names;
    Listing dir = open_listing(folder);
    while (dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name.starts_with('.')) continue;
        struct stat st;
        if (::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void remove_folder(const std::string& path) {
    {  // the listing is closed before the folder goes
        Listing dir = open_listing(path);
        while (dirent* entry = ::readdir(dir.get())) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            // A folder inside is not this program's: it stays, and so does this one.
            if (::unlink((path + "/" + name).c_str()) != 0 && errno != ENOENT && errno != EISDIR &&
                errno != EPERM) {
                throw Failure{failure_code_for_errno(errno)};
            }
        }
    }
    if (::rmdir(path.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST) fail_with_errno();
}

}  // namespace platform
