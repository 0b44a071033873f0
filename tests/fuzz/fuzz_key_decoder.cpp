// The terminal key decoder: any bytes, in any chunks, decode without a crash
// to key texts of the PC's form, and the chunks the bytes arrive in change
// nothing, for UTF-8 and for a single-byte set (ISO 8859-1) alike.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

const std::array<char32_t, 128> kLatin1 = [] {
    std::array<char32_t, 128> set;
    for (int b = 0x80; b < 0x100; ++b)
        set[b - 0x80] = static_cast<char32_t>(b);
    return set;
}();

std::vector<platform::KeyEvent> decode(std::string_view bytes, size_t piece, bool single_byte) {
    platform::KeyDecoder decoder;
    if (single_byte) decoder.single_byte_set = &kLatin1;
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
    bool single_byte = data[0] & 0x80;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto whole = decode(bytes, bytes.size() + 1, single_byte);
    for (const auto& e : whole) {
        if (e.kind != platform::KeyEvent::kKey) continue;
        bool ordinary = e.text.size() == 1 && e.text[0] != '\0';
        bool extended = e.text.size() == 2 && e.text[0] == '\0';
        if (!ordinary && !extended) abort();
    }
    if (decode(bytes, piece, single_byte) != whole) abort();
    return 0;
}
