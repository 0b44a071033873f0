// The Dial command: dials the current record's Phone 1 or Phone 2 through
// the modem while the user holds the handset, and hangs the modem up as soon
// as the number is dialed. Handles its own failures; the main screen is
// redrawn afterwards.
#pragma once

void dial();
