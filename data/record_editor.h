// Adding, editing, duplicating and deleting records, in place in the
// DETAILS pane of the main screen.
#pragma once

void edit_record();
void add_record();
void duplicate_record();
void delete_record();
// The selection flag of one record after it was edited, by the rule of the
// current view.
void update_selection(int position);
