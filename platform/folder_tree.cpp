// Folders inside the phone book's folder (the sync's deleted cards): made,
// listed and removed with their files. Links are never followed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/failure.h"
#include "platform/files_internal.h"
#include "platform/platform.h"

namespace platform {

void make_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return;
    struct stat st;
    if (errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    if (errno == EEXIST) throw Failure{kFailureNotAFile};
    fail_with_errno();
}

std::vector<std::string> subfolders(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) fail_with_errno();
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.starts_with('.')) continue;
        struct stat st;
        if (::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void remove_folder(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) fail_with_errno();
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // A folder inside is not this program's: it stays, and so does this one.
        if (::unlink((path + "/" + name).c_str()) != 0 && errno != ENOENT && errno != EISDIR &&
            errno != EPERM) {
            int e = errno;
            ::closedir(dir);
            throw Failure{failure_code_for_errno(e)};
        }
    }
    ::closedir(dir);
    if (::rmdir(path.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST) fail_with_errno();
}

}  // namespace platform
