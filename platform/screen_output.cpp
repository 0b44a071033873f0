#include "platform/screen_output.h"

#include <algorithm>

namespace platform {
namespace {

// Unchanged cells up to this many between two changes in one row are
// written again, in the pen they already have, instead of moving past them.
constexpr int kLongestRewrite = 3;

// How one attribute byte shows on this terminal.
struct Look {
    int fg = -1, bg = -1;  // -1: no colours
    bool bold = false, reverse = false;
};

Look look_of(const TerminalControls& c, int attr) {
    Look look;
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    if (c.colours < 16 && fg >= 8) {
        look.bold = true;
        fg &= 7;
    }
    if (c.colours > 0) {
        look.fg = fg;
        look.bg = bg;
    } else {
        look.reverse = bg >= 4;
    }
    return look;
}

void set_pen(const TerminalControls& c, TerminalScreen& s, int attr, std::string& out) {
    if (s.pen == attr) return;
    Look to = look_of(c, attr);
    Look from = s.pen >= 0 ? look_of(c, s.pen) : Look{};
    // Bold and reverse are switched off only by a reset of everything.
    bool reset = s.pen < 0 || (from.bold && !to.bold) || (from.reverse && !to.reverse);
    const std::string* parts[5];
    int count = 0;
    static const std::string kResetParameter = "0";
    auto add = [&](bool wanted, const std::string& part) {
        if (wanted && !part.empty()) parts[count++] = &part;
    };
    // A reset sequence of its own may switch the alternate character set
    // off too (xterm's does, a plain SGR 0 does not): it goes off first, so
    // that the set's state stays known.
    if (reset && !c.joined_sgr) leave_alternate_set(c, s, out);
    add(reset, c.joined_sgr ? kResetParameter : c.reset);
    add(to.bold && (reset || !from.bold), c.bold);
    add(to.reverse && (reset || !from.reverse), c.reverse);
    add(to.fg >= 0 && (reset || to.fg != from.fg), c.foreground[std::max(to.fg, 0)]);
    add(to.bg >= 0 && (reset || to.bg != from.bg), c.background[std::max(to.bg, 0)]);
    s.pen = attr;
    if (count == 0) return;
    if (!c.joined_sgr) {
        for (int i = 0; i < count; ++i)
            out += *parts[i];
        return;
    }
    out += "\x1b[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ';';
        out += *parts[i];
    }
    out += 'm';
}

// A glyph drawn in the other character set than the one in effect
// switches the terminal over.
void switch_character_set(const TerminalControls& c, TerminalScreen& s, const Glyph& glyph,
                          std::string& out) {
    s.stand_ins_shown |= glyph.stand_in;
    if (glyph.alternate == s.alternate) return;
    out += glyph.alternate ? c.enter_alternate : c.leave_alternate;
    s.alternate = glyph.alternate;
}

void append_glyph(const TerminalControls& c, TerminalScreen& s, uint8_t ch, std::string& out) {
    const Glyph& glyph = c.glyphs[ch];
    // Where the locale's set has every glyph, neither holds.
    if (glyph.stand_in || s.alternate) [[unlikely]]
        switch_character_set(c, s, glyph, out);
    // Most cells are letters and spaces, one byte: a full screen is 2,000
    // cells, and appending a byte costs a third of appending bytes.
    if (glyph.length == 1) {
        out.push_back(glyph.bytes[0]);
    } else {
        out.append(glyph.bytes, glyph.length);
    }
}

// True when the cells from the cursor up to `col` can simply be written
// again: few, and all in the pen in effect.
bool rewrite_reaches(const TerminalScreen& s, const VideoMemory& video, int row, int col) {
    if (s.row != row || s.col > col || col - s.col > kLongestRewrite) return false;
    for (int c = s.col; c < col; ++c) {
        if (video[row][c].attr != s.pen) return false;
    }
    return true;
}

void write_cell(const TerminalControls& c, TerminalScreen& s, const VideoMemory& video, int row,
                int col, std::string& out) {
    if (s.row != row || s.col != col) {
        if (rewrite_reaches(s, video, row, col)) {
            for (int k = s.col; k < col; ++k)
                append_glyph(c, s, video[row][k].ch, out);
        } else {
            out += c.move_to(row, col);
        }
    }
    Cell cell = video[row][col];
    set_pen(c, s, cell.attr, out);
    append_glyph(c, s, cell.ch, out);
    s.cells[row][col] = cell;
    // After the last column, col is kCols: no cell's place, so the next
    // cell is always reached by a move.
    s.row = row;
    s.col = col + 1;
}

}  // namespace

void leave_alternate_set(const TerminalControls& controls, TerminalScreen& screen,
                         std::string& out) {
    if (!screen.alternate) return;
    out += controls.leave_alternate;
    screen.alternate = false;
}

std::optional<std::string> sgr_parameters(std::string_view sequence) {
    if (sequence.size() < 3 || sequence.substr(0, 2) != "\x1b[" || sequence.back() != 'm')
        return std::nullopt;
    std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    bool plain = std::all_of(parameters.begin(), parameters.end(),
                             [](char ch) { return (ch >= '0' && ch <= '9') || ch == ';'; });
    if (!plain) return std::nullopt;
    return std::string(parameters);
}

void join_sgr_sequences(TerminalControls& controls) {
    std::string* sequences[2 + 16 + 8] = {&controls.bold, &controls.reverse};
    int count = 2;
    for (auto& s : controls.foreground)
        sequences[count++] = &s;
    for (auto& s : controls.background)
        sequences[count++] = &s;
    for (std::string* s : sequences) {
        if (!s->empty() && !sgr_parameters(*s)) return;
    }
    for (std::string* s : sequences) {
        if (!s->empty()) *s = *sgr_parameters(*s);
    }
    controls.joined_sgr = true;
}

void render_screen(const TerminalControls& controls, const VideoMemory& video, int cursor_row,
                   int cursor_col, TerminalScreen& screen, std::string& out) {
    bool everything = !screen.valid;
    if (everything) {
        // Whatever wrote on the terminal may have left the alternate
        // character set on.
        screen.alternate = true;
        leave_alternate_set(controls, screen, out);
        out += controls.joined_sgr ? "\x1b[0m" : controls.reset;
        out += controls.clear;
        screen.pen = -1;
        screen.row = screen.col = 0;
        screen.valid = true;
    }
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            if (!everything && screen.cells[r][c] == video[r][c]) continue;
            if (controls.last_cell_scrolls && r == kRows - 1 && c == kCols - 1) {
                screen.cells[r][c] = video[r][c];
                continue;
            }
            write_cell(controls, screen, video, r, c, out);
        }
    }
    if (screen.row != cursor_row || screen.col != cursor_col) {
        out += controls.move_to(cursor_row, cursor_col);
        screen.row = cursor_row;
        screen.col = cursor_col;
    }
}

}  // namespace platform
