// Mailing labels: the selected records' names and addresses printed
// several across onto rolls or sheets of labels, laid out by a label layout.
#pragma once

#include "print/print_state.h"

// The Labels command's producer: the LABELS screen for the layout, then the
// labels printed or previewed; after a preview, printed with the layout
// chosen the first time.
PrintOutcome print_labels();
