// The one-line field editor: every text input of the program. The caller
// puts the text in the edit buffer, the cursor on the field's first cell and
// sets the colour; the editor returns on the first key it does not handle
// itself, which it leaves in the last key.
#pragma once

namespace ui {

constexpr int kScrollingLength = 128;

// keep_content 0: a printable first key replaces the whole text.
void edit_field(int cursor_col, int width, int keep_content);

}  // namespace ui
