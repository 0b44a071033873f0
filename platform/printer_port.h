// What each backend provides for the printer ports behind the output
// channels: one job at a time per port, opened, written and closed.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace platform::printer_port {

// Opens port 1..4 for the job and returns a handle for the calls below.
int open(int port, const PrinterJob& job);
void write(int handle, std::string_view bytes);
// Hands the target what it takes at once, or waiting for it only until a
// key is typed (`until_key`); true once every byte written so far has
// reached it.
bool send(int handle, bool until_key);
// Every byte written so far has reached the target.
void flush(int handle);
// Ends the job: the last bytes delivered, a failure reported.
void close(int handle);
// Ends the job without waiting for it or reporting anything.
void abandon(int handle);

}  // namespace platform::printer_port
