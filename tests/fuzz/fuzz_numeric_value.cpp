// The numeric value of a text always lies in the 16-bit range, whatever the
// text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int value = numeric_value(std::string_view(reinterpret_cast<const char*>(data), size));
    if (value < -32768 || value > 32767) abort();
    return 0;
}
