// Start-up: creates the application state, shows the splash, sizes and
// loads the phone book, then runs the main loop until the program ends.
#pragma once

#include <string>

// Returns the exit status once the exit sequence has run.
int run_telbinder();

// Takes the current folder's phone book for this process, and clears away
// what a killed save of an earlier run left. When another Telbinder has the
// phone book, returns the message that says so instead.
std::string take_phone_book();
