// The on-line help: a window over a help file of 60-byte lines, moved a line
// at a time or from one topic heading to the next.
#pragma once

#include <string>

inline constexpr char kHelpFileName[] = "CARDX.HLP";

// Shows the help file (the one in the current folder, else the shipped
// copy) until Esc, or reports that there is none. Clears the screen; the
// caller redraws its own. Opens where the last use was left.
void show_help(const std::string& file_name);
