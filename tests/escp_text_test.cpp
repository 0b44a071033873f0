// The text printer targets' filter on the bytes the print engine really
// makes: each job printed on the headless paper, then turned into text.
#include "platform/escp_text.h"

#include <string>
#include <vector>

#include "core/text.h"
#include "tests/harness.h"
#include "tests/print_fixture.h"

namespace {

const std::string kF2 = keys::function_key(2);
const std::string kDate = "12-21-1994";
// Script steps besides keys: an Alt tap, a line printed, Esc typed meanwhile.
const std::string kAlt = "alt", kLinePrinted = "line", kEscWhilePrinting = "busy Esc";
// Letter quality on: ESC x 1 after the reset.
const std::string kLetterQuality = " 0 \r\n#Y\r\n#N\r\n#10\r\n#5\r\n#66\r\n#1\r\n#1\r\n";

// Ends n lines. After a finished line each CR LF stands for one blank line, so the counts below
// can be read as gaps on the page.
std::string lines(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += kCrLf;
    return out;
}

// The text of the job whole and, as a target gets it, a byte at a
// time: sequences and lines go on across writes.
std::vector<std::string> as_text(const std::string& bytes, int page_lines) {
    // The filter appends to its output, so each way of feeding it needs its own state and its own
    // string. The state has to live across calls: an escape sequence cut after its first byte is
    // completed only by a later write.
    std::string whole, piecewise;
    platform::EscpText a = platform::start_escp_text(page_lines);
    platform::escp_to_text(a, bytes, whole);
    platform::end_escp_text(a, whole);
    platform::EscpText b = platform::start_escp_text(page_lines);
    for (char byte : bytes)
        platform::escp_to_text(b, std::string_view(&byte, 1), piecewise);
    // Ending the job comes after the last byte, as only then can the filter know that nothing
    // follows what it still holds.
    platform::end_escp_text(b, piecewise);
    return {whole, piecewise};
}

// Builds the expected text of Phone List pages, free of printer codes. A page here comes to 60
// lines: 7 of header, 52 for entries and blank lines, and the page number.
class EscpText : public ProgramTest {
protected:
    // Phone List entries: the name, dots to column 35 and the phone.
    static std::string entry(const std::string& name, const std::string& phone) {
        // The name must be at most 31 characters, since the unsigned subtraction would wrap beyond
        // that. "Doe, Jane" has 9, so a space, 22 dots, two more dots and a space bring the phone
        // to column 36 of the entry.
        std::string line = name + " " + std::string(32 - name.size() - 1, '.') + ".. " + phone;
        return "          " + line + kCrLf;
    }
    // Five blank lines, the date and a rule. The ten characters of the date after 67 spaces end at
    // column 77, where the rule ends too.
    static std::string header() {
        return lines(5) + std::string(67, ' ') + kDate + kCrLf + "          " +
               std::string(67, '_') + kCrLf;
    }
    static std::string page_line(int n) {
        return std::string(40, ' ') + "Page " + std::to_string(n) + kCrLf;
    }
};

// Each case prints one job through the menu and compares its text with a page built by hand.
TEST_F(EscpText, EngineJobsAsText) {
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::string layouts;  // CARDX.LBL, for the label job
        std::string config;   // PH.CFG
        std::vector<std::string> keys;
        // 66 for the Phone Lists, 0 for the labels and the envelope, whose expected text has no
        // form feed.
        int page_lines;
        std::string text;
    };
    std::vector<std::string> many;
    std::string page1 = header(), page2 = header();
    // 47 entries fill the first page and the other 23 go to the second. With 5 and 29 blank lines
    // after them both come to 52 lines, which puts the page number on the same line of each.
    for (int i = 0; i < 70; ++i) {
        // The leading zero keeps alphabetical order the same as numeric order.
        std::string name = "Name " + std::string(i < 10 ? "0" : "") + std::to_string(i);
        many.push_back(record_line(name, 0, "555-" + std::to_string(1000 + i)));
        (i < 47 ? page1 : page2) += entry(name, "555-" + std::to_string(1000 + i));
    }
    page1 += lines(5) + page_line(1);
    page2 += lines(29) + page_line(2);
    std::string labels;
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i);
        labels += lines(i == 0 ? 2 : 3) + (i == 0 ? "Jürgen Müller" : "N" + n) + kCrLf +
                  (i == 0 ? "Straße 1" : "A" + n) + kCrLf + "C" + n + kCrLf;
    }
    const Case cases[] = {
        {"a Phone List page with its header and footer",
         {record_line("Doe, Jane", 0, "555-1234"), record_line("Roe, Richard")},
         "",
         kLetterQuality,
         {kAlt, "p", "p", keys::kEnter, kF2},
         66,
         header() + entry("Doe, Jane", "555-1234") + "          Roe, Richard " +
             std::string(21, '.') + kCrLf + lines(50) + page_line(1)},
        {"two pages of continuous paper: a form feed where the second begins",
         many,
         "",
         "",
         {kAlt, "p", "p", keys::kEnter, kF2},
         66,
         page1 + "\x0c" + page2},
        {"a label sheet, a name in code page 437",
         {full_record_line({"M\x81ller, J\x81rgen",
                            "Stra\xe1"
                            "e 1",
                            "C0"}),
          full_record_line({"N1", "A1", "C1"}), full_record_line({"N2", "A2", "C2"})},
         layout_line("One across", {2, 0, 6, 40, 1, 10, 0, 1, 0}),
         "",
         {kAlt, "p", "l", kF2, kF2},
         0,
         labels},
        {"an envelope",
         {full_record_line({"Doe, Jane", "1 Main St", "Springfield, IL 62701"})},
         "",
         "",
         {kAlt, "p", "e", kF2, kF2},
         0,
         lines(11) + std::string(30, ' ') + "Jane Doe" + kCrLf + std::string(30, ' ') +
             "1 Main St" + kCrLf + std::string(30, ' ') + "Springfield, IL 62701" + kCrLf},
        {"a job cancelled in the pause box after ten lines",
         many,
         "",
         "",
         {kAlt, "p", "p", keys::kEnter, kF2, kLinePrinted, kLinePrinted, kLinePrinted, kLinePrinted,
          kLinePrinted, kLinePrinted, kLinePrinted, kLinePrinted, kLinePrinted, kLinePrinted,
          kEscWhilePrinting, keys::kEsc},
         66,
         header() + entry("Name 00", "555-1000") + entry("Name 01", "555-1001") +
             entry("Name 02", "555-1002")},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        write_file("PH.DAT", data_file({}, c.records));
        if (!c.layouts.empty()) write_file("CARDX.LBL", c.layouts);
        if (!c.config.empty()) write_file("PH.CFG", c.config);
        // The whole script is queued before run() starts. The step words are told apart from real
        // keys here, and an empty check while busy lets one printed line go by.
        for (const auto& key : c.keys) {
            if (key == kAlt)
                headless::alt_tap();
            else if (key == kLinePrinted)
                headless::check_while_busy([] {});
            else if (key == kEscWhilePrinting)
                headless::key_while_busy(keys::kEsc);
            else
                headless::key(key);
        }
        EXPECT_FALSE(run()) << c.what;
        for (const auto& text : as_text(headless::printed(1), c.page_lines))
            EXPECT_EQ(text, c.text) << c.what;
    }
}

}  // namespace
