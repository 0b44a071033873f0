// Reading keys, the hint line on row 25 and the vertical scroll bar.
#pragma once

#include <string_view>

namespace ui {

// Waits until a key is pressed and leaves its text, upper case when it is
// one character, in the last key; never empty. A held Alt is waited out, so
// a loop around the wait blocks while Alt is down instead of spinning.
void wait_for_key();
// For the screens that open the menu bar on Alt, and the "press any key"
// boxes that give way to it: like wait_for_key, but a held Alt also ends
// the wait, with an empty last key.
void wait_for_key_or_alt();
// Waits until Alt is no longer held.
void wait_for_alt_release();

enum class HintStyle { kAllBright = 0, kKeysBright = 1 };
void show_hint_line(std::string_view text, HintStyle style);

void draw_scroll_bar(int position, int total, int length, int top_row, int col);

}  // namespace ui
