// The words for a failure code, as the error box and the command line show
// them: "DISK FULL", "SYSTEM ERROR 62", ...
#pragma once

#include <string>

std::string failure_message(int code);
// The words for a failure while a file is read, as the command line's
// reports give them after "cannot read": a missing file is not found, a
// file the user may not read is not "read only".
std::string read_failure_message(int code);
