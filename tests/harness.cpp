/*
 * Builds PH.DAT contents for the tests and runs a test body without root's power to ignore file
 * permissions. The body runs in place for an ordinary user and in a forked child for root, whose
 * exit status carries the result back. Record lines and category lines are joined as plain bytes,
 * so a test can write them straight to disk.
 */
#include "tests/harness.h"

#include <grp.h>
#include <sys/wait.h>

#include <cstdio>

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kCannotDrop = 77;

}  // namespace

std::optional<bool> as_unprivileged_user(const std::filesystem::path& dir,
                                         const std::function<void()>& body) {
    if (::geteuid() != 0) {
        body();
        return !::testing::Test::HasFailure();
    }
    if (::chown(dir.c_str(), kNobody, kNobody) != 0) return std::nullopt;
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            ::_exit(kCannotDrop);
        }
        body();
        std::fflush(stdout);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
    if (WEXITSTATUS(status) == kCannotDrop) return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

std::string record_line(const std::string& name, int category, const std::string& phone1) {
    std::string sep(1, '\x14');
    // Six empty fields lie between the name and phone1, five between phone1 and the category.
    return "$" + sep + name + sep + sep + sep + sep + sep + sep + sep + phone1 + sep + sep + sep +
           sep + sep + sep + std::to_string(category) + sep + std::string(7, '\x14') + "\r\n";
}

std::vector<std::string> numbered_records(int count, const std::string& prefix) {
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i)
        records.push_back(record_line(prefix + std::to_string(i)));
    return records;
}

std::string data_file(const std::vector<std::string>& category_names,
                      const std::vector<std::string>& records) {
    std::string out = "V2.52\r\n";
    for (size_t c = 0; c < 16; ++c) {
        std::string name = c < category_names.size() ? category_names[c] : "";
        // Pads or cuts to exactly 16 bytes.
        name.resize(16, ' ');
        out += "@" + name + "\r\n";
    }
    for (const auto& r : records)
        out += r;
    return out;
}
