// Shared set-up for the benchmarks: a working directory of its own and a
// phone book of 32,750 records with every field filled.
#pragma once

#include <string>

constexpr int kFullTable = 32750;

// Makes a temporary directory current for the rest of the run.
void enter_scratch_directory();
// Sizes the table at full capacity and fills its first `records` positions
// with full records.
void fill_full_table(int records = kFullTable);
// Minor page faults of the process so far: pages it touched for the first
// time.
long minor_faults();
