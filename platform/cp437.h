// Code page 437 as Unicode: every byte the program stores or draws has a
// glyph, so no byte written to the screen is ever a terminal control code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// is_printable_ascii(): the bytes that code page 437 and UTF-8 write alike.
#include "platform/bytes.h"

namespace platform {

// The Unicode code point shown for a code page 437 byte (0 shows as a space).
char32_t cp437_to_unicode(uint8_t byte);

// The byte for a typed character, or nothing when code page 437 lacks it.
// Control characters have no printable form here and map to nothing.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

// The UTF-8 text of a string of code page 437 bytes.
std::string cp437_to_utf8(std::string_view bytes);
void append_cp437_as_utf8(std::string& out, std::string_view bytes);

// One character of a UTF-8 text: its code point and how many bytes it
// takes. A malformed sequence (a stray continuation byte, an overlong form,
// a surrogate, a cut-off end) counts as one invalid byte.
struct Utf8Char {
    char32_t code_point = 0;
    size_t length = 1;
    bool valid = false;
};
Utf8Char decode_utf8(std::string_view text, size_t at);
bool is_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t code_point);

// The code page 437 bytes of a UTF-8 text; characters that code page 437
// lacks are dropped.
std::string utf8_to_cp437(const std::string& utf8);

// A UTF-8 text made code page 437 for storing in a record: characters code
// page 437 has stay (also when written as a letter and a combining accent);
// the others are written in a plain form where one exists (ő as o, “ as ",
// Ж as Zh) and as "?" otherwise. Control characters become spaces, malformed
// bytes "?". Every character not kept as it was is listed, in order.
struct Cp437Conversion {
    struct Change {
        std::string original;  // UTF-8
        std::string written;   // code page 437, "" for a dropped accent
    };
    std::string bytes;
    std::vector<Change> changes;
};
Cp437Conversion utf8_to_cp437_transliterated(std::string_view utf8);

}  // namespace platform
