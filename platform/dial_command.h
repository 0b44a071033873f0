// Dialing through a command, the parts both backends share: the words of
// "tel:COMMAND" and the lines that tell a failed dial after exit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::dial_command {

inline constexpr std::string_view kPrefix = "tel:";

// COMMAND split into words at blanks; quotes ('...' or "...") keep blanks
// in a word. No shell is involved, so nothing in the words is interpreted.
std::vector<std::string> words(std::string_view command);

// Each backend's own: the port dials through COMMAND from now on, or
// through its modem again when COMMAND is empty.
void set(int port, std::string_view command);

// "telbinder: COM1 (tel:xdg-open) did not dial: REASON" and, where the
// command said anything, its first lines as a spooler's are shown.
std::string failure_report(int port, std::string_view command, std::string_view reason,
                           std::string_view said);

}  // namespace platform::dial_command
