// The terminal backend's output: the bytes that take a terminal from what
// it shows to the cell buffer, built as one string so that every screen
// update leaves in one write. Works on sequences read from the terminal's
// description when the screen opens, so it runs without a terminal too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// One code page 437 character as the terminal draws it
// (platform/terminal_glyphs.h).
struct Glyph {
    char bytes[4] = {' '};
    uint8_t length = 1;
    // Not in the locale's character set: a line-drawing character or a
    // plain one stands in for it.
    bool stand_in = false;
    bool alternate = false;  // the stand-in is in the alternate character set
};

// The terminal's control sequences, as bytes ready to send.
struct TerminalControls {
    std::string clear;    // clears the screen and homes the cursor
    std::string reset;    // every attribute off
    std::string bold;     // bright foregrounds where only 8 colours exist
    std::string reverse;  // light backgrounds on a terminal without colours
    int colours = 0;      // foreground colours: 16, 8, or 0 for none
    std::array<std::string, 16> foreground;
    std::array<std::string, 8> background;
    // The attribute sequences above hold ECMA-48 SGR parameters only ("31"
    // for ESC [ 31 m): several changes go out as one sequence.
    bool joined_sgr = false;
    // Writing the bottom-right cell scrolls the screen (auto margins without
    // the deferred wrap of xterm and its kind): that cell stays unwritten.
    bool last_cell_scrolls = false;
    std::array<Glyph, 256> glyphs;  // code page 437 characters, encoded
    // Switch the alternate (line-drawing) character set on and off (smacs,
    // rmacs); empty where no glyph is in it.
    std::string enter_alternate, leave_alternate;
    std::string (*move_to)(int row, int col) = nullptr;  // 0-based
};

// Turns the attribute sequences into SGR parameters, and sets joined_sgr,
// when every one of them is a plain ESC [ parameters m.
void join_sgr_sequences(TerminalControls& controls);

// The parameters of an ESC [ ... m sequence, or nothing for any other.
std::optional<std::string> sgr_parameters(std::string_view sequence);

// What the terminal shows, as far as the output knows.
struct TerminalScreen {
    VideoMemory cells{};
    bool valid = false;            // false: the next update clears and paints all
    int pen = -1;                  // the attribute byte in effect, -1 unknown
    int row = -1, col = -1;        // the cursor, 0-based, -1 unknown
    bool alternate = false;        // the alternate character set is on
    bool stand_ins_shown = false;  // a glyph was drawn by a stand-in
};

// Switches the alternate character set off where it is on: before text the
// program writes itself, and before giving the terminal back.
void leave_alternate_set(const TerminalControls& controls, TerminalScreen& screen,
                         std::string& out);

// Appends to `out` what makes the terminal show `video` with the cursor at
// (cursor_row, cursor_col), 0-based, and notes it in `screen`. Cells that
// the terminal shows already cost nothing.
void render_screen(const TerminalControls& controls, const VideoMemory& video, int cursor_row,
                   int cursor_col, TerminalScreen& screen, std::string& out);

}  // namespace platform
