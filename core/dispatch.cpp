#include "core/dispatch.h"

#include <optional>

#include "core/clock.h"
#include "core/failure_handler.h"
#include "core/main_screen.h"
#include "core/saving_box.h"
#include "core/selection.h"
#include "data/categories_screen.h"
#include "data/data_file.h"
#include "data/find.h"
#include "data/record_editor.h"
#include "data/setup_screen.h"
#include "data/sort.h"
#include "dial/dialer.h"
#include "export/dbase_export.h"
#include "help/about.h"
#include "help/help_viewer.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "print/print_command.h"
#include "ui/keyboard.h"
#include "ui/menu_bar.h"
#include "ui/message_box.h"

namespace {

// A kRecords command is passed over while the table is empty, so its action can count on at least
// one record.
enum class Needs { kNothing, kRecords };

struct Command {
    int code;
    Needs needs;
    void (*action)();  // null until the command's screen exists
    Redraw then;
};

void save() {
    app.table.data_changed = 1;
    save_data(kSavingDataBox);
}

void help() {
    show_help(kHelpFileName);
}

void about() {
    ui::show_hint_line("", ui::HintStyle::kAllBright);
    show_about_box(true);
    ui::wait_for_key_or_alt();
    ui::close_message_box();
}

// Exit is not in the table: it ends the loop instead of continuing it.
const Command kCommands[] = {
    {kSaveCommand, Needs::kNothing, save, Redraw::kCounts},
    {kExportCommand, Needs::kNothing, export_to_database, Redraw::kCounts},
    {kAddCommand, Needs::kNothing, add_record, Redraw::kCounts},
    {kEditCommand, Needs::kNothing, edit_record, Redraw::kCounts},
    {kDeleteCommand, Needs::kRecords, delete_record, Redraw::kCounts},
    {kDuplicateCommand, Needs::kNothing, duplicate_record, Redraw::kCounts},
    {kFindCommand, Needs::kRecords, find_record, Redraw::kCounts},
    {kMarkCommand, Needs::kRecords, mark_unmark, Redraw::kCounts},
    {kUnmarkAllCommand, Needs::kRecords, unmark_all, Redraw::kCounts},
    {kRepeatFindCommand, Needs::kRecords, repeat_find, Redraw::kCounts},
    {kSortCommand, Needs::kRecords, sort_records, Redraw::kCounts},
    {kEnvelopeCommand, Needs::kRecords, envelope_command, Redraw::kFull},
    {kPhoneListCommand, Needs::kRecords, phone_list_command, Redraw::kFull},
    {kAddressListCommand, Needs::kRecords, address_list_command, Redraw::kFull},
    {kCompleteListCommand, Needs::kRecords, complete_list_command, Redraw::kFull},
    {kLabelsCommand, Needs::kRecords, labels_command, Redraw::kFull},
    {kPrintOneCommand, Needs::kRecords, print_one_command, Redraw::kFull},
    {kSetupCommand, Needs::kNothing, setup_screen, Redraw::kFull},
    {kCategoriesCommand, Needs::kNothing, categories_screen, Redraw::kFull},
    {kDialCommand, Needs::kRecords, dial, Redraw::kFull},
    {kHelpCommand, Needs::kNothing, help, Redraw::kFull},
    {kAboutCommand, Needs::kNothing, about, Redraw::kFull},
};

// Null is an ordinary answer: kNoCommand comes through here too, and run_command then only
// refreshes.
const Command* find_command(int code) {
    for (const auto& c : kCommands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}

struct HotKey {
    int function_key;
    int code;
};
// F7 is not listed because hot_key runs it directly.
constexpr HotKey kHotKeys[] = {
    {1, kHelpCommand}, {5, kMarkCommand}, {6, kUnmarkAllCommand}, {10, kDialCommand}};

// The key is held by reference, so the string it names must outlive the table.
struct Movement {
    const std::string& key;
    void (*move)();
};
const Movement kMovements[] = {
    {keys::kUp, line_up},     {keys::kDown, line_down},    {keys::kPgUp, page_up},
    {keys::kPgDn, page_down}, {keys::kHome, first_record}, {keys::kEnd, last_record},
};

// last is the index of the last record, so 0 means one record and a negative value none.
bool table_empty() {
    return app.table.last < 0;
}

// The hot keys of the main screen: the level to go on with when the key was
// handled here, or nothing with `code` set to the command to run.
std::optional<Redraw> hot_key(const std::string& key, int& code) {
    int f = keys::function_key_number(key);
    for (const auto& h : kHotKeys) {
        if (f == h.function_key) {
            code = h.code;
            return std::nullopt;
        }
    }
    // This bypasses run_command, so the check for an empty table is made here.
    if (f == 7) {
        if (app.table.last >= 0) repeat_find();
        return Redraw::kCounts;
    }
    for (const auto& m : kMovements) {
        if (key == m.key) {
            m.move();
            return Redraw::kList;
        }
    }
    if (key == keys::kTab) {
        change_view();
        return Redraw::kCounts;
    }
    // The size test keeps longer key strings that begin with a capital letter from jumping.
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
        jump_to_letter(key[0]);
        return Redraw::kList;
    }
    // An unknown key is dropped. Clearing it also keeps interpret_key from taking it for a control
    // character to read again.
    app.last_key.clear();
    code = kNoCommand;
    return std::nullopt;
}

}  // namespace

// The place of an item is its command code: Save, item 0 of menu 0, is menu_choice_code(0, 0).
// Moving an item means changing its constant as well. Menu 5 holds only blanks and has no command,
// and it keeps Help at number 6.
void set_menu_definitions() {
    auto& d = app.menu_definitions;
    d[0] = "File,&Save          Ctrl+S,&Export to database,E&xit to DOS   Ctrl+X,";
    d[1] =
        "Edit,&Add           Ctrl+A,&Edit          Ctrl+E,&Delete        Ctrl+D,D&uplicate     "
        "Ctrl+U,"
        "&Find          Ctrl+F,&Mark/Unmark       F5,U&nmark all        F6,&Repeat find       F7,"
        "&Sort records...     ,";
    d[2] = "Print,&Envelope,&Phone List,&Address List,&Complete List,&Labels,Print &One   Ctrl+O,";
    d[3] = "Tools,&Setup             ,&Category    Ctrl+C,";
    d[4] = "Dial,&Dial this number   F10,";
    d[5] = std::string(32, ' ') + ",,";
    d[6] = "Help,&Help using Telbinder   F1,&About Telbinder,";
}

Redraw run_command(int code) {
    // Keeps the tick from drawing the clock over a command's own screen; the main loop enables it
    // again before it waits for a key.
    app.clock_enabled = 0;
    if (code == kExitCommand) {
        // False means that a save failed and the user chose to stay, so the whole screen is drawn
        // again.
        if (exit_sequence()) return Redraw::kExit;
        // The key that answered the error box is not read again.
        app.last_key.clear();
        return Redraw::kFull;
    }
    const Command* command = find_command(code);
    if (!command || (command->needs == Needs::kRecords && table_empty())) return Redraw::kCounts;
    if (command->action) command->action();
    return command->then;
}

Redraw interpret_key() {
    // A further pass happens only when a control character is left over from the menu bar. Tab is
    // itself a control character, so the first pass exempts it here and it changes the view
    // instead of being looked up as an accelerator.
    for (bool first_pass = true;; first_pass = false) {
        std::string key = app.last_key;
        int code = kNoCommand;
        bool hot = first_pass && key == keys::kTab;
        if (!hot) {
            // Ctrl+A to Ctrl+Z arrive as 1 to 26 and index the accelerators directly: Ctrl+C is 3.
            // The key is cleared before the command runs, so it is not acted on twice.
            if (keys::is_control_character(key) && key[0] >= 1 && key[0] <= 26) {
                code = app.accelerators[static_cast<unsigned char>(key[0])];
                app.last_key.clear();
                key.clear();
            }
            if (code == kNoCommand) {
                if (!platform::alt_held()) {
                    hot = true;
                } else {
                    app.menu_bar.current_menu = 0;
                    ui::run_menu_bar();
                    // The menu bar leaves the key that ended it in last_key. Esc only redraws the
                    // list, a function key is handled as a hot key, and otherwise the current menu
                    // and item give the code.
                    key = app.last_key;
                    if (key == keys::kEsc) return Redraw::kList;
                    hot = keys::function_key_number(key) != 0;
                    if (!hot) {
                        code = ui::menu_choice_code(app.menu_bar.current_menu,
                                                    app.menu_bar.current_item);
                    }
                }
            }
        }
        if (hot) {
            // A returned level means the key has been dealt with; without one, hot_key has set
            // code for run_command.
            if (auto level = hot_key(key, code)) return *level;
        }
        Redraw level = run_command(code);
        // A control character that ended the menu bar without a choice is
        // read again as if typed on the main screen.
        if (level == Redraw::kExit || find_command(code) ||
            !keys::is_control_character(app.last_key)) {
            return level;
        }
    }
}
