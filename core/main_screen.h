// The main list screen: the INDEX list, the DETAILS pane and the view box,
// and the moves through the records.
#pragma once

#include "core/app_state.h"

void draw_main_screen();
// A number in four columns ending at column 46, more when it is wider.
void write_number_ending_at_46(int row, int number);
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
