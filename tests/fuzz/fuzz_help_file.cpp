// The help viewer over any help file, moved by any keys: it never crashes or
// loops, and its top line always stays within the file. The first bytes
// choose the keys, the rest is CARDX.HLP.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/app_state.h"
#include "help/help_viewer.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

constexpr int kLineLength = 60;
constexpr int kWindowRows = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    start_in_scratch_folder();
    const std::string moves[] = {keys::kUp,   keys::kDown, keys::kPgUp, keys::kPgDn,
                                 keys::kHome, keys::kEnd,  "X"};
    size_t key_count = std::min<size_t>(data[0] % 32, size - 1);
    std::string file(reinterpret_cast<const char*>(data) + 1 + key_count, size - 1 - key_count);
    std::ofstream(kHelpFileName, std::ios::binary | std::ios::trunc) << file;
    int lines = static_cast<int>(file.size() / kLineLength);
    int highest_top = std::max(1, lines - (kWindowRows - 1));

    headless::reset();
    app = AppState{};
    headless::limit_idle_looks(100'000);
    app.help_top_line = 1 + data[0] % 7;
    for (size_t k = 0; k < key_count; ++k) {
        headless::key(moves[data[1 + k] % 7]);
        headless::check([highest_top] {
            if (app.help_top_line < 1 || app.help_top_line > highest_top) abort();
        });
    }
    headless::key(keys::kEsc);
    try {
        show_help(kHelpFileName);
    } catch (const headless::ScriptEnded&) {
        // A missing file's box waits for a key: none was left.
    }
    return 0;
}
