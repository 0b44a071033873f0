// The terminal backend's serial ports: COM1 and COM2 on the devices the
// command line names.
#include <array>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

std::array<std::string, 3> devices = {"", "/dev/ttyS0", "/dev/ttyS1"};

}  // namespace

void set_serial_device(int port, const std::string& device) {
    if (port == 1 || port == 2) devices[port] = device;
}

}  // namespace platform
