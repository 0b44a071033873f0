// Whether standard input and output are a terminal, told before anything is
// read or touched. Whether the terminal's type can show a full screen is told
// when its description is read (platform/terminal_description.cpp), once.
#include "platform/terminal_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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
}

}  // namespace platform
