#include <cstdio>
#include <string>

#include "core/command_line.h"
#include "core/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (auto status = apply_command_line(argc, argv)) return finish_standard_output(*status);
    platform::require_terminal();
    int status = run_telbinder();
    // A printer or a phone application that failed is told on the terminal
    // the user gets back, in its own words: the screen only said DEVICE NOT
    // READY or MODEM NOT RESPONDING.
    platform::close();
    std::string failure = platform::printer_failure_report() + platform::dial_failure_report();
    std::fputs(failure.c_str(), stderr);
    return status;
}
