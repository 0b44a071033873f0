// Envelopes: one envelope for the current record, in one of three sizes,
// with a return address from the settings or a pre-printed one.
#pragma once

#include "print/print_state.h"

// The Envelope command's producer: the envelope screen, then the envelope
// printed or previewed; after a preview, the lines of the preview printed.
PrintOutcome print_envelope();
