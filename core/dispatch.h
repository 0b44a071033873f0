// From a key on the main screen to a command, and from a command code to
// what runs.
#pragma once

#include "core/app_state.h"
#include "ui/menu_bar.h"

// The command codes: the menu choice of each command.
inline constexpr int kSaveCommand = ui::menu_choice_code(0, 0);
inline constexpr int kExportCommand = ui::menu_choice_code(0, 1);
inline constexpr int kExitCommand = ui::menu_choice_code(0, 2);
inline constexpr int kAddCommand = ui::menu_choice_code(1, 0);
inline constexpr int kEditCommand = ui::menu_choice_code(1, 1);
inline constexpr int kDeleteCommand = ui::menu_choice_code(1, 2);
inline constexpr int kDuplicateCommand = ui::menu_choice_code(1, 3);
inline constexpr int kFindCommand = ui::menu_choice_code(1, 4);
inline constexpr int kMarkCommand = ui::menu_choice_code(1, 5);
inline constexpr int kUnmarkAllCommand = ui::menu_choice_code(1, 6);
inline constexpr int kRepeatFindCommand = ui::menu_choice_code(1, 7);
inline constexpr int kSortCommand = ui::menu_choice_code(1, 8);
inline constexpr int kEnvelopeCommand = ui::menu_choice_code(2, 0);
inline constexpr int kPhoneListCommand = ui::menu_choice_code(2, 1);
inline constexpr int kAddressListCommand = ui::menu_choice_code(2, 2);
inline constexpr int kCompleteListCommand = ui::menu_choice_code(2, 3);
inline constexpr int kLabelsCommand = ui::menu_choice_code(2, 4);
inline constexpr int kPrintOneCommand = ui::menu_choice_code(2, 5);
inline constexpr int kSetupCommand = ui::menu_choice_code(3, 0);
inline constexpr int kCategoriesCommand = ui::menu_choice_code(3, 1);
inline constexpr int kDialCommand = ui::menu_choice_code(4, 0);
inline constexpr int kHelpCommand = ui::menu_choice_code(6, 0);
inline constexpr int kAboutCommand = ui::menu_choice_code(6, 1);

// The seven menu definitions, menus 0 to 6.
void set_menu_definitions();
// Acts on the last key; returns where the main loop goes on.
Redraw interpret_key();
// Runs the command of a command code.
Redraw run_command(int code);
