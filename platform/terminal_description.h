// The terminal's description (terminfo): read once when the screen opens,
// then asked for the control sequences the terminal backend sends itself.
// Only the description is read: the program keeps its own screen, modes and
// output, so no curses screen is set up.
#pragma once

#include <string>

namespace platform::terminal_description {

// Reads the description of the terminal that TERM names, or ends the program
// (platform/terminal_check.h) when there is none or it cannot show a full
// screen.
void read();

// A capability's sequence without padding delays, empty when the terminal
// has none; with parameters, instantiated for them.
std::string sequence(const char* name);
std::string sequence(const char* name, int first);
std::string sequence(const char* name, int first, int second);
// Moves the cursor to (row, col), 0-based.
std::string move_to(int row, int col);
bool flag(const char* name);
int number(const char* name);  // -1 when the terminal has none

}  // namespace platform::terminal_description
