// PH.CFG: any bytes read without a crash into settings that are normalised:
// what is written then has 52 lines and reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/app_state.h"
#include "data/settings.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

std::string read_back(const std::string& bytes) {
    std::ofstream(kConfigFileName, std::ios::binary | std::ios::trunc) << bytes;
    app = AppState{};
    set_default_settings();
    read_configuration();
    return configuration_bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_in_scratch_folder();
    std::string first = read_back(std::string(reinterpret_cast<const char*>(data), size));
    int lines = 0;
    for (size_t at = first.find("\r\n"); at != std::string::npos; at = first.find("\r\n", at + 2))
        ++lines;
    if (lines != 52) abort();
    if (read_back(first) != first) abort();
    return 0;
}
