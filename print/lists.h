// The Print menu: the Phone List, the Address List, the Complete List and
// Print One, each printed or previewed first, and the command that runs
// them.
#pragma once

// Runs the Print menu command of the command code (32 the envelope, 33 to
// 35 the lists, 36 the labels, 37 Print One): the producer, the preview viewer when a preview was
// made, the same job printed when the viewer was left with F2. The current record is set back to
// where it was; the main screen is redrawn afterwards.
void run_print_command();
