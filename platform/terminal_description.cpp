#include "platform/terminal_description.h"

#include <term.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/platform.h"
#include "platform/terminal_check.h"

namespace platform::terminal_description {
namespace {

// A string capability as terminfo gives it, or null when the terminal has
// none (terminfo answers -1 for a name that is no string capability).
const char* raw_sequence(const char* name) {
    const char* s = tigetstr(name);
    return s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

// Padding delays ($<5>) left out: terminals that need them have long gone.
std::string without_padding(const char* sequence) {
    std::string bytes;
    if (!sequence) return bytes;
    for (const char* p = sequence; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            if (const char* close = std::strchr(p, '>')) {
                p = close;
                continue;
            }
        }
        bytes += *p;
    }
    return bytes;
}

// The cursor address nearly every terminal has, ANSI's ("\E[%i%p1%d;%p2%dH",
// some with a padding delay): its move is written here at once, ESC [ row ;
// col H counted from 1.
constexpr std::string_view kAnsiCursorAddress = "\x1b[%i%p1%d;%p2%dH";

std::string ansi_cursor_move(int row, int col) {
    std::string move = "\x1b[";
    auto append_number = [&](int number) {
        char digits[12];
        move.append(digits, std::to_chars(digits, std::end(digits), number).ptr);
    };
    append_number(row + 1);
    move += ';';
    append_number(col + 1);
    move += 'H';
    return move;
}

}  // namespace

void read() {
    require_terminal();
    int status = 0;  // asked for, so that a failure returns instead of ending the program
    if (setupterm(nullptr, STDOUT_FILENO, &status) != 0)
        refuse_terminal("the terminal type \"" + terminal_type() + "\" is unknown");
    if (!raw_sequence("cup"))
        refuse_terminal("the terminal type \"" + terminal_type() + "\" cannot show a full screen");
}

std::string sequence(const char* name) {
    return without_padding(raw_sequence(name));
}

std::string sequence(const char* name, int first) {
    const char* s = raw_sequence(name);
    return s ? without_padding(tiparm(s, first)) : std::string();
}

std::string sequence(const char* name, int first, int second) {
    const char* s = raw_sequence(name);
    return s ? without_padding(tiparm(s, first, second)) : std::string();
}

// The screen's output moves the cursor often, and terminfo works a move out
// anew each time, running the capability's little program (a first screen
// takes over a hundred moves, some 1,500 instructions each there). Other
// terminals' moves once made are kept, a full screen's worth of row starts
// and more.
std::string move_to(int row, int col) {
    static const char* const cup = raw_sequence("cup");
    static const bool ansi = without_padding(cup) == kAnsiCursorAddress;
    if (ansi) return ansi_cursor_move(row, col);
    struct Move {
        int row = -1, col = -1;
        std::string bytes;
    };
    static std::array<Move, 128> made;
    // 31 is odd: the starts of 128 rows, (row, 0), never share a place.
    Move& move = made[static_cast<size_t>(row * 31 + col) % made.size()];
    if (move.row != row || move.col != col)
        move = {row, col, without_padding(tiparm(cup, row, col))};
    return move.bytes;
}

bool flag(const char* name) {
    return tigetflag(name) > 0;
}

int number(const char* name) {
    int n = tigetnum(name);
    return n >= 0 ? n : -1;
}

}  // namespace platform::terminal_description
