/*
 * Edits records directly in the shared table: a loop redraws, edits one field, and lets the key
 * that ended it choose the next field, record, restart or finish. Leaving a nameless record may
 * blank it, but its position stays in place while the user pages; compaction at the end closes the
 * gap. Adding and duplicating pick a position and enter the same loop, while deleting compacts at
 * once.
 */
#include "data/record_editor.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/main_screen.h"
#include "core/selection.h"
#include "core/text.h"
#include "data/categories_screen.h"
#include "platform/keys.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr char kEditorHint[] = "PGUP prev record   PGDN next record   F2 category   ESC done";

Record& current() {
    return app.table.records[app.table.current];
}

bool blank(const Field& field) {
    return trim(field_text(field)).empty();
}

bool all_blank(const Record& r) {
    for (const auto& f : r.fields) {
        if (!blank(f)) return false;
    }
    return true;
}

void table_full_warning() {
    ui::warn({" SORRY... NO MORE ROOM! "});
}

// Asks whether a record without a Name should get one. Returns the answer,
// or, for a record with nothing in it, the key that led here: Esc or "N".
std::string no_name_check(const std::string& key) {
    std::string answer = key == keys::kEsc ? keys::kEsc : "N";
    // Raised even when nothing was typed: finish() compacts only with this flag up, and compaction
    // takes the empty position out of the count again.
    app.table.data_changed = 1;
    if (!all_blank(current())) {
        answer = ui::answer({"WARNING:  This entry has no NAME...                     ",
                             "          It will be dropped from this list without one."},
                            ui::kRed, "Add a name? (Y/N)");
    }
    return answer;
}

void blank_current_record() {
    // The category is not touched here; compaction zeroes it in the positions it leaves beyond the
    // last record.
    current().fields.fill(blank_field());
    app.table.data_changed = 1;
}

// Edits one field in the DETAILS pane; returns the key that ended it.
std::string edit_one_field(int field) {
    ui::set_colour(ui::kBrightWhite, ui::kBlack);
    ui::move_cursor(5 + field, 15);
    app.field_editor.buffer = std::string(field_text(current().fields[field]));
    ui::edit_field(1, kFieldWidth, 1);
    if (app.field_editor.modified == 1) app.table.data_changed = 1;
    set_field(current().fields[field], trim_right(app.field_editor.buffer));
    return app.last_key;
}

enum class Next { kSameRecord, kRestart, kMove, kFinish };

// PgUp or PgDn: leaves the record, asking first when it has no Name.
Next leave_record(const std::string& key) {
    if (!blank(current().fields[kName])) return Next::kMove;
    for (;;) {
        std::string answer = no_name_check(key);
        if (answer == keys::kEsc) return Next::kFinish;
        if (answer == "Y") return Next::kRestart;
        if (answer == "N") {
            blank_current_record();
            return Next::kMove;
        }
    }
}

// Esc: finishes, asking first when the record has no Name.
Next finish_record() {
    if (!blank(current().fields[kName])) return Next::kFinish;
    std::string answer = no_name_check(keys::kEsc);
    if (answer == keys::kEsc || answer == "N") {
        blank_current_record();
        return Next::kFinish;
    }
    // Any answer other than Esc or "N" comes here and reopens the same record at its first field,
    // whereas leave_record() repeats its question.
    return Next::kRestart;
}

void finish() {
    if (app.table.data_changed == 1) {
        compact_table(app.table);
        if (app.table.current >= 0 && app.table.current <= app.table.highest)
            update_selection(app.table.current);
    }
}

}  // namespace

void update_selection(int position) {
    // While marks_changed is 1 the stored flag stands. Otherwise the view decides, and viewing all
    // gives 0, which means selected.
    if (app.marks_changed == 1) return;
    Record& r = app.table.records[position];
    r.selection = app.view_all == 1 ? 0 : selection_by_category(r);
}

void edit_record() {
    auto& t = app.table;
    if (t.read_only == 1) return;
    if (t.last == -1) t.last = 0;
    for (;;) {  // start, and restart
        ui::show_hint_line(kEditorHint, ui::HintStyle::kKeysBright);
        int field = 0;
        Next next = Next::kSameRecord;
        while (next == Next::kSameRecord || next == Next::kMove) {
            // PgDn may step one past the last record, which opens an empty position that `last`
            // then grows to include. The cap comes first: with highest 99, a step to 100 falls
            // back to 99 before `last` is compared.
            if (t.current > t.highest) t.current = t.highest;
            if (t.last < t.current) t.last = t.current;
            adjust_window();
            show_details();
            show_list();
            // The keys step `field` without a bound: Tab on field 8 gives 9, brought back to 8,
            // and Up on field 0 gives -1, brought back to 0. Neither end wraps.
            field = std::clamp(field, 0, kFieldCount - 1);
            std::string key = edit_one_field(field);
            next = Next::kSameRecord;
            if (key == keys::kTab || key == keys::kEnter || key == keys::kDown) {
                ++field;
            } else if (key == keys::kShiftTab || key == keys::kUp) {
                --field;
            } else if (key == keys::kPgUp || key == keys::kPgDn) {
                next = leave_record(key);
                if (next == Next::kMove) {
                    // Must come before the step, since the flag belongs to the record being left.
                    update_selection(t.current);
                    field = 0;
                    t.current += key == keys::kPgUp ? -1 : 1;
                }
            } else if (key == keys::function_key(2)) {
                categories_screen();
                show_list();
                next = Next::kRestart;
            } else if (key == keys::kEsc) {
                next = finish_record();
            }
        }
        if (next == Next::kFinish) break;
    }
    finish();
}

void add_record() {
    auto& t = app.table;
    // A full table has last equal to highest, so this lands on an existing record, and its filled
    // Name brings the warning. An empty table, with last -1, gives position 0.
    t.current = std::min(t.last + 1, t.highest);
    if (blank(current().fields[kName])) {
        edit_record();
    } else {
        table_full_warning();
    }
}

void duplicate_record() {
    auto& t = app.table;
    if (t.read_only == 1 || t.last == -1) return;
    if (t.last == t.highest) {
        table_full_warning();
        return;
    }
    if (!ui::ask({" Duplicate this record? "}, ui::kBlue)) return;
    Record& copy = t.records[t.last + 1];
    copy.fields = current().fields;
    copy.category = current().category;
    t.current = t.last + 1;
    // Makes finish() compact and update the selection even if the copy is left unedited. `last` is
    // still one short here; edit_record() raises it on finding `current` beyond it.
    t.data_changed = 1;
    edit_record();
}

void delete_record() {
    if (app.table.read_only == 1) return;
    if (!ui::ask({"  DELETE this record?  "}, ui::kRed)) return;
    blank_current_record();
    // The following record slides into the current position: deleting 1 out of named records 0 to
    // 2 leaves the old 2 at 1.
    compact_table(app.table);
}
