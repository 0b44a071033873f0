#include "core/command_line.h"
#include "core/startup.h"

int main(int argc, char** argv) {
    if (auto status = apply_command_line(argc, argv)) return *status;
    return run_telbinder();
}
