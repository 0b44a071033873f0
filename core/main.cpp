#include "core/startup.h"
#include "export/command_line_convert.h"

int main(int argc, char** argv) {
    if (auto status = run_conversion_command(argc, argv)) return *status;
    return run_telbinder();
}
