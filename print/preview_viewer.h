// The preview viewer: PREVIEW.DAT on screen, line labels beside 75 columns
// of the printed text, scrolled by line, by page and sideways.
#pragma once

// Shows the preview the job just wrote and waits for Esc (nothing printed)
// or F2 (print it), which it leaves in the last key. Closes and deletes the
// preview file whichever way it ends, also when the job was cancelled.
void preview_viewer();
