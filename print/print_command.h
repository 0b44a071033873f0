// The commands of the Print menu. Each runs its producer (print/lists.h,
// print/labels.h, print/envelopes.h), the preview viewer when a preview was
// made, and the same job printed when the viewer was left with F2. The
// current record is set back to where it was; the main screen is redrawn
// afterwards.
#pragma once

void envelope_command();
void phone_list_command();
void address_list_command();
void complete_list_command();
void labels_command();
void print_one_command();
