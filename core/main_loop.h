// The main loop: redraws the main screen at the level the last command asked
// for, reads the next key and runs what it stands for, until the exit
// sequence has run. Failures that reach it go to the error handler.
#pragma once

#include "core/app_state.h"

void run_main_loop(Redraw level);
