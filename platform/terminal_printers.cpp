// The terminal backend's printer ports: each port sends its jobs to the
// target given on the command line.
#include "platform/platform.h"
#include "platform/printer_port.h"
#include "platform/printer_targets.h"

namespace platform {

void set_printer_target(int port, const std::string& target) {
    printer_targets::set(port, target);
}

std::string printer_failure_report() {
    return printer_targets::failure_report();
}

namespace printer_port {

int open(int port, const PrinterJob& job) {
    return printer_targets::open(port, job);
}
void write(int handle, std::string_view bytes) {
    printer_targets::write(handle, bytes);
}
bool send(int handle, bool until_key) {
    return printer_targets::send(handle, until_key);
}
void flush(int handle) {
    printer_targets::flush(handle);
}
void close(int handle) {
    printer_targets::close(handle);
}
void abandon(int handle) {
    printer_targets::abandon(handle);
}

}  // namespace printer_port
}  // namespace platform
