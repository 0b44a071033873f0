// Files that ship with the program (the help text, label layouts): a copy in
// the current folder wins, else the one installed beside the executable.
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files_internal.h"
#include "platform/platform.h"

namespace platform {
namespace {

std::string program_folder_override;

// The folder of the running executable, found through the process itself
// so that an installed copy works wherever it was installed.
std::string program_folder() {
    if (!program_folder_override.empty()) return program_folder_override;
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return exe.parent_path().string();
}

// Where the shipped files lie relative to the executable's folder: installed
// (bin/ beside share/telbinder/), or a build folder, which holds both.
constexpr const char* kShippedPlaces[] = {"/../share/telbinder/", "/"};

}  // namespace

void set_program_folder(const std::string& folder) {
    program_folder_override = folder;
}

std::string shipped_file_path(const std::string& name) {
    std::string folder = program_folder();
    if (folder.empty()) return {};
    for (const char* place : kShippedPlaces) {
        std::string path = folder + place + name;
        if (file_exists(path)) return path;
    }
    return {};
}

std::string find_program_file(const std::string& name) {
    if (file_exists(name)) return name;
    return shipped_file_path(name);
}

}  // namespace platform
