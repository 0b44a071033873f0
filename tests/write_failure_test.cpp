// A save that fails at the open, half-way or at the close: the error box with
// the failure's message, the main screen back, the old files whole, no
// temporary file left, and the data-changed flag as the failure leaves it.
#include <filesystem>

#include "platform/failure.h"
#include "tests/harness.h"

namespace {

const std::string kCtrlS = "\x13";
const char kErrorBoxEnd[] = "...   PRESS ANY KEY to continue.";

class WriteFailure : public ProgramTest {
protected:
    static std::vector<std::string> folder() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("."))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct Case {
    const char* file;
    int step;  // 0: the open, n: the n-th write, -1: the close
    int code;
    const char* message;
    int data_changed_after;  // PH.DAT written or not
};

TEST_F(WriteFailure, ASaveThatFailsLosesNothing) {
    const Case cases[] = {
        {"PH.DAT", 0, platform::kFailureDiskFull, "DISK FULL", 1},
        {"PH.DAT", 1, platform::kFailureIoError, "I/O ERROR", 1},
        {"PH.DAT", -1, platform::kFailureDiskFull, "DISK FULL", 1},
        {"PH.CFG", 0, platform::kFailureWriteProtected, "DISK IS WRITE PROTECTED", 0},
        {"PH.CFG", 1, platform::kFailureDiskFull, "DISK FULL", 0},
        {"PH.CFG", -1, platform::kFailureIoError, "I/O ERROR", 0},
    };
    const std::string book = data_file({}, numbered_records(300, "Name "));
    const std::string settings = " 0 \r\n$1\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at step " + std::to_string(c.step));
        headless::reset(kTestStart, kTestFreeMemory);
        write_file("PH.DAT", book);
        write_file("PH.CFG", settings);
        headless::file_fails(c.file, c.code, c.step);
        headless::key(kCtrlS);
        headless::check([&] {
            EXPECT_NE(row(12).find(std::string(c.message) + kErrorBoxEnd), std::string::npos)
                << row(12);
        });
        headless::type(" ");
        headless::check([&] {
            EXPECT_NE(row(25).find("ALT menu bar"), std::string::npos) << row(25);
            EXPECT_EQ(app.table.data_changed, c.data_changed_after);
        });
        EXPECT_FALSE(run());
        const std::string& before = std::string(c.file) == "PH.DAT" ? book : settings;
        EXPECT_EQ(read_file(c.file), before);
        EXPECT_EQ(folder(), (std::vector<std::string>{"PH.CFG", "PH.DAT"}));
    }
}

}  // namespace
