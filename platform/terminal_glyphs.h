// How each code page 437 character is drawn on the terminal: as itself in
// the locale's character set where the set has it, else through the
// terminal's alternate (line-drawing) character set, else as a plain ASCII
// stand-in. Works on a given encoder and acsc string, so it runs without a
// terminal or a locale too.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/screen_output.h"

namespace platform {

// Writes a code point in the terminal's character set to `bytes` (room for
// four) and returns how many it took, or 0 when the set lacks it.
using EncodeCharacter = size_t (*)(char32_t code_point, char* bytes);

// The glyphs for a terminal whose character set `encode` writes and whose
// alternate character set terminfo's `acsc` describes (pairs of a VT100
// line-drawing letter and the character the terminal shows it for; empty
// for a terminal without one).
std::array<Glyph, 256> choose_glyphs(EncodeCharacter encode, std::string_view acsc);

}  // namespace platform
