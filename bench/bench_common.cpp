/*
 * Puts each benchmark on known ground: a temporary working directory and a global app rebuilt from
 * scratch. Filling replaces app entirely, so a benchmark makes its own changes afterwards. Fault
 * counts are running totals, so callers subtract two readings.
 */
#include "bench/bench_common.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/app_state.h"
#include "data/settings.h"
#include "platform/headless.h"

void enter_scratch_directory() {
    // The static is initialised once; later calls only change back to the same directory.
    static std::string dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "telbinder-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] { std::filesystem::remove_all(dir); });
        return pattern;
    }();
    std::filesystem::current_path(dir);
}

void fill_full_table(int records) {
    headless::reset();
    app = AppState{};
    set_default_settings();
    app.data_file_name = "PH.DAT";
    size_record_table(app.table, 1LL << 40);
    for (int p = 0; p < records; ++p) {
        Record& r = app.table.records[p];
        for (int f = 0; f < kFieldCount; ++f) {
            std::string text = "F" + std::to_string(f) + " record " + std::to_string(p) + " ";
            // Record 0, field 0 starts with 12 characters, so its padding begins at 'm'.
            while (text.size() < kFieldWidth)
                text += static_cast<char>('a' + (p + f + text.size()) % 26);
            set_field(r.fields[f], text);
        }
        r.category = static_cast<int16_t>(p % 16);
    }
    app.table.last = records - 1;
}

long minor_faults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
