#include <array>
#include <string>
#include <vector>

#include "core/text.h"
#include "tests/harness.h"
#include "tests/print_fixture.h"

namespace {

using Values = std::array<int, 9>;

class Labels : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // No shipped layouts unless a test installs some.
        std::filesystem::create_directories("install/bin");
        headless::set_program_folder((dir_ / "install/bin").string());
    }
    // Records named N0, N1, ... at A0, A1, ... in C0, C1, ..., all selected.
    void book(int count) {
        std::vector<std::string> records;
        for (int i = 0; i < count; ++i) {
            std::string n = std::to_string(i);
            records.push_back(full_record_line(
                {"N" + n, "A" + n, "C" + n, "P" + n, "Q" + n, "W" + n, "X" + n, "Y" + n, "Z" + n}));
        }
        write_file("PH.DAT", data_file({}, records));
    }
    void layouts(const std::vector<Values>& values) {
        std::string text;
        for (size_t i = 0; i < values.size(); ++i)
            text += layout_line("Layout " + std::to_string(i), values[i]);
        write_file("CARDX.LBL", text);
    }
    // Print/Labels, F2 on the LABELS screen, F2 in the preparation box.
    static void print_labels() {
        choose_print_item("l");
        headless::key(keys::function_key(2));
        headless::key(keys::function_key(2));
    }
    // The label lines of one row: each record's field after the margin,
    // with the gap after every label but the one in the last column.
    static std::string row(int margin, int gap, int across, const std::vector<int>& records,
                           int lines = 3) {
        const char* letters = "NACPQWXYZ";
        std::string out;
        for (int line = 0; line < lines; ++line) {
            std::string text(static_cast<size_t>(margin), ' ');
            for (size_t c = 0; c < records.size(); ++c) {
                text += f32(letters[line] + std::to_string(records[c]));
                if (static_cast<int>(c) != across - 1) text += std::string(gap, ' ');
            }
            out += text + kCrLf;
        }
        return out;
    }
    static std::string fillers(int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += " " + kCrLf;
        return out;
    }
};

TEST_F(Labels, FiveRecordsThreeAcross) {
    book(5);
    layouts({{0, 2, 6, 42, 3, 0, 1, 0, 0}});
    print_labels();
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1), kCompressedInit + kCompressedInit + row(2, 2, 3, {0, 1, 2}) +
                                        fillers(3) + kCompressedInit + row(2, 2, 3, {3, 4}) +
                                        fillers(3) + kCompressedInit + kInit);
}

}  // namespace
