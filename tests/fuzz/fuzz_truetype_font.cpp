// The TrueType font reader on any bytes, three ways:
// - as a font file: every table it finds lies inside the file, every glyph
//   a character maps to is one of the font's, and the same tables written
//   into a file of their own read the same (its answers follow the tables,
//   not where they lie in the file);
// - as a glyph count and a character map table: every glyph the map gives
//   is one of the font's;
// - as characters and their glyphs: written as a format 4 or format 12
//   map, each character reads back as its glyph, one past the font's
//   glyphs or past the map's characters as no glyph.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/truetype_font.h"
#include "platform/truetype_subset.h"
#include "tests/truetype_building.h"

namespace {

using namespace font_building;
using platform::font_tag;

constexpr std::string_view kTags[] = {"head", "hhea", "maxp", "OS/2", "post",
                                      "name", "cmap", "hmtx", "loca", "glyf"};
constexpr size_t kHeadChecksumAdjustment = 8;

// The characters asked for: code page 437's, and some past the first plane.
std::vector<char32_t> sample_characters() {
    std::vector<char32_t> out = {0xFFFF, 0x10000, 0x1F600, 0x10FFFF, 0x110000};
    for (int b = 0; b < 256; ++b)
        out.push_back(platform::cp437_to_unicode(static_cast<uint8_t>(b)));
    return out;
}

struct Answers {
    std::optional<platform::FontFace> face;
    std::vector<uint16_t> glyphs;  // of the sample characters; none without a map
    std::vector<int> advances;     // of those glyphs, then of the first few
    bool operator==(const Answers& o) const {
        return glyphs == o.glyphs && advances == o.advances &&
               face.has_value() == o.face.has_value() &&
               (!face ||
                (face->units_per_em == o.face->units_per_em &&
                 face->glyph_count == o.face->glyph_count && face->ascender == o.face->ascender &&
                 face->descender == o.face->descender && face->box == o.face->box &&
                 face->cap_height == o.face->cap_height &&
                 face->fixed_pitch == o.face->fixed_pitch &&
                 face->postscript_name == o.face->postscript_name));
    }
};

Answers answers(std::string_view file) {
    Answers a;
    a.face = platform::font_face(file);
    std::optional<platform::CharacterMap> map = platform::unicode_map(file);
    const int glyph_count = platform::font_u16(platform::font_table(file, "maxp"), 4);
    if (map) {
        for (char32_t c : sample_characters()) {
            uint16_t g = platform::glyph_of(*map, c);
            if (g != 0 && g >= glyph_count) abort();
            a.glyphs.push_back(g);
        }
    }
    for (uint16_t g : a.glyphs)
        a.advances.push_back(platform::advance_of(file, g));
    for (uint16_t g = 0; g < 8; ++g)
        a.advances.push_back(platform::advance_of(file, g));
    return a;
}

void read_as_font_file(std::string_view file) {
    std::vector<platform::FontTable> tables;
    for (std::string_view tag : kTags) {
        std::string_view t = platform::font_table(file, tag);
        if (!t.empty() &&
            (t.data() < file.data() || t.data() + t.size() > file.data() + file.size()))
            abort();
        if (!t.empty()) tables.push_back({font_tag(tag), std::string(t)});
    }
    const Answers before = answers(file);
    const std::string rewritten = platform::truetype_file(tables);
    for (std::string_view tag : kTags) {
        std::string again(platform::font_table(rewritten, tag));
        std::string expected(platform::font_table(file, tag));
        // The file's checksum goes into the head table.
        if (tag == "head" && expected.size() >= kHeadChecksumAdjustment + 4) {
            expected.replace(kHeadChecksumAdjustment, 4, 4, '\0');
            again.replace(kHeadChecksumAdjustment, 4, 4, '\0');
        }
        if (again != expected) abort();
    }
    if (!(answers(rewritten) == before)) abort();
}

void read_as_character_map(std::string_view bytes) {
    const uint16_t glyph_count = platform::font_u16(bytes, 0);
    const std::string file = platform::truetype_file(
        {{font_tag("maxp"), maxp_table(glyph_count)},
         {font_tag("cmap"), std::string(bytes.substr(std::min<size_t>(2, bytes.size())))}});
    answers(file);
}

void written_as_character_map(std::string_view bytes) {
    if (bytes.size() < 3) return;
    const int layout = static_cast<uint8_t>(bytes[0]) % 4;
    const uint16_t glyph_count = platform::font_u16(bytes, 1);
    Mapping mapping;
    for (size_t at = 3; at + 5 <= bytes.size() && mapping.size() < 2000; at += 5) {
        const char32_t c = (platform::font_u32(bytes, at) >> 8) % 0x110000;
        const uint16_t glyph = platform::font_u16(bytes, at + 3);
        if (glyph != 0 && c != 0xFFFF) mapping[c] = glyph;
    }
    const bool bmp_only = layout < 2;
    std::vector<CmapSubtable> subtables;
    if (layout == 0) subtables.push_back({3, 1, cmap_format4(mapping, false)});
    if (layout == 1) subtables.push_back({0, 3, cmap_format4(mapping, true)});
    if (layout == 2) subtables.push_back({3, 10, cmap_format12(mapping)});
    // A map of the whole of Unicode comes before one of its first plane
    // listed after it.
    if (layout == 3)
        subtables = {{0, 4, cmap_format12(mapping)}, {3, 1, cmap_format4({{'A', 1}}, false)}};
    const std::string file = platform::truetype_file(
        {{font_tag("maxp"), maxp_table(glyph_count)}, {font_tag("cmap"), cmap_table(subtables)}});
    const std::optional<platform::CharacterMap> map = platform::unicode_map(file);
    if (!map) abort();
    for (const auto& [c, glyph] : mapping) {
        const uint16_t expected = (bmp_only && c > 0xFFFF) || glyph >= glyph_count ? 0 : glyph;
        if (platform::glyph_of(*map, c) != expected) abort();
        if (!mapping.contains(c + 1) && platform::glyph_of(*map, c + 1) != 0) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    read_as_font_file(in);
    read_as_character_map(in);
    written_as_character_map(in);
    return 0;
}
