/*
 * Runs the categories screen as a loop over keys with two modes: one moves a cursor, switches
 * categories and assigns them, the other edits names in place. The cursor lives in the application
 * state, so it keeps its place between visits. Each round first brings it into range and redraws
 * the list, so the key branches may move it freely.
 */
#include "data/categories_screen.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/selection.h"
#include "core/text.h"
#include "platform/keys.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr char kOnMark = '\xFE';
constexpr int kBoxTop = 4;
constexpr int kBoxLeft = 51;
constexpr int kNameCol = kBoxLeft + 4;

void open_box() {
    ui::show_hint_line("SPACEBAR on/off   Edit   F2 assign   ESC done", ui::HintStyle::kKeysBright);
    // Opens the box with blank lines of the full width, one for the mark, one for a space and 16
    // for the name; draw_list() fills them in.
    for (int i = 0; i < kCategoryCount; ++i)
        app.messages.lines[i] = std::string(18, ' ');
    app.messages.title = "CATEGORIES";
    app.messages.footer = "\x18\x19 view   \xFE (ON)";
    ui::show_message_box(kBoxTop, kBoxLeft, ui::kBrightWhite, ui::kCyan, ui::kFramedShadowed);
}

int name_row(int category) {
    return kBoxTop + category + 1;
}

void draw_list() {
    ui::set_colour(ui::kBrightWhite, ui::kCyan);
    for (int i = 0; i < kCategoryCount; ++i) {
        std::string line(1, app.categories.on[i] == 1 ? kOnMark : ' ');
        line += ' ' + pad(app.categories.names[i], kCategoryNameWidth);
        ui::write_at(name_row(i), kBoxLeft + 2, line);
    }
}

// Edits the cursor's name in place; returns the key that ended the editor.
std::string edit_name(int category) {
    ui::set_colour(ui::kBrightWhite, ui::kBlack);
    ui::move_cursor(name_row(category), kNameCol);
    app.field_editor.buffer = pad(app.categories.names[category], kCategoryNameWidth);
    ui::edit_field(1, kCategoryNameWidth, 1);
    // Only ever raises the flag, so that an unchanged name does not hide an earlier change.
    if (app.field_editor.modified == 1) app.table.data_changed = 1;
    // Leading spaces go; a name of spaces only becomes empty.
    app.categories.names[category] = pad(trim(app.field_editor.buffer), kCategoryNameWidth);
    draw_list();
    return app.last_key;
}

void assign(int category) {
    auto& t = app.table;
    // In an empty table current can be -1; the category then goes to position 0.
    t.records[std::max(t.current, 0)].category = static_cast<int16_t>(category);
    t.data_changed = 1;
    // Recomputing would undo marks made by hand, and in the view of all records it would deselect
    // those whose category is off.
    if (app.marks_changed == 0 && app.view_all == 0) select_by_categories();
}

}  // namespace

void categories_screen() {
    int& cursor = app.category_cursor;
    for (;;) {  // step 1, again after Esc in edit mode
        const auto& t = app.table;
        // Starts on the current record's category; for category 0 the cursor stays where it was.
        if (t.current >= 0 && t.records[t.current].category > 0)
            cursor = t.records[t.current].category;
        bool edit_mode = false;
        open_box();
        for (;;) {
            // Category 0 keeps its fixed name, so editing starts at 1. A record's category of 40
            // would put the cursor on 15.
            cursor = std::clamp(cursor, edit_mode ? 1 : 0, kCategoryCount - 1);
            draw_list();
            std::string key;
            if (edit_mode) {
                key = edit_name(cursor);
            } else {
                // Drawn over the fresh list, which has just wiped the highlight from the row the
                // cursor left.
                ui::set_colour(ui::kBrightWhite, ui::kBlack);
                ui::write_at(name_row(cursor), kNameCol,
                             pad(app.categories.names[cursor], kCategoryNameWidth));
                ui::wait_for_key();
                key = app.last_key;
            }
            if (key == keys::function_key(2)) {
                if (edit_mode) {
                    app.table.data_changed = 1;
                    ++cursor;
                    continue;
                }
                assign(cursor);
                ui::close_message_box();
                return;
            }
            if (key == keys::kUp || key == keys::kShiftTab) {
                --cursor;
            } else if (key == keys::kDown) {
                ++cursor;
            } else if (key == keys::kEsc) {
                ui::close_message_box();
                // Leaves only the inner loop: the outer one opens the box again with editing off.
                if (edit_mode) break;
                // Leaving applies the switches and turns to the view of selected entries, unless
                // there are marks made by hand, which this would overwrite.
                if (app.marks_changed == 0) {
                    app.view_all = 0;
                    select_by_categories();
                }
                return;
            } else if (!edit_mode && key == " ") {
                app.categories.on[cursor] = app.categories.on[cursor] == 1 ? 0 : 1;
                // Moves on so that repeated presses switch a run of categories; on the last one
                // the cursor stays, and a second press switches it back.
                ++cursor;
            } else if (!edit_mode && key == "E") {
                edit_mode = true;
            }
        }
    }
}
