// Turns the bytes a terminal sends into key events: key texts (one character,
// or character 0 and a PC scan code) and Alt taps. Works on plain bytes, so
// it is the same for every terminal and testable without one.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct KeyEvent {
    enum Kind { kKey, kAltTap } kind = kKey;
    std::string text;  // the key text of a kKey
    bool operator==(const KeyEvent&) const = default;
};

struct KeyDecoder {
    std::string pending;  // bytes of a sequence not yet complete
    bool in_paste = false;
    // The terminal's characters from 80h up: UTF-8 when null, else one byte
    // each, these code points (0: the byte is no character).
    const std::array<char32_t, 128>* single_byte_set = nullptr;
};

// Decodes the new bytes after whatever was pending. A lone ESC, or the start
// of a sequence, stays pending until more bytes come or flush_keys() is
// called once the escape delay has passed.
void feed_keys(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyEvent>& out);
void flush_keys(KeyDecoder& decoder, std::vector<KeyEvent>& out);

}  // namespace platform
