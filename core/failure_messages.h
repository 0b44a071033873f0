// The words for a failure code, as the error box and the command line show
// them: "DISK FULL", "SYSTEM ERROR 62", ...
#pragma once

#include <string>

std::string failure_message(int code);
