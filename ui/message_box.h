// The message box: the program's one dialog element. The caller fills the
// message lines (and title and footer), opens the box, works or waits, then
// closes it, which puts back the screen the box covered.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "ui/screen.h"

namespace ui {

// With message line 0 set, opens a box; with it empty, closes the open box.
// Row 0 means row 11, column 0 means centred.
void show_message_box(int row, int col, int fg, int bg, BoxStyle style);
void close_message_box();

// The usual box: the lines (and footer) in bright white on `bg`, at the
// default place, with a shadow, without a frame. A box on cyan reports
// progress and is sent to the screen at once.
void show_box(std::initializer_list<std::string_view> lines, int bg, std::string_view footer = {});

using Lines = std::initializer_list<std::string_view>;
// The usual box until a key is pressed: the key, as the key wait gives it.
std::string answer(Lines lines, int bg, std::string_view footer = {});
// A question: true when the answer is "Y" (a typed y counts).
bool ask(Lines lines, int bg, std::string_view footer = {});
// A report that stays until a key is pressed.
void tell(Lines lines, int bg, std::string_view footer = {});
// A red warning that stays for two seconds.
constexpr double kWarningSeconds = 2;
void warn(Lines lines);

}  // namespace ui
