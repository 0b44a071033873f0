// The one error handler and the exit sequence, the only way the program ends.
#pragma once

// The exit status when changed records could not be saved in PH.DAT.
constexpr int kExitDataNotSaved = 1;

// Shows the error box for the failure and waits for a key. Returns true when
// the user chose to leave (X) and the exit sequence has run; false when the
// main loop goes on at its full redraw.
bool handle_failure(int code);
// Resets the modem, saves changed data, writes the configuration and gives the screen back;
// returns true once the program may end. A step that fails is skipped, but a
// failed save of changed records is reported in the error box when the user
// can be asked: X leaves without them, any other key returns false, to go
// back to the main screen with the records still in memory. When nobody can
// be asked (the terminal hung up, the program was told to stop), the records
// go to PH.DAT.save and the exit status is kExitDataNotSaved.
bool exit_sequence(bool can_ask = true);
