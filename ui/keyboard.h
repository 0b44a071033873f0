// Reading keys, the hint line on row 25 and the vertical scroll bar.
#pragma once

#include <string_view>

namespace ui {

// Waits until a key is pressed or Alt is held; leaves the key text, upper
// case when it is one character, in the last key (empty for Alt).
void wait_for_key();
// Waits until Alt is no longer held.
void wait_for_alt_release();
// For screens that have no use for Alt: like wait_for_key, but a held Alt is
// waited out instead of ending the wait without a key, so a loop around it
// never spins.
void wait_for_pressed_key();

enum class HintStyle { kAllBright = 0, kKeysBright = 1 };
void show_hint_line(std::string_view text, HintStyle style);

void draw_scroll_bar(int position, int total, int length, int top_row, int col);

}  // namespace ui
