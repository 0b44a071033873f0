// Start-up: creates the application state, shows the splash, sizes and
// loads the phone book, then runs the main loop until the program ends.
#pragma once

// Returns the exit status once the exit sequence has run.
int run_telbinder();
