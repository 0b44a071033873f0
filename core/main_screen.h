// The main list screen: the INDEX list, the DETAILS pane, the view box, and
// the main loop that redraws them and reads the next key.
#pragma once

#include "core/app_state.h"

void draw_main_screen();
// Runs until the exit sequence has run.
void run_main_loop(Redraw level);

void adjust_window();
void show_details();
void show_list();

void line_up();
void line_down();
void page_up();
void page_down();
void first_record();
void last_record();
void jump_to_letter(char letter);
