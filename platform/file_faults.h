// Failures a file output is made to meet, so that tests can see what a full
// disk or a broken device does half-way. Only the headless backend sets any.
#pragma once

#include <string>

namespace platform {

// The failure code the output to file `name` meets at `step` (0: the open,
// n: the n-th write, -1: the close), or 0 for none.
int file_fault(const std::string& name, int step);

}  // namespace platform
