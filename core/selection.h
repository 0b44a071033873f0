// Which records are selected: from the category switches, by hand, and the
// view of all records or of the selected ones only.
#pragma once

// Recomputes every record's selection flag from the category switches.
void select_by_categories();
// Toggles the current record's mark and moves down one record.
void mark_unmark();
// Asks, then unmarks every record.
void unmark_all();
// Switches between the views "ALL" and "Selected Entries ONLY".
void change_view();
