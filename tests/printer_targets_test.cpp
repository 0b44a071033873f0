// Printer ports with real targets, as the command line gives them: files,
// devices and spoolers, through the real program.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/text.h"
#include "tests/harness.h"

namespace {

const std::string kF2 = keys::function_key(2);

class PrinterTargets : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        write_file("PH.DAT", data_file({}, {record_line("Doe, Jane", 0, "555-1234"),
                                            record_line("Roe, Richard")}));
    }
    // Print One of the first record, printed with F2.
    static void print_one() {
        headless::key("\x0f");
        headless::key(kF2);
    }
    static std::string job_bytes() {
        const std::string m(10, ' ');
        return "\x1b@ \r\n" + m + pad("Doe, Jane", 32) + "   " + std::string(24, ' ') + "555-1234" +
               "\r\n" + m + " \r\n\x1b@";
    }
    // The file's bytes once `done` holds for them, or after a few seconds: a
    // spooler writes what it read in its own time.
    static std::string bytes_once(const std::string& name, bool (*done)(const std::string&)) {
        std::string bytes;
        for (int i = 0; i < 500; ++i) {
            bytes = read_file(name);
            if (done(bytes)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return bytes;
    }
    static bool shown(const std::string& text) {
        for (int r = 1; r <= 25; ++r) {
            if (row(r).find(text) != std::string::npos) return true;
        }
        return false;
    }
    // A Complete List of 3,000 records sent with F2 to a spooler that holds
    // the job up, so that the program waits on the full pipe.
    static void print_long_list_to(const std::string& spooler) {
        write_file("PH.DAT", data_file({}, numbered_records(3000)));
        platform::set_printer_target(1, spooler);
        headless::alt_tap();
        headless::type("pc");
        headless::key(keys::kEnter);
        headless::key(kF2);
    }
    static bool error_box_shown() {
        return text_at(12, 17, 48) == "DEVICE NOT READY...   PRESS ANY KEY to continue.";
    }
};

TEST_F(PrinterTargets, AFileIsAppendedToJobAfterJob) {
    platform::set_printer_target(1, "printer.out");
    print_one();
    headless::check([] { EXPECT_EQ(read_file("printer.out"), job_bytes()); });
    print_one();
    EXPECT_FALSE(run());
    EXPECT_EQ(read_file("printer.out"), job_bytes() + job_bytes());
}

TEST_F(PrinterTargets, ASpoolerHasTheWholeJobWhenTheCommandEnds) {
    platform::set_printer_target(2, "|cat > spooled.out");
    write_file("PH.CFG", " 0 \r\n#N\r\n#N\r\n#10\r\n#5\r\n#66\r\n#2\r\n#1\r\n");
    print_one();
    headless::check([] {
        EXPECT_EQ(read_file("spooled.out"), job_bytes());
        EXPECT_FALSE(error_box_shown());
    });
    EXPECT_FALSE(run());
}

TEST_F(PrinterTargets, TargetsThatFailShowDeviceNotReadyAndKeepWhatWentWrong) {
    ASSERT_EQ(::mkfifo("no-reader", 0600), 0);
    struct Case {
        const char* target;
        const char* why;  // the report's lines after the first: all of them, or how they begin
        bool whole;
    };
    const Case cases[] = {
        {"|exit 3", "  the spooler ended with status 3\n", true},
        // The shell's own words for it differ from shell to shell.
        {"|no-such-spooler-command", "  the spooler ended with status 127\n  sh: ", false},
        // Only the first lines of the complaint, control characters shown.
        {"|printf 'one\\n\\n\\033[31mtwo\\nthree\\nfour\\n' >&2; exit 1",
         "  the spooler ended with status 1\n  one\n  ?[31mtwo\n  three\n", true},
        {"missing-folder/printer.out", "  it cannot be opened: No such file or directory\n", true},
        {"no-reader", "  it cannot be opened: No such device or address\n", true},
        {"/dev/telbinder-no-such-printer", "  it cannot be opened: No such file or directory\n",
         true},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        platform::set_printer_target(1, c.target);
        print_one();
        headless::check([&] { EXPECT_TRUE(error_box_shown()) << c.target; });
        headless::type("q");
        headless::check(
            [&] { EXPECT_EQ(row(1).substr(0, 20), "  File   Edit   Prin") << c.target; });
        EXPECT_FALSE(run()) << c.target;
        std::string report = platform::printer_failure_report();
        std::string expected =
            "telbinder: printing on LPT1 failed (target " + std::string(c.target) + ")\n" + c.why;
        if (c.whole)
            EXPECT_EQ(report, expected);
        else
            EXPECT_TRUE(report.starts_with(expected)) << report;
    }
    EXPECT_FALSE(exists("/dev/telbinder-no-such-printer"));
}

TEST_F(PrinterTargets, WhatWasPrintedHasReachedTheTargetWhenTheUserIsAsked) {
    for (const char* target : {"job.prn", "|cat > job.prn"}) {
        // Single sheets: the finished sheet is out at the next-sheet prompt.
        headless::reset(kTestStart, kTestFreeMemory);
        write_file("PH.DAT", data_file({}, numbered_records(70)));
        write_file("PH.CFG", " 0 \r\n#N\r\n#Y\r\n#10\r\n#5\r\n#66\r\n#1\r\n#1\r\n");
        std::remove("job.prn");
        platform::set_printer_target(1, target);
        headless::alt_tap();
        headless::type("pa");
        headless::key(keys::kEnter);
        headless::key(kF2);
        headless::check([&] {
            ASSERT_TRUE(shown(" PRESS ANY KEY when ready for NEXT SHEET ")) << target;
            std::string sheet = bytes_once(
                "job.prn", [](const std::string& b) { return b.ends_with("Page 1\r\n\x0c\x1b@"); });
            EXPECT_TRUE(sheet.starts_with("\x1b@")) << target;
            EXPECT_TRUE(sheet.ends_with("Page 1\r\n\x0c\x1b@")) << target;
        });
        headless::key(keys::kEsc);
        EXPECT_FALSE(run()) << target;

        // The pause box: the five lines printed before Esc are out.
        headless::reset(kTestStart, kTestFreeMemory);
        std::remove("job.prn");
        platform::set_printer_target(1, target);
        headless::alt_tap();
        headless::type("pa");
        headless::key(keys::kEnter);
        headless::key(kF2);
        for (int line = 0; line < 5; ++line)
            headless::check_while_busy([] {});
        headless::key_while_busy(keys::kEsc);
        headless::check([&] {
            ASSERT_TRUE(shown("PRESS ANY KEY to continue...")) << target;
            std::string lines = bytes_once("job.prn", [](const std::string& b) {
                return std::count(b.begin(), b.end(), '\n') >= 5;
            });
            EXPECT_TRUE(lines.starts_with("\x1b@")) << target;
            EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 5) << target;
            EXPECT_TRUE(lines.ends_with("\r\n")) << target;
        });
        headless::key(keys::kEsc);
        EXPECT_FALSE(run()) << target;
    }
}

TEST_F(PrinterTargets, EscTypedWhileTheSpoolerHoldsTheJobUpPauses) {
    // The spooler reads nothing for a while: the job fills the pipe and the
    // program waits for it, and Esc is typed meanwhile.
    print_long_list_to("|sleep 1; cat > job.prn");
    headless::key_while_printer_waits(keys::kEsc);
    headless::check([] { EXPECT_TRUE(shown("PRESS ANY KEY to continue...")); });
    headless::key(keys::kEsc);
    headless::check([] { EXPECT_EQ(row(1).substr(0, 20), "  File   Edit   Prin"); });
    EXPECT_FALSE(run());
    std::string printed = read_file("job.prn");
    EXPECT_TRUE(printed.find("N2999") == std::string::npos) << "the whole job was printed";
    EXPECT_GT(printed.size(), 64u * 1024);
}

TEST_F(PrinterTargets, PortsThreeAndFourChosenInSetupGoToTheirTargets) {
    platform::set_printer_target(3, "lpt3.prn");
    headless::alt_tap();
    headless::type("ts");
    for (int i = 0; i < 5; ++i)
        headless::key(keys::kDown);
    headless::type("3");  // Listing Printer
    headless::key(keys::kDown);
    headless::type("4");  // Label Printer
    headless::key(keys::kEsc);
    headless::check([] {
        EXPECT_EQ(app.settings.listing_port, "3");
        EXPECT_EQ(app.settings.label_port, "4");
    });
    print_one();
    EXPECT_FALSE(run());
    EXPECT_EQ(read_file("lpt3.prn"), job_bytes());
}

TEST_F(PrinterTargets, AStalledSpoolerIsNotReadyAfterTenSeconds) {
    // A spooler that never reads: the job fills the pipe and makes no
    // progress.
    print_long_list_to("|sleep 60");
    headless::check([] { EXPECT_TRUE(error_box_shown()); });
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(run());
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::seconds(9));
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_EQ(platform::printer_failure_report(),
              "telbinder: printing on LPT1 failed (target |sleep 60)\n"
              "  it took nothing for 10 seconds; the spooler did not end\n");
}

}  // namespace
