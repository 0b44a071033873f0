// The terminal backend's check that it has a full-screen terminal to run in.
#pragma once

#include <string>

namespace platform {

// Ends the program with the problem on standard error and status 1.
[[noreturn]] void refuse_terminal(const std::string& problem);
std::string terminal_type();

}  // namespace platform
