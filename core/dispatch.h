// From a key on the main screen to a command, and from a command code to
// what runs.
#pragma once

#include "core/app_state.h"

// The seven menu definitions, menus 0 to 6.
void set_menu_definitions();
// Acts on the last key; returns where the main loop goes on.
Redraw interpret_key();
// Runs the command for a command code (menu * 16 + item).
Redraw run_command(int code);
