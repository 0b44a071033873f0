#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>

#include "platform/failure.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tests/failing_allocations.h"
#include "tests/harness.h"

namespace {

class Outputs : public InDirectory {
protected:
    // Outputs go first, so that one left open by a test that stopped early is dropped before the
    // base class takes down its part.
    void TearDown() override {
        platform::abandon_outputs();
        InDirectory::TearDown();
    }
    // Counts the direct entries of the current folder; a leftover temporary file beside BOOK.DBF
    // would make it 2.
    static int files_in_folder() {
        int n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("."))
            ++n;
        return n;
    }
};

TEST_F(Outputs, AReplacingFileChangesNothingUntilItIsClosed) {
    write_file("BOOK.DBF", "old");
    platform::Output out = platform::open_replacing_file("BOOK.DBF");
    platform::write_output(out, "new ");
    // With 100,004 characters written and the output still open, a reader must go on seeing the
    // three old bytes.
    platform::write_output(out, std::string(100'000, 'x'));
    EXPECT_EQ(read_file("BOOK.DBF"), "old");
    platform::close_output(out);
    EXPECT_EQ(read_file("BOOK.DBF"), "new " + std::string(100'000, 'x'));
    EXPECT_EQ(files_in_folder(), 1);
}

TEST_F(Outputs, AbandoningLeavesTheOldFileAndNoTemporaryFile) {
    write_file("BOOK.DBF", "old");
    platform::Output out = platform::open_replacing_file("BOOK.DBF");
    platform::write_output(out, std::string(200'000, 'x'));
    // The call takes no handle: it finds the open output itself, and `out` must not be used
    // afterwards.
    platform::abandon_outputs();
    EXPECT_EQ(read_file("BOOK.DBF"), "old");
    EXPECT_EQ(files_in_folder(), 1);
}

TEST_F(Outputs, AnOutputFileStartsEmptyAndReadsBackInRanges) {
    // The longer old content shows that opening empties the file: overwriting in place would leave
    // a size of 500, not 10.
    write_file("PREVIEW.DAT", std::string(500, 'z'));
    platform::Output out = platform::open_output_file("PREVIEW.DAT");
    platform::write_output(out, "0123456789");
    platform::close_output(out);
    EXPECT_EQ(platform::file_size("PREVIEW.DAT"), 10);
    EXPECT_EQ(platform::read_file_range("PREVIEW.DAT", 4, 3), "456");
    // Offsets count from 0. Five bytes from offset 8 run past the end at 10, so the two that exist
    // come back and nothing fails.
    EXPECT_EQ(platform::read_file_range("PREVIEW.DAT", 8, 5), "89");
}

int open_descriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// A read that runs out of memory for the bytes, for a whole file, a range,
// a file by name in a folder or a line longer than a chunk, closes its file.
TEST_F(Outputs, AReadWithoutMemoryLeavesNoFileOpen) {
    write_file("BIG.VCF", std::string(300'000, 'x'));
    const std::function<void()> reads[] = {
        [] { platform::read_file("BIG.VCF"); },
        [] { platform::read_file_range("BIG.VCF", 0, 300'000); },
        [] { platform::read_file_in(".", "BIG.VCF"); },
        [] { platform::read_file_in_pieces("BIG.VCF", [](std::string_view, bool) { return 0; }); },
    };
    for (const auto& read : reads) {
        int before = open_descriptors();
        {
            FailingAllocations no_memory(100'000);
            EXPECT_THROW(read(), std::bad_alloc);
        }
        EXPECT_EQ(open_descriptors(), before);
    }
}

TEST_F(Outputs, AFileInAMissingFolderFailsWithItsCode) {
    try {
        platform::open_replacing_file("NOWHERE/BOOK.DBF");
        FAIL() << "opened";
    } catch (const platform::Failure& f) {
        EXPECT_EQ(f.code, platform::kFailureFileNotFound);
    }
}

TEST_F(Outputs, APrinterRecordsItsJobs) {
    for (const char* job : {"first\r\n", "second\r\n"}) {
        platform::Output out = platform::open_printer(2, {});
        platform::write_output(out, job);
        platform::close_output(out);
    }
    EXPECT_EQ(headless::printed(2), "first\r\nsecond\r\n");
    EXPECT_EQ(headless::printer_jobs(2), 2);
    EXPECT_EQ(headless::printed(1), "");
}

TEST_F(Outputs, APrinterFailsWhereItIsToldTo) {
    struct Case {
        int at_write;
        std::string printed;
    };
    for (const auto& [at_write, printed] :
         {Case{0, ""}, Case{2, "line 1\r\n"}, Case{-1, "line 1\r\nline 2\r\n"}}) {
        headless::reset();
        headless::printer_fails(1, platform::kFailureOutOfPaper, at_write);
        int code = 0;
        try {
            platform::Output out = platform::open_printer(1, {});
            platform::write_output(out, "line 1\r\n");
            platform::write_output(out, "line 2\r\n");
            platform::close_output(out);
        } catch (const platform::Failure& f) {
            code = f.code;
        }
        EXPECT_EQ(code, platform::kFailureOutOfPaper) << at_write;
        EXPECT_EQ(headless::printed(1), printed) << at_write;
        EXPECT_EQ(headless::printer_jobs(1), 0) << at_write;
        platform::abandon_outputs();
    }
}

// What the dialer does: a command to the modem, then waiting for its answer
// while the clock runs.
std::string answer;
// Appends, so an answer delivered in several pieces still adds up to the whole text.
void collect(std::string_view characters) {
    answer += characters;
}

TEST(Modem, AnswersByItsRulesAfterTheirDelays) {
    headless::reset();
    answer.clear();
    headless::modem_rule({"ATZ", "OK\r\n", 0.5});
    platform::open_serial(1, 2400);
    platform::arm_serial_receiver(collect);
    platform::write_serial("ATZ\r");
    platform::wait_for_input(0.2);
    EXPECT_EQ(answer, "");
    // The wait ends when the answer arrives at 0.5, not after its full 5 seconds; the sleep below
    // does run its whole second, to 1.5.
    platform::wait_for_input(5);
    EXPECT_EQ(answer, "OK\r\n");
    EXPECT_DOUBLE_EQ(headless::now(), 0.5);
    platform::sleep(1);
    EXPECT_DOUBLE_EQ(headless::now(), 1.5);
    platform::write_serial("ATM1\r");
    // ATM1 has no rule and gets no answer, yet it is recorded with the time of its write.
    EXPECT_EQ(headless::modem_received(),
              (std::vector<headless::SerialWrite>{{0, "ATZ\r"}, {1.5, "ATM1\r"}}));
    EXPECT_EQ(headless::serial_baud(), 2400);
    platform::disarm_serial_receiver();
    platform::close_serial();
    EXPECT_FALSE(platform::serial_is_open());
}

TEST(Modem, AnswersDuringASleepAndNotAfterTheClose) {
    headless::reset();
    answer.clear();
    headless::modem_rule({"+++", "OK\r\n", 0.3});
    platform::open_serial(2, 1200);
    platform::arm_serial_receiver(collect);
    platform::write_serial("+++");
    platform::sleep(1.1);
    EXPECT_EQ(answer, "OK\r\n");
    EXPECT_DOUBLE_EQ(headless::now(), 1.1);
    platform::write_serial("+++");
    // The second answer would be due at 1.1 + 0.3 = 1.4; closing at 1.1 drops it, although the
    // receiver is still armed.
    platform::close_serial();
    platform::sleep(1);
    EXPECT_EQ(answer, "OK\r\n");
}

TEST(Modem, APortThatCannotBeOpenedFails) {
    headless::reset();
    headless::modem_fails_to_open(platform::kFailureDeviceTimeout);
    EXPECT_THROW(platform::open_serial(1, 2400), platform::Failure);
    EXPECT_FALSE(platform::serial_is_open());
}

TEST(Modem, FailsFromTheOpenAndAtTheWriteItIsToldTo) {
    headless::reset();
    // The open failure holds from the second open onwards, while the write failure below hits the
    // second write alone.
    headless::modem_fails_to_open(platform::kFailureDeviceTimeout, 2);
    headless::modem_fails_at_write(platform::kFailureIoError, 2);
    platform::open_serial(2, 1200);
    EXPECT_EQ(headless::serial_port(), 2);
    platform::write_serial("A");
    try {
        platform::write_serial("B");
        ADD_FAILURE() << "the second write went through";
    } catch (const platform::Failure& f) {
        EXPECT_EQ(f.code, platform::kFailureIoError);
    }
    EXPECT_TRUE(platform::serial_is_open());
    platform::write_serial("C");
    EXPECT_EQ(headless::modem_received(), (std::vector<headless::SerialWrite>{{0, "A"}, {0, "C"}}));
    // The port from the first open was never closed, so these rounds also show that a failed open
    // leaves no port open.
    for (int open = 2; open <= 3; ++open) {
        EXPECT_THROW(platform::open_serial(1, 1200), platform::Failure) << open;
        EXPECT_FALSE(platform::serial_is_open()) << open;
    }
}

TEST(Headless, ALookDuringAPauseHappensAtTheStartOfThatPause) {
    headless::reset();
    std::vector<std::pair<int, double>> seen;
    // Registered out of order on purpose: the number picks the pause. The second pause starts at
    // 1.5, and the third adds nothing to `seen`.
    headless::at_sleep(2, [&] { seen.push_back({2, headless::now()}); });
    headless::at_sleep(1, [&] { seen.push_back({1, headless::now()}); });
    platform::sleep(1.5);
    platform::sleep(1);
    platform::sleep(1);
    EXPECT_EQ(seen, (std::vector<std::pair<int, double>>{{1, 0}, {2, 1.5}}));
}

}  // namespace
