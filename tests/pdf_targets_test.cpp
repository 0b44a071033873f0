// The pdf: printer targets through the real program: a file gets the PDF
// whole once the job ends and is refused where an export's file would be
// (and no file target is ever the phone book's); a missing font is a
// printer that is not ready; lp and lpr are told the paper of an envelope
// and the pitch of a text job in small print.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/platform.h"
#include "tests/harness.h"
#include "tests/print_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kF2 = keys::function_key(2);

class PdfTargets : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::filesystem::create_directories("install/bin");
        headless::set_program_folder((dir_ / "install/bin").string());
        write_file("PH.DAT", book_);
    }
    static void print_one() {
        headless::key("\x0f");
        headless::key(kF2);
    }
    static bool box_says(const std::string& message) {
        return row(12).find(message + "...   PRESS ANY KEY to continue.") != std::string::npos;
    }
    // The files in the folder whose names start with `prefix`.
    static int files_starting(const std::string& prefix) {
        int count = 0;
        for (const auto& entry : fs::directory_iterator("."))
            count += entry.path().filename().string().starts_with(prefix);
        return count;
    }

    const std::string book_ = data_file({}, numbered_records(70, "Name "));
};

TEST_F(PdfTargets, AFileGetsTheWholePdfWhenTheJobEnds) {
    write_file("job.pdf", "the last job");
    // Single sheets: the job waits for the next sheet after its first page.
    write_file("PH.CFG", " 0 \r\n#N\r\n#Y\r\n#10\r\n#5\r\n#66\r\n#1\r\n#1\r\n");
    platform::set_printer_target(1, "pdf:job.pdf");
    choose_print_item("p");
    headless::key(keys::kEnter);
    headless::key(kF2);
    headless::check([] {
        ASSERT_NE(row(12).find("PRESS ANY KEY when ready for NEXT SHEET"), std::string::npos);
        EXPECT_EQ(read_file("job.pdf"), "the last job");
        EXPECT_EQ(files_starting("job.pdf.tmp-"), 1);
    });
    headless::key(keys::kEnter);
    EXPECT_FALSE(run());
    std::string pdf = read_file("job.pdf");
    EXPECT_TRUE(pdf.starts_with("%PDF-1.4\n"));
    EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
    EXPECT_NE(pdf.find("/Type/Pages/Count 2/"), std::string::npos);
    EXPECT_EQ(files_starting("job.pdf.tmp-"), 0);
    // Job after job, the file is the last one's PDF, not the PDFs one after
    // another.
    print_one();
    EXPECT_FALSE(run());
    EXPECT_NE(read_file("job.pdf").find("/Type/Pages/Count 1/"), std::string::npos);
    EXPECT_EQ(read_file("job.pdf").find("%PDF", 1), std::string::npos);
}

TEST_F(PdfTargets, AFileIsRefusedWhereAnExportsWouldBe) {
    fs::create_directory("folder.pdf");
    fs::create_symlink("PH.DAT", "book.pdf");
    const struct {
        const char* target;
        const char* message;
        const char* why;
    } cases[] = {
        {"pdf:PH.DAT", "FILE BELONGS TO THE PHONE BOOK", "it belongs to the phone book"},
        {"pdf:book.pdf", "FILE BELONGS TO THE PHONE BOOK", "it belongs to the phone book"},
        {"pdf:folder.pdf", "FILE IS A FOLDER", "it is a folder"},
        // A file that is appended to is never the phone book either.
        {"PH.DAT", "FILE BELONGS TO THE PHONE BOOK", "it belongs to the phone book"},
        {"text:book.pdf", "FILE BELONGS TO THE PHONE BOOK", "it belongs to the phone book"},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        const std::string target = c.target;
        platform::set_printer_target(1, target);
        print_one();
        headless::check([&] { EXPECT_TRUE(box_says(c.message)) << c.target << ": " << row(12); });
        headless::type("q");
        EXPECT_FALSE(run()) << c.target;
        EXPECT_EQ(platform::printer_failure_report(),
                  "telbinder: printing on LPT1 failed (target " + target + ")\n  " + c.why + "\n");
        EXPECT_EQ(read_file("PH.DAT"), book_);
        EXPECT_TRUE(fs::is_directory("folder.pdf"));
        EXPECT_EQ(files_starting("PH.DAT.tmp-") + files_starting("folder.pdf"), 1);
    }
}

TEST_F(PdfTargets, WithoutTheFontThePrinterIsNotReady) {
    // A fontconfig that knows no fonts.
    write_file("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    ::setenv("FONTCONFIG_FILE", (dir_ / "fonts.conf").c_str(), 1);
    platform::set_printer_target(1, "pdf:|touch spooler-started");
    print_one();
    headless::check([] { EXPECT_TRUE(box_says("DEVICE NOT READY")) << row(12); });
    headless::type("q");
    EXPECT_FALSE(run());
    ::unsetenv("FONTCONFIG_FILE");
    EXPECT_EQ(platform::printer_failure_report(),
              "telbinder: printing on LPT1 failed (target pdf:|touch spooler-started)\n"
              "  no PDF can be made: there is no monospaced TrueType font such as DejaVu Sans "
              "Mono (package fonts-dejavu-core)\n");
    EXPECT_FALSE(exists("spooler-started"));
}

TEST_F(PdfTargets, LpIsToldAnEnvelopesPaperAndATextJobsSmallPrint) {
    // lp as the program finds it: the options it was given and the job.
    write_file("lp", "#!/bin/sh\nprintf '%s\\n' \"$*\" > lp.options\ncat > lp.job\n");
    ::chmod("lp", 0755);
    write_file("CARDX.LBL", layout_line("3 across, small print", {0, 2, 6, 42, 3, 0, 1, 0, 0}));
    const std::function<void()> labels = [] {
        choose_print_item("l");
        headless::key(kF2);
        headless::key(kF2);
    };
    const std::function<void()> envelope = [] {
        choose_print_item("e");
        headless::key(kF2);
        headless::key(kF2);
    };
    const struct {
        const char* target;
        std::function<void()> print;
        const char* options;
        const char* job_starts;
    } cases[] = {
        {"pdf:|./lp -s", envelope, "-o media=na_number-10_4.125x9.5in -s", "%PDF-"},
        {"pdf:|./lp -s", print_one, "-s", "%PDF-"},
        {"pdf:|./lp -s", labels, "-s", "%PDF-"},
        {"text:|./lp -s -d office", labels, "-o cpi=15 -s -d office", "  N0"},
        {"text:|./lp -s", print_one, "-s", "\r\n"},
        {"|./lp -o raw", labels, "-o raw", "\x1b@\x1bg"},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        write_file("PH.DAT", data_file({}, {record_line("N0")}));
        platform::set_printer_target(1, c.target);
        c.print();
        EXPECT_FALSE(run()) << c.target;
        EXPECT_EQ(read_file("lp.options"), std::string(c.options) + "\n") << c.target;
        EXPECT_TRUE(read_file("lp.job").starts_with(c.job_starts)) << c.target;
    }
}

}  // namespace
