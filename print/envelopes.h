// Envelopes: one envelope for the current record, in one of three sizes,
// with a return address from the settings or a pre-printed one.
#pragma once

// The Envelope command of the Print menu; again with the last key F2 for
// the printout after a preview, with the lines printed into the preview.
void print_envelope();
