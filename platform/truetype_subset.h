// A TrueType font cut down to the glyphs a document uses, for embedding in
// a PDF. The glyphs keep their numbers and the ones not used are left
// empty, so every other table of the font stays valid as it is: only glyf
// and loca are rewritten.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One table of a font file: its four-letter tag and its bytes.
struct FontTable {
    uint32_t tag = 0;
    std::string bytes;
};

constexpr uint32_t font_tag(std::string_view four_letters) {
    uint32_t tag = 0;
    for (char c : four_letters)
        tag = tag << 8 | static_cast<uint8_t>(c);
    return tag;
}

// A font file of `tables` (head, maxp, loca and glyf among them; the others
// are copied as they are) in which only glyph 0, the glyphs of `used` and
// the parts of the composite ones among them keep their outlines. Empty
// when the tables hold no TrueType glyphs to cut.
std::string truetype_subset(const std::vector<FontTable>& tables,
                            const std::vector<uint16_t>& used);

}  // namespace platform
