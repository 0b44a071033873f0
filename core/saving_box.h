// The box the program shows while it saves the phone book.
#pragma once

#include "data/data_file.h"

// " Saving Data... " on cyan, sent to the screen before the files are
// written and closed once PH.DAT is.
extern const SaveProgress kSavingDataBox;
