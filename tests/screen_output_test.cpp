#include "platform/screen_output.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/cp437.h"
#include "platform/terminal_glyphs.h"

namespace {

using platform::Cell;
using platform::kCols;
using platform::kRows;
using platform::TerminalControls;
using platform::TerminalScreen;
using platform::VideoMemory;

// Takes positions counted from 0 and writes them counted from 1: row 17, column 13 gives
// "\x1b[18;14H".
std::string ansi_move(int row, int col) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

// An xterm-like terminal: ECMA-48 SGR colours, 16 of them.
TerminalControls sgr_terminal(int colours = 16, bool join = true) {
    // With colours at 0 both colour tables stay empty and only bold and reverse are left to tell
    // cells apart. With join false the sequences stay whole, so a test can replace them first.
    TerminalControls c;
    c.clear = "\x1b[H\x1b[2J";
    c.reset = "\x1b(B\x1b[m";
    c.bold = "\x1b[1m";
    c.reverse = "\x1b[7m";
    c.colours = colours;
    // PC colour numbers to ANSI ones: blue 1 is ANSI 4.
    for (int pc = 0; pc < colours; ++pc) {
        // Swaps bits 0 and 2 and keeps bit 1: red 4 becomes 1, cyan 3 becomes 6, green 2 stays.
        int ansi = ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
        // Bright colours use the range from 90: PC colour 9 maps to 4 and gives 94.
        c.foreground[pc] = "\x1b[" + std::to_string(pc >= 8 ? 90 + ansi : 30 + ansi) + "m";
        // An attribute has three background bits here, so there are no bright backgrounds to fill
        // in.
        if (pc < 8) c.background[pc] = "\x1b[" + std::to_string(40 + ansi) + "m";
    }
    // A glyph can take several bytes, 0xC4 for example three, so its length is stored beside it.
    for (int ch = 0; ch < 256; ++ch) {
        std::string utf8 = platform::cp437_to_utf8(std::string(1, static_cast<char>(ch)));
        std::copy(utf8.begin(), utf8.end(), c.glyphs[ch].bytes);
        c.glyphs[ch].length = static_cast<uint8_t>(utf8.size());
    }
    c.move_to = ansi_move;
    // Has to come last, since it rewrites the sequences set above.
    if (join) platform::join_sgr_sequences(c);
    return c;
}

// The high half of the attribute is the background and the low half the foreground: 0x17 is white
// 7 on blue 1.
VideoMemory filled(uint8_t attr) {
    VideoMemory v;
    for (auto& row : v)
        row.fill(Cell{' ', attr});
    return v;
}

// An xterm-like terminal in an ISO 8859-1 locale: what the set lacks is
// drawn through xterm's alternate character set or by plain stand-ins.
TerminalControls latin1_terminal(int colours = 16, bool join = true) {
    TerminalControls c = sgr_terminal(colours, join);
    c.glyphs = platform::choose_glyphs(
        [](char32_t cp, char* bytes) -> size_t {
            if (cp >= 0x100 || (cp >= 0x80 && cp < 0xA0)) return 0;
            bytes[0] = static_cast<char>(cp);
            return 1;
        },
        "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~");
    c.enter_alternate = "\x1b(0";
    c.leave_alternate = "\x1b(B";
    return c;
}

// Replays terminal output on a model screen: cursor addressing, SGR with
// the parameters 0, 1, 7, 30-37, 40-47 and 90-97, clear, the alternate
// character set switched with ESC ( 0 and ESC ( B, UTF-8 or single-byte text
// with xterm's deferred wrap. What the program meant to show is read back as
// attribute bytes in its own colour numbering.
struct ModelTerminal {
    struct Shown {
        std::string glyph = " ";
        int fg = -1, bg = -1;
        bool bold = false, reverse = false;
        bool alternate = false;
    };
    std::array<std::array<Shown, kCols>, kRows> cells;
    int row = 0, col = 0;
    Shown pen;
    bool alternate = false;
    bool utf8 = true;
    int sequences = 0;

    // Swapping the same two bits again undoes the mapping, so this is its own inverse: 4 goes back
    // to 1.
    static int pc_of(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

    void sgr(const std::string& parameters) {
        size_t at = 0;
        // The body runs at least once, so the empty list of "\x1b[m" counts as a single 0 and
        // resets. "0;37;44" clears the pen, then sets foreground 7 and background 1.
        do {
            size_t end = parameters.find(';', at);
            std::string p = parameters.substr(at, end == std::string::npos ? end : end - at);
            int n = p.empty() ? 0 : std::stoi(p);
            if (n == 0)
                pen = Shown{};
            else if (n == 1)
                pen.bold = true;
            else if (n == 7)
                pen.reverse = true;
            else if (n >= 30 && n <= 37)
                pen.fg = pc_of(n - 30);
            else if (n >= 90 && n <= 97)
                pen.fg = 8 + pc_of(n - 90);
            else if (n >= 40 && n <= 47)
                pen.bg = pc_of(n - 40);
            else
                ADD_FAILURE() << "unknown SGR parameter " << n;
            at = end == std::string::npos ? end : end + 1;
        } while (at != std::string::npos);
    }

    void feed(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size();) {
            if (bytes[i] == '\x1b' && bytes[i + 1] == '(') {
                ASSERT_TRUE(bytes[i + 2] == 'B' || bytes[i + 2] == '0') << "at " << i;
                alternate = bytes[i + 2] == '0';
                i += 3;
                continue;
            }
            if (bytes[i] == '\x1b') {
                ASSERT_EQ(bytes[i + 1], '[') << "at " << i;
                size_t end = bytes.find_first_of("HJmK", i + 2);
                ASSERT_NE(end, std::string::npos);
                std::string parameters = bytes.substr(i + 2, end - i - 2);
                ++sequences;
                if (bytes[end] == 'H') {
                    size_t semi = parameters.find(';');
                    row = parameters.empty() ? 0 : std::stoi(parameters.substr(0, semi)) - 1;
                    col = parameters.empty() ? 0 : std::stoi(parameters.substr(semi + 1)) - 1;
                } else if (bytes[end] == 'J') {
                    for (auto& r : cells)
                        r.fill(Shown{" ", pen.fg, pen.bg, false, false});
                } else if (bytes[end] == 'm') {
                    sgr(parameters);
                }
                i = end + 1;
                continue;
            }
            ASSERT_GE(static_cast<unsigned char>(bytes[i]), 0x20) << "control byte at " << i;
            size_t length = 1;
            while (utf8 && i + length < bytes.size() && (bytes[i + length] & 0xC0) == 0x80)
                ++length;
            ASSERT_LT(row, kRows);
            ASSERT_LT(col, kCols) << "text written past the last column";
            Shown& cell = cells[row][col];
            cell = pen;
            cell.glyph = bytes.substr(i, length);
            cell.alternate = alternate;
            ++col;
            if (col == kCols) col = kCols;  // deferred wrap: stays until moved
            i += length;
        }
    }

    // The attribute byte the cell shows, as the program numbers colours.
    int attr(int r, int c, int colours) const {
        // Without colours only two facts can be read back: bold as 8 and reverse as 0x40. With
        // eight colours bold stands for the bright half, so foreground 7 with bold reads as 15.
        const Shown& s = cells[r][c];
        if (colours == 0) return (s.bold ? 8 : 0) | (s.reverse ? 0x40 : 0);
        return s.bg * 16 + s.fg + (s.bold ? 8 : 0);
    }
};

void expect_shows(const ModelTerminal& model, const VideoMemory& video, int colours,
                  const TerminalControls* stand_ins = nullptr) {
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const Cell& cell = video[r][c];
            if (stand_ins) {
                const platform::Glyph& glyph = stand_ins->glyphs[cell.ch];
                ASSERT_EQ(model.cells[r][c].glyph, std::string(glyph.bytes, glyph.length))
                    << r << "," << c;
                ASSERT_EQ(model.cells[r][c].alternate, glyph.alternate) << r << "," << c;
            } else {
                ASSERT_EQ(model.cells[r][c].glyph,
                          platform::cp437_to_utf8(std::string(1, static_cast<char>(cell.ch))))
                    << r << "," << c;
                ASSERT_FALSE(model.cells[r][c].alternate) << r << "," << c;
            }
            int attr = cell.attr & 0x7F;
            if (colours == 0) attr = (attr & 0x08) | ((attr >> 4) >= 4 ? 0x40 : 0);
            ASSERT_EQ(model.attr(r, c, colours), attr) << r << "," << c;
        }
    }
}

// Screens of random boxes of random characters, updated again and again.
void expect_random_updates_shown(const TerminalControls& controls, int colours, unsigned seed,
                                 bool stand_ins) {
    TerminalScreen screen;
    ModelTerminal model;
    model.utf8 = !stand_ins;
    std::mt19937 random(seed);
    VideoMemory video = filled(0x17);
    for (int update = 0; update < 200; ++update) {
        // A few boxes of one colour and text, as the program draws them.
        int boxes = static_cast<int>(random() % 4);
        for (int b = 0; b < boxes; ++b) {
            int r0 = static_cast<int>(random() % kRows), c0 = static_cast<int>(random() % kCols);
            int h = 1 + static_cast<int>(random() % 5), w = 1 + static_cast<int>(random() % 30);
            auto attr = static_cast<uint8_t>(random() % 128);
            for (int r = r0; r < std::min(kRows, r0 + h); ++r) {
                for (int c = c0; c < std::min(kCols, c0 + w); ++c)
                    video[r][c] = {static_cast<uint8_t>(random() % 256), attr};
            }
        }
        if (update == 100) screen.valid = false;  // as after a resize
        std::string out;
        platform::render_screen(controls, video, 21, 76, screen, out);
        model.feed(out);
        expect_shows(model, video, colours, stand_ins ? &controls : nullptr);
        if (testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(model.row, 21);
        EXPECT_EQ(model.col, 76);
    }
    EXPECT_EQ(screen.stand_ins_shown, stand_ins);
}

TEST(ScreenOutput, RandomUpdatesShowExactlyTheCells) {
    for (int colours : {16, 8, 0}) {
        expect_random_updates_shown(sgr_terminal(colours), colours, colours + 1, false);
        if (HasFatalFailure()) return;
    }
}

// xterm's reset sequence switches the alternate set off as well; a plain
// SGR 0 does not. With 8 colours bold goes off by a reset, again and again.
TEST(ScreenOutput, RandomUpdatesShowTheStandInsInTheirCharacterSet) {
    for (bool join : {true, false}) {
        expect_random_updates_shown(latin1_terminal(8, join), 8, join ? 7 : 8, true);
        if (HasFatalFailure()) return;
    }
}

TEST(ScreenOutput, TheAlternateSetIsSwitchedOnlyAroundItsGlyphs) {
    TerminalControls controls = latin1_terminal();
    TerminalScreen screen;
    VideoMemory video = filled(0x17);
    std::string out;
    platform::render_screen(controls, video, 0, 0, screen, out);
    EXPECT_EQ(out.substr(0, 14), "\x1b(B\x1b[0m\x1b[H\x1b[2J")
        << "a full screen starts in the normal set";
    const std::string row = "\xDA\xC4 \x10 M\x81ller \xC4\xBF";
    for (size_t i = 0; i < row.size(); ++i)
        video[3][2 + i].ch = static_cast<uint8_t>(row[i]);
    EXPECT_FALSE(screen.stand_ins_shown);
    out.clear();
    platform::render_screen(controls, video, 0, 0, screen, out);
    EXPECT_EQ(out, "\x1b[4;3H\x1b(0lq\x1b(B > M\xFCller \x1b(0qk\x1b[1;1H");
    EXPECT_TRUE(screen.stand_ins_shown);
    EXPECT_TRUE(screen.alternate) << "left on between updates";

    video[24][79].ch = 0xC4;
    out.clear();
    platform::render_screen(controls, video, 24, 79, screen, out);
    EXPECT_EQ(out, "\x1b[25;80Hq\x1b[25;80H");
    // Before text of the program's own and before the terminal is given back.
    out.clear();
    platform::leave_alternate_set(controls, screen, out);
    EXPECT_EQ(out, "\x1b(B");
    out.clear();
    platform::leave_alternate_set(controls, screen, out);
    EXPECT_EQ(out, "") << "already off";

    // With the locale's own glyphs nothing is switched.
    TerminalControls utf8 = sgr_terminal();
    TerminalScreen utf8_screen;
    out.clear();
    platform::render_screen(utf8, video, 0, 0, utf8_screen, out);
    EXPECT_EQ(out.find("\x1b(0"), std::string::npos);
    EXPECT_FALSE(utf8_screen.stand_ins_shown);
}

TEST(ScreenOutput, ChangesCostOnlyTheirBytes) {
    TerminalControls controls = sgr_terminal();
    TerminalScreen screen;
    VideoMemory video = filled(0x17);
    std::string out;
    platform::render_screen(controls, video, 0, 0, screen, out);
    // The full repaint begins with 4 bytes of reset, 3 of home and 4 of clear, so the first colour
    // sequence starts at byte 11.
    EXPECT_EQ(out.substr(0, 11), "\x1b[0m\x1b[H\x1b[2J");
    EXPECT_EQ(out.substr(11, 10), "\x1b[0;37;44m") << "foreground and background together";

    struct Case {
        const char* what;
        void (*change)(VideoMemory&);
        std::string bytes;
    };
    // The cases build on each other and their order matters: each starts from the cells, colours
    // and cursor the one before left. The third recolours the '3' written by the second, and the
    // fifth has to switch back from the fourth's 0x70. In it the three blanks between the changes
    // cost less than a move of seven bytes, while the next case has a gap of 16 cells against a
    // move of eight.
    const Case cases[] = {
        {"nothing changed", [](VideoMemory&) {}, ""},
        {"one character", [](VideoMemory& v) { v[17][13].ch = '3'; }, "\x1b[18;14H3\x1b[1;1H"},
        {"its foreground", [](VideoMemory& v) { v[17][13].attr = 0x14; },
         "\x1b[18;14H\x1b[31m3\x1b[1;1H"},
        {"both colours of two cells, in one sequence",
         [](VideoMemory& v) {
             v[2][3] = v[2][4] = {'x', 0x70};
         },
         "\x1b[3;4H\x1b[30;47mxx\x1b[1;1H"},
        {"two changes a short gap apart: the gap is written again",
         [](VideoMemory& v) { v[10][3].ch = v[10][7].ch = 'y'; },
         "\x1b[11;4H\x1b[37;44my   y\x1b[1;1H"},
        {"a long gap: a move", [](VideoMemory& v) { v[12][3].ch = v[12][20].ch = 'z'; },
         "\x1b[13;4Hz\x1b[13;21Hz\x1b[1;1H"},
        {"code page 437 text as UTF-8", [](VideoMemory& v) { v[24][0].ch = 0xC4; },
         "\x1b[25;1H\xe2\x94\x80\x1b[1;1H"},
    };
    for (const Case& c : cases) {
        c.change(video);
        out.clear();
        platform::render_screen(controls, video, 0, 0, screen, out);
        EXPECT_EQ(out, c.bytes) << c.what;
    }
}

TEST(ScreenOutput, BrightColoursOnEightColourTerminalsAreBold) {
    TerminalControls controls = sgr_terminal(8);
    TerminalScreen screen;
    VideoMemory video = filled(0x1F);
    std::string out;
    platform::render_screen(controls, video, 0, 0, screen, out);
    // Foreground 15 is sent as bold (1) plus colour 7 (37).
    EXPECT_EQ(out.substr(11, 12), "\x1b[0;1;37;44m");
    video[0][0].attr = 0x17;  // bold off needs a reset
    out.clear();
    // The first call left the cursor on the changed cell, and writing it ends on the requested
    // column 1, so no move is needed on either side.
    platform::render_screen(controls, video, 0, 1, screen, out);
    EXPECT_EQ(out, "\x1b[0;37;44m ");
}

TEST(ScreenOutput, SequencesOtherThanSgrGoOutOneByOne) {
    TerminalControls controls = sgr_terminal(16, false);
    // These made-up strings are not SGR and cannot be merged, which makes each one visible in the
    // output.
    for (int pc = 0; pc < 16; ++pc)
        controls.foreground[pc] = "<f" + std::to_string(pc) + ">";
    for (int pc = 0; pc < 8; ++pc)
        controls.background[pc] = "<b" + std::to_string(pc) + ">";
    controls.reset = "<reset>";
    TerminalScreen screen;
    VideoMemory video = filled(0x17);
    std::string out;
    platform::render_screen(controls, video, 0, 0, screen, out);
    EXPECT_EQ(out.substr(0, 21), "<reset>\x1b[H\x1b[2J<reset>");
    EXPECT_EQ(out.substr(21, 8), "<f7><b1>");
    // Only the foreground changes, from 7 to 14, so no background string is expected.
    video[1][1].attr = 0x1E;
    out.clear();
    platform::render_screen(controls, video, 1, 2, screen, out);
    EXPECT_EQ(out, "\x1b[2;2H<f14> ");
}

TEST(ScreenOutput, BottomRightCellStaysUnwrittenWhereItWouldScroll) {
    TerminalControls controls = sgr_terminal();
    // On such a terminal writing the last cell would scroll the screen, so the 'b' must not be
    // sent at all, while its neighbour still is.
    controls.last_cell_scrolls = true;
    TerminalScreen screen;
    ModelTerminal model;
    VideoMemory video = filled(0x17);
    video[24][78].ch = 'a';
    video[24][79].ch = 'b';
    std::string out;
    platform::render_screen(controls, video, 0, 0, screen, out);
    model.feed(out);
    EXPECT_EQ(model.cells[24][78].glyph, "a");
    EXPECT_EQ(model.cells[24][79].glyph, " ");
    EXPECT_EQ(out.find('b'), std::string::npos);
}

TEST(ScreenOutput, SgrParametersAreRecognised) {
    // A null second member means not recognised: a character set prefix, another final letter, a
    // private '?' or no sequence at all. An empty parameter list is different; it is a valid
    // reset.
    const std::pair<const char*, const char*> cases[] = {
        {"\x1b[31m", "31"},    {"\x1b[38;5;9m", "38;5;9"},
        {"\x1b[m", ""},        {"\x1b(B\x1b[m", nullptr},
        {"\x1b[31H", nullptr}, {"\x1b[?25m", nullptr},
        {"", nullptr},
    };
    for (auto [sequence, parameters] : cases) {
        auto found = platform::sgr_parameters(sequence);
        if (parameters) {
            ASSERT_TRUE(found.has_value()) << sequence + 1;
            EXPECT_EQ(*found, parameters);
        } else {
            EXPECT_FALSE(found.has_value()) << sequence + 1;
        }
    }
    // Joining strips each sequence to its parameters, so they can be combined later: "\x1b[94m"
    // becomes "94".
    TerminalControls joined = sgr_terminal(16, false);
    platform::join_sgr_sequences(joined);
    EXPECT_TRUE(joined.joined_sgr);
    EXPECT_EQ(joined.foreground[9], "94");
    EXPECT_EQ(joined.background[1], "44");
    EXPECT_EQ(joined.bold, "1");
    TerminalControls mixed = sgr_terminal(16, false);
    // The text after the m makes this more than a plain SGR sequence, and bold then has to stay a
    // complete sequence too.
    mixed.reverse = "\x1b[7m$<2>";
    platform::join_sgr_sequences(mixed);
    EXPECT_FALSE(mixed.joined_sgr) << "one sequence of another kind keeps them all apart";
    EXPECT_EQ(mixed.bold, "\x1b[1m");
}

}  // namespace
