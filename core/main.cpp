#include "core/command_line.h"
#include "core/startup.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (auto status = apply_command_line(argc, argv)) return finish_standard_output(*status);
    platform::require_terminal();
    return run_telbinder();
}
