// The clock line of the main screen.
#pragma once

#include <string>

#include "platform/platform.h"

// "3:04:05 PM   Wednesday   Dec 21, 1994   "
std::string clock_line(const platform::DateTime& t);
// Draws the clock line on row 18 when the main screen allows it.
void show_clock();
void start_clock();
void stop_clock();
