// A phone book of full records written as PH.DAT, and File/Export chosen
// through the menu, for the export tests.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/harness.h"

using namespace std::string_literals;

struct BookRecord {
    std::array<std::string, 9> fields;  // code page 437 bytes
    int category = 0;
};

class ExportProgramTest : public ProgramTest {
protected:
    static void write_book(const std::vector<BookRecord>& records,
                           const std::vector<std::string>& category_names) {
        const std::string sep(1, '\x14');
        std::vector<std::string> lines;
        for (const auto& r : records) {
            const auto& f = r.fields;
            lines.push_back("$" + sep + f[0] + sep + sep + f[1] + sep + sep + f[2] + sep + sep +
                            sep + f[3] + sep + f[4] + sep + f[5] + sep + f[6] + sep + f[7] + sep +
                            f[8] + sep + std::to_string(r.category) + sep + std::string(7, '\x14') +
                            "\r\n");
        }
        write_file("PH.DAT", data_file(category_names, lines));
    }
    // File, then Export to database.
    static void choose_export() {
        headless::alt_tap();
        headless::type("FE");
    }
    // Whether the working folder holds a file not named here.
    static bool exists_other_than(std::initializer_list<std::string> names) {
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            bool known = false;
            for (const auto& n : names)
                known = known || entry.path().filename() == n;
            if (!known) return true;
        }
        return false;
    }
    static std::string row_text(int r) { return headless::row_text(r); }
};
