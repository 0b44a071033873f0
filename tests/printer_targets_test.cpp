// Printer ports with real targets, as the command line gives them: files,
// devices and spoolers, through the real program.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
    // A Complete List of `records` records (3,000: some 500 KB) sent with F2
    // to a spooler that holds the job up, so that the program waits on the
    // full pipe.
    static void print_long_list_to(const std::string& spooler, int records = 3000) {
        write_file("PH.DAT", data_file({}, numbered_records(records)));
        platform::set_printer_target(1, spooler);
        headless::alt_tap();
        headless::type("pc");
        headless::key(keys::kEnter);
        headless::key(kF2);
    }
    static bool error_box_shown() {
        return text_at(12, 17, 48) == "DEVICE NOT READY...   PRESS ANY KEY to continue.";
    }
    // The process group of a spooler whose command begins with
    // kNoteGroup: the id of its shell, which leads the group.
    static pid_t spooler_group() {
        std::string id =
            bytes_once("spooler.pid", [](const std::string& b) { return b.ends_with("\n"); });
        return id.empty() ? -1 : std::stoi(id);
    }
    // The processes of `group` that still run (one that ended but is not
    // reaped yet is ended).
    static int running_in_group(pid_t group) {
        int running = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            size_t name_end = line.rfind(')');
            if (name_end == std::string::npos) continue;
            char state = 0;
            int parent = 0, process_group = 0;
            if (std::sscanf(line.c_str() + name_end + 1, " %c %d %d", &state, &parent,
                            &process_group) == 3 &&
                process_group == group && state != 'Z' && state != 'X')
                ++running;
        }
        return running;
    }
    // Whether no process of `group` runs any more once a few seconds gave
    // the ones killed time to go.
    static bool group_gone(pid_t group) {
        for (int i = 0; i < 500 && running_in_group(group) > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return running_in_group(group) == 0;
    }
    // A /proc figure in kB: the line that begins with `field` in `file`.
    static long long proc_kb(const char* file, const std::string& field) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with(field)) return std::stoll(line.substr(field.size()));
        }
        return -1;
    }
    static constexpr char kNoteGroup[] = "|echo $$ > spooler.pid; ";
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
    // What it says on its standard error is no failure while its status is 0.
    const std::string earlier = platform::printer_failure_report();
    platform::set_printer_target(2, "|cat > spooled.out; echo a note >&2");
    write_file("PH.CFG", " 0 \r\n#N\r\n#N\r\n#10\r\n#5\r\n#66\r\n#2\r\n#1\r\n");
    print_one();
    headless::check([] {
        EXPECT_EQ(read_file("spooled.out"), job_bytes());
        EXPECT_FALSE(error_box_shown());
    });
    EXPECT_FALSE(run());
    EXPECT_EQ(platform::printer_failure_report(), earlier);
}

TEST_F(PrinterTargets, TargetsThatFailShowDeviceNotReadyAndKeepWhatWentWrong) {
    ASSERT_EQ(::mkfifo("no-reader", 0600), 0);
    std::string cut_line = "  the spooler ended with status 1\n  x";
    for (int i = 0; i < 99; ++i)
        cut_line += "\u00e9";
    cut_line += "\n";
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
        // A long line cut after 200 bytes, not inside a character: x and
        // then two-byte characters.
        {"|printf x >&2; printf '\\303\\251%.0s' $(seq 150) >&2; exit 1", cut_line.c_str(), true},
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

TEST_F(PrinterTargets, EscPausesAJobTheSpoolerHoldsUpAndACancelGivesItUp) {
    // The pause box comes although the spooler takes nothing more of what
    // the program holds: Esc is typed while the program waits for it. The
    // cancelled job is dropped and its spooler ended, children and all; it
    // is no printer failure.
    struct Case {
        const char* what;
        int records;
        const char* spooler;
    };
    const std::string never_reads = std::string(kNoteGroup) + "sleep 1000 & exec sleep 1000";
    const std::string reads_slowly =
        std::string(kNoteGroup) +
        "sleep 1000 & while [ \"$(head -c 2048 | tee -a job.prn | wc -c)\" -gt 0 ]; do sleep 1; "
        "done";
    const Case cases[] = {
        // Esc while the list is being made (1.4 MB) ...
        {"mid-job, never reads", 3000, never_reads.c_str()},
        {"mid-job, reads 2 KB a second", 3000, reads_slowly.c_str()},
        // ... and while its last bytes wait for the spooler: the whole list
        // (some 100 KB) was made, more than the pipe takes.
        {"at the end, never reads", 600, never_reads.c_str()},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        std::remove("spooler.pid");
        std::remove("job.prn");
        const std::string earlier = platform::printer_failure_report();
        print_long_list_to(c.spooler, c.records);
        headless::key_while_printer_waits(keys::kEsc);
        headless::check([&] {
            EXPECT_TRUE(shown("PRESS ANY KEY to continue...")) << c.what;
            EXPECT_GT(running_in_group(spooler_group()), 0) << c.what;
        });
        headless::key(keys::kEsc);
        headless::check([&] {
            EXPECT_EQ(row(1).substr(0, 20), "  File   Edit   Prin") << c.what;
            EXPECT_FALSE(error_box_shown()) << c.what;
        });
        EXPECT_FALSE(run()) << c.what;
        platform::close();
        EXPECT_TRUE(group_gone(spooler_group())) << c.what;
        EXPECT_EQ(platform::printer_failure_report(), earlier) << c.what;
        EXPECT_EQ(read_file("job.prn").find("N2999"), std::string::npos) << c.what;
    }
}

TEST_F(PrinterTargets, ASpoolerThatFloodsItsErrorsAndNeverEndsCostsNoMemoryAndEnds) {
    // 128 MB on its standard error before it reads the job, then it never
    // ends, nor does the child it left. The screen comes back while it
    // runs; memory (the program's, and the system's memory files) stays
    // as it was; at the end of the run it is ended, its first lines kept.
    long long shared_before = proc_kb("/proc/meminfo", "Shmem:");
    long long resident_before = proc_kb("/proc/self/status", "VmRSS:");
    const std::string spooler = std::string(kNoteGroup) +
                                "yes flood | head -c 134217728 >&2; cat > /dev/null; "
                                "sleep 1000 & exec sleep 1000";
    print_long_list_to(spooler);
    headless::check([&] {
        EXPECT_EQ(row(1).substr(0, 20), "  File   Edit   Prin");
        EXPECT_FALSE(error_box_shown());
        EXPECT_GT(running_in_group(spooler_group()), 0);
        EXPECT_LT(proc_kb("/proc/meminfo", "Shmem:") - shared_before, 32 * 1024);
        EXPECT_LT(proc_kb("/proc/self/status", "VmRSS:") - resident_before, 32 * 1024);
    });
    EXPECT_FALSE(run());
    platform::close();
    EXPECT_TRUE(group_gone(spooler_group()));
    EXPECT_EQ(platform::printer_failure_report(),
              "telbinder: printing on LPT1 failed (target " + spooler +
                  ")\n  the spooler did not end\n  flood\n  flood\n  flood\n");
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
    // progress. It is ended with the child it started.
    const std::string spooler = std::string(kNoteGroup) + "sleep 60 & exec sleep 60";
    print_long_list_to(spooler);
    headless::check([] { EXPECT_TRUE(error_box_shown()); });
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(run());
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::seconds(9));
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_EQ(platform::printer_failure_report(),
              "telbinder: printing on LPT1 failed (target " + spooler +
                  ")\n  it took nothing for 10 seconds; the spooler did not end\n");
    EXPECT_TRUE(group_gone(spooler_group()));
}

}  // namespace
