#include <array>
#include <string>
#include <vector>

#include "core/text.h"
#include "tests/harness.h"
#include "tests/print_fixture.h"

namespace {

using ReturnAddress = std::array<std::string, 4>;

const ReturnAddress kFirst = {"Me", "1 My St", "My Town", ""};
const ReturnAddress kThird = {"Third", "3 Rd", "", ""};
const ReturnAddress kFourth = {"Fourth", "", "", "4 Last"};
const ReturnAddress kBlank = {"", "", "", ""};

// The printed positions of the three styles: the addressee's first line and
// column, and the line of the extra line 7.
struct Style {
    const char* shown;
    int addressee_line, column, extra_line;
};
const Style kStyles[] = {
    {"Business (4-1/8 x 9-1/2) ", 12, 31, 20},
    {"Personal (3-5/8 x 6-1/2) ", 10, 16, 16},
    {"Greeting (5-1/4 x 7-1/2) ", 15, 23, 26},
};

class Envelopes : public ProgramTest {
protected:
    // PH.CFG with the default settings and return addresses 1, 3 and 4 (2 is
    // empty); a book of the given records.
    void book(const std::vector<std::array<std::string, 3>>& records) {
        std::string cfg = " 0 \r\n";
        for (const char* s :
             {"N", "N", "10", "5", "66", "1", "1", "", "", "1200", "T", "", "Y", "", "", ""})
            cfg += std::string("#") + s + "\r\n";
        for (const auto& address : {kFirst, kBlank, kThird, kFourth}) {
            for (const auto& line : address)
                cfg += "#" + line + "\r\n";
        }
        write_file("PH.CFG", cfg);
        std::vector<std::string> lines;
        for (const auto& r : records)
            lines.push_back(full_record_line({r[0], r[1], r[2]}));
        write_file("PH.DAT", data_file({}, lines));
    }
    void doe() { book({{"Doe, Jane", "1 Elm St", "Springfield"}}); }

    // The bytes of an envelope: line 1 a blank line, the return address on
    // lines 2 to 5 at column 4, the addressee and the extra line where the
    // style puts them, each blank line a space after the 3-space margin.
    static std::string envelope(const Style& style, const ReturnAddress& from,
                                const std::array<std::string, 3>& to,
                                const std::string& extra = "") {
        std::string out = kInit + " " + kCrLf;
        int line = 1;
        for (const auto& text : from) {
            out += "   " + f32(text) + kCrLf;
            ++line;
        }
        auto blank_lines_until = [&](int target) {
            for (; line + 1 < target; ++line)
                out += "    " + kCrLf;
        };
        const std::string indent(static_cast<size_t>(style.column - 1), ' ');
        blank_lines_until(style.addressee_line);
        for (const auto& text : to) {
            out += indent + f32(text) + kCrLf;
            ++line;
        }
        if (!extra.empty()) {
            blank_lines_until(style.extra_line);
            out += indent + f32(extra) + kCrLf;
        }
        return out + kFormFeed + kInit;
    }
    static void print_now() {
        headless::key(keys::function_key(2));
        headless::key(keys::function_key(2));
    }
};

TEST_F(Envelopes, StylesWithAndWithoutTheExtraLine) {
    for (int style = 0; style < 3; ++style) {
        for (const std::string extra : {"", "Attn: Accounts"}) {
            headless::reset(kTestStart, kTestFreeMemory);
            doe();
            choose_print_item("e");
            for (int i = 0; i < style; ++i)
                headless::key(keys::function_key(3));
            if (!extra.empty()) {
                headless::key(keys::kUp);  // from the first line up to the last
                headless::type(extra);
            }
            print_now();
            EXPECT_FALSE(run());
            EXPECT_EQ(
                headless::printed(1),
                envelope(kStyles[style], kFirst, {"Jane Doe", "1 Elm St", "Springfield"}, extra))
                << style << " '" << extra << "'";
        }
    }
}

TEST_F(Envelopes, ThePicture) {
    doe();
    choose_print_item("e");
    headless::check([] {
        // The field editor's cursor stands on the first character.
        EXPECT_EQ(text_at(4, 8, 31), pad("e", 31));
        EXPECT_EQ(attr(4, 7), 0x3F);
        EXPECT_EQ(text_at(4, 68, 6), "┌────┐");
        EXPECT_EQ(text_at(5, 68, 6), "│    │");
        EXPECT_EQ(text_at(7, 68, 6), "└────┘");
        EXPECT_EQ(attr(4, 68), 0x70);
        EXPECT_EQ(text_at(10, 29, 32), pad("Jane Doe", 32));
        EXPECT_EQ(text_at(12, 29, 32), pad("Springfield", 32));
        EXPECT_EQ(attr(14, 29), 0x3F);  // the place of the extra line
        EXPECT_EQ(text_at(20, 7, 42), "Envelope Style:  Business (4-1/8 x 9-1/2) ");
        EXPECT_EQ(attr(20, 24), 0x3E);
        EXPECT_EQ(text_at(25, 15, 52), "F2 print   F3 style   F5 return address   ESC cancel");
        EXPECT_EQ(headless::cursor_row(), 4);
    });
    headless::key(kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1), "");
    EXPECT_EQ(headless::printer_jobs(1), 0);
}

// F5 goes through return addresses 1 to 4, the pre-printed one and back to
// 1, and takes the addressee from the record again.
TEST_F(Envelopes, F5FiveTimes) {
    doe();
    choose_print_item("e");
    for (int i = 0; i < 4; ++i)
        headless::key(keys::kDown);
    headless::type("X");  // an edit of the Name, undone by F5
    const std::vector<ReturnAddress> shown = {
        kBlank,
        kThird,
        kFourth,
        {"", "        Use pre-printed", "        return address.", ""},
        kFirst};
    for (const auto& address : shown) {
        headless::key(keys::function_key(5));
        headless::check([address] {
            // From the second character: the field editor's cursor covers the
            // first of the line it edits.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(text_at(4 + i, 8, 31), pad(address[i], 32).substr(1)) << address[0] << i;
            EXPECT_EQ(text_at(10, 30, 31), pad("ane Doe", 31));
        });
    }
    headless::key(kEsc);
    EXPECT_FALSE(run());
}

TEST_F(Envelopes, PrePrintedReturnAddress) {
    doe();
    choose_print_item("e");
    for (int i = 0; i < 4; ++i)
        headless::key(keys::function_key(5));
    const std::pair<std::string, int> moves[] = {
        {"", 10},          {keys::kUp, 10},   {keys::kUp, 10},  {keys::kDown, 11},
        {keys::kDown, 12}, {keys::kDown, 14}, {keys::kTab, 10}, {keys::kEnter, 11}};
    for (const auto& [key, cursor_row] : moves) {
        if (!key.empty()) headless::key(key);
        headless::check([cursor_row] { EXPECT_EQ(headless::cursor_row(), cursor_row); });
    }
    print_now();
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1),
              envelope(kStyles[0], kBlank, {"Jane Doe", "1 Elm St", "Springfield"}));
}

TEST_F(Envelopes, F3ThreeTimesAndTheStyleAfterAPreview) {
    doe();
    choose_print_item("e");
    for (int n = 1; n <= 4; ++n) {
        headless::key(keys::function_key(3));
        headless::check([n] { EXPECT_EQ(text_at(20, 24, 25), kStyles[n % 3].shown) << n; });
    }
    headless::key(keys::function_key(2));
    headless::key(keys::function_key(4));
    headless::check([] {
        std::string preview = read_file("PREVIEW.DAT");
        ASSERT_EQ(preview.size(), 12u * 122);
        // Personal: the addressee on line 10 after the 3-space margin, at column 16.
        EXPECT_EQ(preview.substr(9 * 122, 122), pad("10" + std::string(15, ' ') + "Jane Doe", 122));
    });
    headless::key(keys::function_key(2));  // prints what was previewed
    headless::check(
        [] { EXPECT_EQ(text_at(11, 18, 45), "      ALIGN the ENVELOPE in the PRINTER      "); });
    headless::key(keys::function_key(2));
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1),
              envelope(kStyles[1], kFirst, {"Jane Doe", "1 Elm St", "Springfield"}));
}

TEST_F(Envelopes, Names) {
    struct Case {
        std::string name, printed;
        const char* first_name_first;
    };
    const Case cases[] = {
        {"Doe, Jane", "Jane Doe", "Y"},
        {"ACME INC., Sales", "ACME INC., Sales", "Y"},
        {"Doe, Jane", "Doe, Jane", "N"},
    };
    for (const auto& c : cases) {
        headless::reset(kTestStart, kTestFreeMemory);
        book({{c.name, "1 Elm St", "Springfield"}});
        std::string cfg = read_file("PH.CFG");
        write_file("PH.CFG", cfg.replace(cfg.find("#Y\r\n"), 4,
                                         std::string("#") + c.first_name_first + "\r\n"));
        choose_print_item("e");
        print_now();
        EXPECT_FALSE(run());
        EXPECT_EQ(headless::printed(1),
                  envelope(kStyles[0], kFirst, {c.printed, "1 Elm St", "Springfield"}))
            << c.name;
    }
}

TEST_F(Envelopes, EscInTheAlignmentBoxOrThePauseBox) {
    doe();
    choose_print_item("e");
    headless::key(keys::function_key(2));
    headless::key(kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1), "");
    // Esc, then Esc again, while printing: the rest is dropped, the form
    // feed still ejects the envelope, no ESC @ follows.
    headless::reset(kTestStart, kTestFreeMemory);
    choose_print_item("e");
    headless::key(keys::function_key(2));
    headless::key(keys::function_key(2));
    headless::key_while_busy(kEsc);
    headless::key(kEsc);
    EXPECT_FALSE(run());
    EXPECT_EQ(headless::printed(1), kInit + kFormFeed);
}

}  // namespace
