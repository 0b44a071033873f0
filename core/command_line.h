// The command line: where the printer ports and serial ports lead, and the
// usual --help and --version. Without options the program runs as it always
// has.
#pragma once

#include <optional>

// Applies the options to the platform. Returns the exit status when the
// program should end at once (after --help, --version or a bad option), or
// nothing when it should go on and start.
std::optional<int> apply_command_line(int argc, char** argv);
// Ends standard output after the program wrote to it instead of starting:
// a write or close that failed (a full disk, say) is reported on standard
// error and turns `status` into 2, never a silent success.
int finish_standard_output(int status);
