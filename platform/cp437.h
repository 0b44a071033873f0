// Code page 437 as Unicode: every byte the program stores or draws has a
// glyph, so no byte written to the screen is ever a terminal control code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The Unicode code point shown for a code page 437 byte (0 shows as a space).
char32_t cp437_to_unicode(uint8_t byte);

// The byte for a typed character, or nothing when code page 437 lacks it.
// Control characters have no printable form here and map to nothing.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

// The UTF-8 text of a string of code page 437 bytes.
std::string cp437_to_utf8(const std::string& bytes);

// The code page 437 bytes of a UTF-8 text; characters that code page 437
// lacks are dropped.
std::string utf8_to_cp437(const std::string& utf8);

}  // namespace platform
