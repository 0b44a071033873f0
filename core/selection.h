// Which records are selected: from the category switches, by hand, and the
// view of all records or of the selected ones only.
#pragma once

#include <cstdint>

struct Record;

// The selection flag the category switches give a record: 0 (selected) when
// its category is one of 0 to 15 and switched on, else 1.
int16_t selection_by_category(const Record& record);
// Recomputes every record's selection flag from the category switches.
void select_by_categories();
// Toggles the current record's mark and moves down one record.
void mark_unmark();
// Asks, then unmarks every record.
void unmark_all();
// Switches between the views "ALL" and "Selected Entries ONLY".
void change_view();
