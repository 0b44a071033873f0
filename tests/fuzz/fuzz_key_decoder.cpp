// The terminal key decoder: any bytes, in any pieces, decode without a crash
// to key texts of the PC's form, and the pieces the bytes arrive in change
// nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

std::vector<platform::KeyEvent> decode(std::string_view bytes, size_t piece) {
    platform::KeyDecoder decoder;
    std::vector<platform::KeyEvent> events;
    for (size_t at = 0; at < bytes.size(); at += piece)
        platform::feed_keys(decoder, bytes.substr(at, piece), events);
    platform::flush_keys(decoder, events);
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t piece = 1 + data[0] % 8;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto whole = decode(bytes, bytes.size() + 1);
    for (const auto& e : whole) {
        if (e.kind != platform::KeyEvent::kKey) continue;
        bool ordinary = e.text.size() == 1 && e.text[0] != '\0';
        bool extended = e.text.size() == 2 && e.text[0] == '\0';
        if (!ordinary && !extended) abort();
    }
    if (decode(bytes, piece) != whole) abort();
    return 0;
}
