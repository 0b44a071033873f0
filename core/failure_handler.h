// The one error handler and the exit sequence, the only way the program ends.
#pragma once

#include <string>

// "DISK FULL", "SYSTEM ERROR 62", ...
std::string failure_message(int code);
// Shows the error box for the failure and waits for a key. Returns true when
// the user chose to leave (X) and the exit sequence has run; false when the
// main loop goes on at its full redraw.
bool handle_failure(int code);
// Resets the modem, saves changed data, writes the configuration and gives
// the screen back. Nothing in it is reported: a step that fails is skipped.
void exit_sequence();
