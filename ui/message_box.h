// The message box: the program's one dialog element. The caller fills the
// message lines (and title and footer), opens the box, works or waits, then
// closes it, which puts back the screen the box covered.
#pragma once

#include <initializer_list>

namespace ui {

// With message line 0 set, opens a box; with it empty, closes the open box.
// Row 0 means row 11, column 0 means centred.
void show_message_box(int row, int col, int fg, int bg, bool shadow, bool frame);
void close_message_box();

// The message lines, title and footer for the next box in one call.
void set_message(std::initializer_list<const char*> lines, const char* footer = "");

}  // namespace ui
