// Drives the real program on the headless backend: a temporary working
// directory, scripted keys, a virtual clock, and the screen and files to
// look at afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "core/app_state.h"
#include "core/startup.h"
#include "platform/headless.h"
#include "platform/keys.h"

// Wednesday, Dec 21, 1994, 3:04:05 PM.
inline constexpr platform::DateTime kTestStart{1994, 12, 21, 3, 15, 4, 5};
// Free memory that sizes the table at a few thousand records.
inline constexpr long long kTestFreeMemory = 3'000'000;

// A fresh application state and headless backend, for tests of single
// toolkit operations.
class FreshState : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        app = AppState{};
    }
};

class InDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = std::filesystem::current_path();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "telbinder-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
        headless::reset(kTestStart, kTestFreeMemory);
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
    }

    static void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string read_file(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool exists(const std::string& name) { return std::filesystem::exists(name); }

    std::filesystem::path dir_, old_dir_;
};

class ProgramTest : public InDirectory {
protected:
    // Runs the program until it ends by itself (true) or the script is used
    // up while it waits for a key (false).
    static bool run() {
        try {
            run_telbinder();
            return true;
        } catch (const headless::ScriptEnded&) {
            return false;
        }
    }
    static std::string row(int r) { return headless::row_text(r); }
    // The row's text from `col`, `len` characters (UTF-8).
    static std::string text_at(int r, int col, int len) { return headless::text(r, col, len); }
    static uint8_t attr(int r, int c) { return headless::cell(r, c).attr; }
    static uint8_t ch(int r, int c) { return headless::cell(r, c).ch; }
};

// Runs `body` with file permissions in force as for an ordinary user: when
// the tests run as root, in a child process that has dropped to the user
// nobody and been given the folder `dir`. Expectations in `body` count where
// it runs; the result is whether all of them held, or nothing when the
// privileges could not be dropped (the caller skips).
std::optional<bool> as_unprivileged_user(const std::filesystem::path& dir,
                                         const std::function<void()>& body);

// A PH.DAT line for a record with the given Name and category.
std::string record_line(const std::string& name, int category = 0, const std::string& phone1 = "");
// `count` record lines named prefix0, prefix1, ...
std::vector<std::string> numbered_records(int count, const std::string& prefix = "N");
// A PH.DAT with 16 category lines (names given for the first ones) and the
// record lines.
std::string data_file(const std::vector<std::string>& category_names,
                      const std::vector<std::string>& records);
