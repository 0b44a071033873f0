// Find: moves the current record to the next record holding a text.
#pragma once

#include <string>

// Asks for the text, then searches.
void find_record();
// Searches again for the last match; asks when there is none yet.
void repeat_find();

// The first record after `start` (wrapping, `start` itself last) whose
// fields Name to Notes3 hold `upper_text`, compared in upper case: its
// position, or -1. Sets the match place on success.
int search_records(const std::string& upper_text, int start);
