// The Print menu's lists: the Phone List, the Address List and the Complete
// List of the selected records, and Print One of the current record. Each is
// a producer for the print command (print/print_command.h): it asks what
// it needs the first time, sets its page up and prints or previews.
#pragma once

#include "print/print_state.h"

PrintOutcome print_phone_list();
PrintOutcome print_address_list();
PrintOutcome print_complete_list();
PrintOutcome print_one();
