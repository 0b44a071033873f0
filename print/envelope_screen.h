// The envelope screen: a picture of the envelope with its stamp box, the
// style box, and the editing of the envelope's lines before printing.
#pragma once

// Fills the envelope lines from the current record and the first return
// address and lets the user edit them: true when printing was asked for
// (F2), false on Esc.
bool edit_envelope();
