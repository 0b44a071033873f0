// For fuzz targets that read through files: the first input moves the
// process into a folder of its own, so the files it writes go nowhere else.
#pragma once

#include <unistd.h>

#include <cstdlib>

inline void start_in_scratch_folder() {
    static bool done = false;
    if (done) return;
    char folder[] = "/tmp/telbinder-fuzz-XXXXXX";
    if (!::mkdtemp(folder) || ::chdir(folder) != 0) abort();
    done = true;
}
