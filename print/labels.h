// Mailing labels: the selected records' names and addresses printed
// several across onto rolls or sheets of labels, laid out by a label layout.
#pragma once

// The Labels command of the Print menu; again with the last key F2 for the
// printout after a preview, with the layout chosen the first time.
void print_labels();
// The end of a label row for the print engine's page end: a continuous
// roll ends a "page" after every row, a sheet when its rows are used.
void check_label_page_end();
