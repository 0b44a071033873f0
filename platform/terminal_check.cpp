// Whether standard input and output are a terminal that can show a full
// screen; looked up in the terminal database without sending it anything.
// In a file of its own: term.h defines macros with common names.
#include "platform/terminal_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "platform/platform.h"

namespace platform {

[[noreturn]] void refuse_terminal(const std::string& problem) {
    std::fprintf(stderr,
                 "telbinder: %s.\nRun it in a full-screen terminal, with TERM naming the "
                 "terminal's type (such as xterm-256color).\n",
                 problem.c_str());
    std::exit(1);
}

std::string terminal_type() {
    const char* type = std::getenv("TERM");
    return type ? type : "";
}

void require_terminal() {
    if (!::isatty(STDIN_FILENO)) refuse_terminal("standard input is not a terminal");
    if (!::isatty(STDOUT_FILENO)) refuse_terminal("standard output is not a terminal");
    if (terminal_type().empty()) refuse_terminal("TERM is not set");
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK)
        refuse_terminal("the terminal type \"" + terminal_type() + "\" is unknown");
    char* move_cursor = tigetstr("cup");
    bool full_screen = move_cursor && move_cursor != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    cur_term = nullptr;
    if (!full_screen)
        refuse_terminal("the terminal type \"" + terminal_type() + "\" cannot show a full screen");
}

}  // namespace platform
