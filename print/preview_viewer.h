// The preview viewer: PREVIEW.DAT on screen, line labels beside 75 columns
// of the printed text, scrolled by line, by page and sideways.
#pragma once

#include "print/print_state.h"

// Shows the preview the job just wrote (`made` kPreview; a cancelled one is
// not shown) and waits for Esc (kCancelled: nothing printed) or F2
// (kPrintAfterPreview). Closes and deletes the preview file whichever way
// it ends.
PrintOutcome preview_viewer(PrintOutcome made);
