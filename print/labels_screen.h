// The LABELS screen, where the user picks the label layout to print with,
// and its LABEL EDIT box for a layout's margins and spacing.
#pragma once

// Shows the layouts of the table and lets the user choose one: true when
// printing was asked for (F2), false on Esc. The choice is left in the
// label layout index.
bool choose_label_layout();
// Edits values 0 to 3 of layout n, then asks whether to save the table.
void edit_label_layout(int n);
