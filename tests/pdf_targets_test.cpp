// The pdf: printer targets through the real program: a file gets the PDF
// whole once the job ends and is refused where an export's file would be
// (and no file target is ever the phone book's); the font is looked for
// where systems and users put it, or taken from the file named, and a
// missing one is a printer that is not ready; lp and lpr are told the paper
// of an envelope and the pitch of a text job in small print.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/pdf_font.h"
#include "platform/platform.h"
#include "tests/harness.h"
#include "tests/print_fixture.h"
#include "tests/scoped_environment.h"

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

TEST_F(PdfTargets, TheFontIsLookedForWhereSystemsAndUsersPutIt) {
    // Each case's font file: no font, so the report names the one taken.
    const std::string no_font = "not a font";
    const std::string unusable = " cannot be used: it is no monospaced TrueType font\n";
    const struct {
        const char* what;
        std::vector<std::string> files;  // under the test's folder; the first is taken
        std::string named;               // TELBINDER_PDF_FONT, below the folder
        std::string data_home;           // XDG_DATA_HOME, below the folder
        std::string why;                 // after "no PDF can be made: "
    } cases[] = {
        {"nowhere",
         {},
         "",
         "",
         "there is no monospaced TrueType font such as DejaVu Sans Mono (package "
         "fonts-dejavu-core)\n"},
        {"a system's folder",
         {"system/fonts/truetype/dejavu/DejaVuSansMono.ttf", "more/fonts/TTF/DejaVuSansMono.ttf"},
         "",
         "",
         ""},
        {"another system's, in the second data folder",
         {"more/fonts/dejavu-sans-mono-fonts/DejaVuSansMono.ttf"},
         "",
         "",
         ""},
        {"the user's, before the system's",
         {"home/.local/share/fonts/DejaVuSansMono.ttf", "home/.fonts/DejaVuSansMono.ttf",
          "system/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
         "",
         "",
         ""},
        {"the user's older folder", {"home/.fonts/dejavu/DejaVuSansMono.ttf"}, "", "", ""},
        {"the user's data folder as XDG_DATA_HOME names it",
         {"data/fonts/truetype/DejaVuSansMono.ttf", "home/.local/share/fonts/DejaVuSansMono.ttf"},
         "",
         "data",
         ""},
        {"the one TELBINDER_PDF_FONT names, before all",
         {"mine.ttf", "home/.fonts/DejaVuSansMono.ttf"},
         "mine.ttf",
         "",
         ""},
        {"TELBINDER_PDF_FONT naming no file",
         {"home/.fonts/DejaVuSansMono.ttf"},
         "gone.ttf",
         "",
         "the font DIR/gone.ttf cannot be used: it cannot be read\n"},
        {"TELBINDER_PDF_FONT naming a folder",
         {"home/.fonts/DejaVuSansMono.ttf"},
         "home",
         "",
         "the font DIR/home cannot be used: it is not a file\n"},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        fs::remove_all("home");
        for (const char* folder : {"system", "more", "data"})
            fs::remove_all(folder);
        ::unlink("mine.ttf");
        for (const std::string& file : c.files) {
            fs::create_directories(fs::path(file).parent_path().empty()
                                       ? fs::path(".")
                                       : fs::path(file).parent_path());
            write_file(file, no_font);
        }
        fs::create_directories("home");
        ScopedEnvironment environment;
        const std::string dir = fs::current_path().string();
        environment.set("HOME", dir + "/home");
        // One relative folder, which is passed over.
        environment.set("XDG_DATA_DIRS", "system:" + dir + "/system:" + dir + "/more/");
        if (c.data_home.empty())
            environment.unset("XDG_DATA_HOME");
        else
            environment.set("XDG_DATA_HOME", dir + "/" + c.data_home);
        if (c.named.empty())
            environment.unset("TELBINDER_PDF_FONT");
        else
            environment.set("TELBINDER_PDF_FONT", dir + "/" + c.named);

        platform::set_printer_target(1, "pdf:|touch spooler-started");
        print_one();
        headless::check([&] { EXPECT_TRUE(box_says("DEVICE NOT READY")) << c.what << row(12); });
        headless::type("q");
        EXPECT_FALSE(run()) << c.what;
        std::string why = c.why.empty() ? "the font DIR/" + c.files[0] + unusable : c.why;
        if (size_t at = why.find("DIR"); at != std::string::npos) why.replace(at, 3, dir);
        EXPECT_EQ(platform::printer_failure_report(),
                  "telbinder: printing on LPT1 failed (target pdf:|touch spooler-started)\n"
                  "  no PDF can be made: " +
                      why)
            << c.what;
        EXPECT_FALSE(exists("spooler-started")) << c.what;
    }
}

// The font file TELBINDER_PDF_FONT names makes the PDF the same font makes
// from where it was found.
TEST_F(PdfTargets, TheFontNamedMakesThePdfOfThatFont) {
    std::string why;
    std::optional<platform::PdfFont> found = platform::load_pdf_font(why);
    if (!found) GTEST_SKIP() << "no font for the PDF: " << why;
    platform::set_printer_target(1, "pdf:found.pdf");
    print_one();
    EXPECT_FALSE(run());
    fs::copy_file(found->file, "copy.ttf");
    ScopedEnvironment environment;
    environment.set("TELBINDER_PDF_FONT", (dir_ / "copy.ttf").string());
    environment.set("XDG_DATA_DIRS", (dir_ / "nothing").string());
    headless::reset(kTestStart, kTestFreeMemory);
    platform::set_printer_target(1, "pdf:named.pdf");
    print_one();
    EXPECT_FALSE(run());
    ASSERT_TRUE(read_file("found.pdf").starts_with("%PDF-1.4\n"));
    EXPECT_EQ(read_file("named.pdf"), read_file("found.pdf"));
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
