// The engine's own jobs printed through the real program to a pdf: target
// and read back with poppler: each line of the printer bytes is on the page
// and at the place the paper puts it (column c at c / pitch inches, line l
// at l / 6 inches from the sheet's top left corner), whole, and every
// character reads back as the Unicode character of its code page 437 byte.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "tests/harness.h"
#include "tests/pdf_reading.h"
#include "tests/print_fixture.h"

namespace {

const std::string kF2 = keys::function_key(2);
constexpr char kPdf[] = "job.pdf";

// A line of the printer bytes as paper shows it: its page and line from 0,
// its characters per inch and its bytes (code page 437).
struct PaperLine {
    int page = 0, line = 0, pitch = 10;
    std::string text;
};

// The printer bytes line by line, each page ending at a form feed or after
// `lines_per_page` lines, the pitch as ESC @ and ESC g set it.
std::vector<PaperLine> paper_lines(const std::string& bytes, int lines_per_page) {
    std::vector<PaperLine> lines;
    PaperLine current;
    int pitch = 10;
    auto end_line = [&] {
        if (current.text.find_first_not_of(' ') != std::string::npos) lines.push_back(current);
        current.text.clear();
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (b == '\x1b' && i + 1 < bytes.size()) {
            char letter = bytes[++i];
            if (letter == '@') pitch = 10;
            if (letter == 'g') pitch = 15;
            if (letter == 'x') ++i;  // letter quality: one parameter byte
        } else if (b == '\n') {
            end_line();
            if (++current.line == lines_per_page) {
                ++current.page;
                current.line = 0;
            }
        } else if (b == '\x0c') {
            end_line();
            if (current.line > 0) ++current.page;
            current.line = 0;
        } else if (b != '\r') {
            if (current.text.empty()) current.pitch = pitch;
            current.text += b;
        }
    }
    end_line();
    return lines;
}

// A text as pdftotext gives a line of it: words with one space between.
// A no-break space (byte 0xFF) is a space to it, too.
std::string as_words(std::string utf8) {
    for (size_t at; (at = utf8.find("\u00a0")) != std::string::npos;)
        utf8.replace(at, 2, " ");
    std::string out;
    for (char c : utf8) {
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

double column_x(int column, int pitch) {
    return column * 72.0 / pitch;
}

// A place the formula puts a text at, stated outright for each job.
struct Spot {
    int page, line, column, pitch;
    std::string starts;  // the word there
};

struct Job {
    const char* name;
    std::function<void()> print;  // the keys, from the main screen to the last one
    PdfPageSize paper;
    int pages;
    std::vector<Spot> spots;
};

class PdfPrintouts : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::filesystem::create_directories("install/bin");
        headless::set_program_folder((dir_ / "install/bin").string());
        book();
    }
    // 31 records: record 0 has a rule of box characters in its notes,
    // records 1 and 2 every code page 437 character from 0x21 on.
    void book() {
        std::vector<std::string> records;
        for (int i = 0; i < 31; ++i) {
            std::string n = (i < 10 ? "0" : "") + std::to_string(i);
            std::array<std::string, 9> f = {"Name " + n, n + " Elm St", "Town " + n, "555-01" + n};
            if (i == 0) f[5] = std::string(32, '\xc4');
            if (i == 1) {
                for (int b = 0x80; b <= 0xff; ++b)
                    f[5 + (b - 0x80) / 32] += static_cast<char>(b);
            }
            if (i == 2) {
                for (int b = 0x21; b <= 0x7f; ++b)
                    f[5 + (b - 0x21) / 32] += static_cast<char>(b);
            }
            records.push_back(full_record_line(f));
        }
        write_file("PH.DAT", data_file({}, records));
    }
    static void label_layout(const std::array<int, 9>& values) {
        write_file("CARDX.LBL", layout_line("Sheet", values));
    }
    static void list(const std::string& letter) {
        choose_print_item(letter);
        headless::key(keys::kEnter);
        headless::key(kF2);
    }
    static void labels() {
        choose_print_item("l");
        headless::key(kF2);
        headless::key(kF2);
        headless::key(keys::kEnter);  // the next sheet
    }
    static void envelope(int style) {
        choose_print_item("e");
        for (int i = 0; i < style; ++i)
            headless::key(keys::function_key(3));
        headless::key(kF2);
        headless::key(kF2);
    }
    // The job's printer bytes, as the paper of a port without a target gets
    // them.
    std::string printer_bytes(const Job& job) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        job.print();
        EXPECT_FALSE(run()) << job.name;
        return headless::printed(1);
    }
    void print_to_pdf(const Job& job) {
        headless::reset(kTestStart, kTestFreeMemory);
        headless::set_program_folder((dir_ / "install/bin").string());
        std::remove(kPdf);
        platform::set_printer_target(1, std::string("pdf:") + kPdf);
        job.print();
        EXPECT_FALSE(run()) << job.name;
    }
};

TEST_F(PdfPrintouts, TheEnginesJobsLandWhereThePaperPutsThem) {
    if (!have_poppler()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) is not installed";
    const PdfPageSize kLetter{612, 792};
    // Envelopes lie on their side: No. 10 is 9-1/2 x 4-1/8 inches, 24 lines.
    const Job jobs[] = {
        {"Phone List",
         [] { list("p"); },
         kLetter,
         1,
         // After the top margin of 5 lines the header (a blank title, the
         // date) and the entries, all after the left margin of 10; the
         // page number on the 60th line.
         {{0, 5, 67, 10, "12-21-1994"},
          {0, 6, 10, 10, "___"},
          {0, 7, 10, 10, "Name"},
          {0, 59, 40, 10, "Page"}}},
        {"Complete List",
         [] { list("c"); },
         kLetter,
         3,
         {{0, 7, 10, 10, "Name"}, {0, 9, 45, 10, "────────────────────────────────"}}},
        {"Print One",
         [] {
             headless::key("\x0f");
             headless::key(kF2);
         },
         kLetter,
         1,
         {{0, 1, 10, 10, "Name"}}},
        // 3 across in small print: the labels of a row on one line, 41
        // columns apart at 15 characters per inch; 30 labels to a sheet.
        {"Letter sheet, 3 x 10, small print",
         [] {
             label_layout({3, 3, 6, 49, 3, 10, 1, 1, 0});
             labels();
         },
         kLetter,
         2,
         {{0, 3, 3, 15, "Name"},
          {0, 3, 85, 15, "Name"},
          {0, 57, 85, 15, "Name"},
          {1, 3, 3, 15, "Name"}}},
        {"Letter sheet, 2 x 10",
         [] {
             label_layout({3, 3, 6, 50, 2, 10, 0, 1, 0});
             labels();
         },
         kLetter,
         2,
         {{0, 3, 3, 10, "Name"}, {0, 3, 45, 10, "Name"}, {0, 59, 45, 10, "Town"}}},
        {"Business envelope",
         [] { envelope(0); },
         {684, 297},
         1,
         {{0, 11, 30, 10, "Name"}, {0, 13, 30, 10, "Town"}}},
        {"Personal envelope", [] { envelope(1); }, {468, 261}, 1, {{0, 9, 15, 10, "Name"}}},
    };
    for (const Job& job : jobs) {
        const std::string bytes = printer_bytes(job);
        print_to_pdf(job);
        SCOPED_TRACE(job.name);
        ASSERT_TRUE(exists(kPdf));
        EXPECT_TRUE(pdf_index_is_whole(read_file(kPdf)));
        std::vector<PdfPageSize> sizes = pdfinfo_page_sizes(kPdf);
        EXPECT_EQ(sizes.size(), static_cast<size_t>(job.pages));
        for (const auto& size : sizes)
            EXPECT_EQ(size, job.paper) << size.width << " x " << size.height;

        std::vector<PdfWord> words = pdftotext_words(kPdf);
        // The words of each line of each page; a word off the lines of
        // 1/6 inch, or off the paper, is a fault.
        std::map<std::pair<int, int>, std::vector<PdfWord>> on_line;
        for (const auto& w : words) {
            int line = static_cast<int>(std::lround(w.top / 12));
            EXPECT_NEAR(w.top, line * 12.0, kHalfMillimetre) << w.text;
            EXPECT_LE(w.right, job.paper.width + kHalfMillimetre) << w.text;
            on_line[{w.page, line}].push_back(w);
        }
        const int lines_per_page = static_cast<int>(job.paper.height / 12);
        const std::vector<PaperLine> lines = paper_lines(bytes, lines_per_page);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().page + 1, job.pages);
        EXPECT_EQ(on_line.size(), lines.size()) << "a line was wrapped, lost or made up";
        for (const auto& paper : lines) {
            auto found = on_line.find({paper.page, paper.line});
            if (found == on_line.end()) {
                ADD_FAILURE() << "page " << paper.page << " line " << paper.line << " is missing";
                continue;
            }
            std::vector<PdfWord>& ws = found->second;
            std::sort(ws.begin(), ws.end(), [](auto& a, auto& b) { return a.x < b.x; });
            int column = static_cast<int>(paper.text.find_first_not_of(' '));
            EXPECT_NEAR(ws.front().x, column_x(column, paper.pitch), kHalfMillimetre)
                << "page " << paper.page << " line " << paper.line;
            std::string read;
            for (const auto& w : ws)
                read += (read.empty() ? "" : " ") + w.text;
            EXPECT_EQ(read, as_words(platform::cp437_to_utf8(paper.text)))
                << "page " << paper.page << " line " << paper.line;
        }
        for (const Spot& spot : job.spots) {
            auto found = on_line.find({spot.page, spot.line});
            ASSERT_NE(found, on_line.end()) << spot.page << " " << spot.line;
            bool there = false;
            for (const auto& w : found->second) {
                there |= std::abs(w.x - column_x(spot.column, spot.pitch)) < kHalfMillimetre &&
                         w.text.starts_with(spot.starts);
            }
            EXPECT_TRUE(there) << spot.starts << " at page " << spot.page << " line " << spot.line
                               << " column " << spot.column;
        }
    }
}

}  // namespace
