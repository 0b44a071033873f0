// The pull-down menu bar on row 1, built from the menu definitions.
#pragma once

namespace ui {

// The command code of a menu choice: menu and item counted from 0.
constexpr int menu_choice_code(int menu, int item) {
    return menu * 16 + item;
}

// Parses the menu definitions into the menu tables and the accelerator
// table, and draws the closed bar.
void draw_menu_bar();
// Runs the bar from the current menu until the user chooses an item,
// cancels or presses a key that leaves it. Leaves the current menu, the
// current item (-1 = nothing chosen) and the last key.
void run_menu_bar();

}  // namespace ui
