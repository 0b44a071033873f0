// Failures a file output is made to meet, so that tests can see what a full
// disk or a broken device does half-way, and changes made to a folder at the
// moment a file of it is opened. Only the headless backend makes any.
#pragma once

#include <string>

namespace platform {

// The failure code the output to file `name` meets at `step` (0: the open,
// n: the n-th write, -1: the close), or 0 for none.
int file_fault(const std::string& name, int step);

// Called just before a file found by listing a folder is opened by its
// path: the headless backend runs what a test asked for there, so that the
// test can swap the file for a link or a FIFO between listing and open.
void before_listed_file_opens(const std::string& path);

}  // namespace platform
