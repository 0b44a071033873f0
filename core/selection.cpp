/*
 * Keeps each record's selection flag, where 0 means selected and 1 not, the reverse of the
 * category switches, where 1 means on. Toggling a record by hand raises marks_changed, and
 * change_view() asks before it overwrites such marks; recomputing the flags from the switches
 * lowers it again.
 */
#include "core/selection.h"

#include "core/app_state.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

void set_every_selection(int16_t flag) {
    for (int p = 0; p <= app.table.last; ++p)
        app.table.records[p].selection = flag;
}

}  // namespace

int16_t selection_by_category(const Record& record) {
    int c = record.category;
    return c >= 0 && c < kCategoryCount && app.categories.on[c] == 1 ? 0 : 1;
}

void select_by_categories() {
    for (int p = 0; p <= app.table.last; ++p) {
        Record& r = app.table.records[p];
        r.selection = selection_by_category(r);
    }
    app.marks_changed = 0;
}

void mark_unmark() {
    auto& t = app.table;
    if (t.last < 0) return;
    app.marks_changed = 1;
    int16_t& flag = t.records[t.current].selection;
    flag = flag == 0 ? 1 : 0;
    // May step past the last record; adjust_window() brings it back.
    ++t.current;
}

void unmark_all() {
    if (app.table.last < 0) return;
    if (ui::ask({"UNMARK ALL entries? (Y/N)"}, ui::kBlue)) set_every_selection(1);
}

void change_view() {
    if (app.marks_changed == 1 && !ui::ask({" One or more records have been MARKED or UNMARKED. ",
                                            " This operation will change them back."},
                                           ui::kBlue, "Is this OK?")) {
        return;
    }
    // Needed for the "ALL" branch, which does not pass through select_by_categories(): left at 1,
    // it would bring up the question again for marks already overwritten.
    app.marks_changed = 0;
    app.view_all = app.view_all == 1 ? 0 : 1;
    if (app.view_all == 1) {
        set_every_selection(0);
    } else {
        select_by_categories();
    }
}
