// A TrueType font file read for what a PDF needs of it: its tables, the
// glyph of a Unicode character, how far a glyph advances, the font's
// measures and its PostScript name. The file comes from outside the
// program: every value is read only where its table holds it, and a table
// that does not lie inside the file is taken as missing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The big-endian value at `at`; 0 where `bytes` end before it does.
uint16_t font_u16(std::string_view bytes, size_t at);
uint32_t font_u32(std::string_view bytes, size_t at);

// The bytes of the table `tag` of a TrueType or OpenType font file, of the
// first font of a collection; empty when the file has no such table, or is
// no such font.
std::string_view font_table(std::string_view file, std::string_view tag);

// What a font says of itself, in its own units.
struct FontFace {
    int units_per_em = 0;
    int glyph_count = 0;
    int ascender = 0;               // the top of a line above the baseline
    int descender = 0;              // the bottom of a line, below the baseline (negative)
    std::array<int, 4> box{};       // every glyph's bounding box: left, bottom, right, top
    std::optional<int> cap_height;  // where the font gives it (OS/2 version 2 on)
    bool fixed_pitch = false;       // as its post table says
    std::string postscript_name;    // its characters that a PostScript name may hold
};

// Nothing when the file is no font, or a table every font has (head, hhea,
// maxp) is missing or cut short.
std::optional<FontFace> font_face(std::string_view file);

// The font's Unicode character map (format 4, or 12 for characters past
// U+FFFF): the first of those a font offers for all of Unicode, else the
// first for U+0000 to U+FFFF, counted from the end of its list.
struct CharacterMap {
    std::string_view subtable;
    uint16_t format = 0;
    int glyph_count = 0;
};
std::optional<CharacterMap> unicode_map(std::string_view file);
// The glyph of `c`; 0 (the glyph drawn for a missing character) where the
// map has none, or names a glyph the font does not have.
uint16_t glyph_of(const CharacterMap& map, char32_t c);

// How far `glyph` advances, in the font's units; 0 where its hmtx table
// does not say.
int advance_of(std::string_view file, uint16_t glyph);

}  // namespace platform
