// Font tables made from their values, for the tests and fuzz targets of the
// TrueType font reader: character maps in formats 4 and 12 from the glyph
// of each character, and the tables that give a font's measures.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace font_building {

inline std::string be16(uint32_t v) {
    return {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
}

inline std::string be32(uint32_t v) {
    return be16(v >> 16) + be16(v & 0xFFFF);
}

using Mapping = std::map<char32_t, uint16_t>;

// Format 4: a segment for each character up to U+FFFF, its glyph given by
// the segment's delta or, with `glyph_array`, through the array of glyphs
// its range offset points into; the last segment ends at U+FFFF.
inline std::string cmap_format4(const Mapping& mapping, bool glyph_array) {
    std::vector<std::pair<char32_t, uint16_t>> segments;
    for (const auto& [c, glyph] : mapping) {
        if (c < 0xFFFF) segments.emplace_back(c, glyph);
    }
    segments.emplace_back(0xFFFF, 0);
    const size_t count = segments.size();
    std::string ends, starts, deltas, ranges, glyphs;
    for (size_t i = 0; i < count; ++i) {
        const auto [c, glyph] = segments[i];
        ends += be16(c);
        starts += be16(c);
        const bool through_array = glyph_array && i + 1 < count;
        deltas += be16(through_array ? 0 : (glyph - c) & 0xFFFF);
        // From this offset's own place to its glyph after all the offsets.
        ranges += be16(through_array ? static_cast<uint32_t>(2 * (count - i) + glyphs.size()) : 0);
        if (through_array) glyphs += be16(glyph);
    }
    const std::string body = be16(0) + be16(static_cast<uint32_t>(2 * count)) + be16(0) + be16(0) +
                             be16(0) + ends + be16(0) + starts + deltas + ranges + glyphs;
    return be16(4) + be16(static_cast<uint32_t>(body.size() + 4) & 0xFFFF) + body;
}

// Format 12: a group for each character.
inline std::string cmap_format12(const Mapping& mapping) {
    std::string groups;
    for (const auto& [c, glyph] : mapping)
        groups += be32(c) + be32(c) + be32(glyph);
    return be16(12) + be16(0) + be32(static_cast<uint32_t>(16 + groups.size())) + be32(0) +
           be32(static_cast<uint32_t>(mapping.size())) + groups;
}

struct CmapSubtable {
    uint16_t platform = 3, encoding = 1;
    std::string bytes;
};

// A cmap table listing its subtables in this order.
inline std::string cmap_table(const std::vector<CmapSubtable>& subtables) {
    std::string records, bodies;
    const size_t first = 4 + 8 * subtables.size();
    for (const auto& s : subtables) {
        records += be16(s.platform) + be16(s.encoding) +
                   be32(static_cast<uint32_t>(first + bodies.size()));
        bodies += s.bytes;
    }
    return be16(0) + be16(static_cast<uint32_t>(subtables.size())) + records + bodies;
}

inline std::string head_table(uint16_t units_per_em, int16_t left, int16_t bottom, int16_t right,
                              int16_t top) {
    return be32(0x00010000) + be32(0) + be32(0) + be32(0x5F0F3CF5) + be16(0) + be16(units_per_em) +
           std::string(16, '\0') + be16(left) + be16(bottom) + be16(right) + be16(top) + be16(0) +
           be16(8) + be16(2) + be16(0) + be16(0);
}

inline std::string hhea_table(int16_t ascender, int16_t descender, uint16_t long_metrics) {
    return be32(0x00010000) + be16(ascender) + be16(descender) + std::string(26, '\0') +
           be16(long_metrics);
}

inline std::string maxp_table(uint16_t glyphs) {
    return be32(0x00005000) + be16(glyphs);
}

inline std::string post_table(bool fixed_pitch) {
    return be32(0x00030000) + be32(0) + be16(0) + be16(0) + be32(fixed_pitch) +
           std::string(16, '\0');
}

// An OS/2 table of `version`, as long as that version's fields: its
// typographic and Windows ascent and descent, and its capital height.
inline std::string os2_table(uint16_t version, int16_t typo_ascender, int16_t typo_descender,
                             uint16_t win_ascent, uint16_t win_descent, int16_t cap_height) {
    std::string t = be16(version) + std::string(66, '\0') + be16(typo_ascender) +
                    be16(typo_descender) + be16(0) + be16(win_ascent) + be16(win_descent);
    if (version >= 1) t += std::string(8, '\0');
    if (version >= 2) t += be16(0) + be16(cap_height) + std::string(6, '\0');
    return t;
}

struct NameRecord {
    uint16_t platform = 3, encoding = 1, language = 0x409, id = 6;
    std::string bytes;  // UTF-16 big-endian for Windows, Mac Roman for Macintosh
};

inline std::string name_table(const std::vector<NameRecord>& records) {
    std::string list, strings;
    for (const auto& r : records) {
        list += be16(r.platform) + be16(r.encoding) + be16(r.language) + be16(r.id) +
                be16(static_cast<uint32_t>(r.bytes.size())) +
                be16(static_cast<uint32_t>(strings.size()));
        strings += r.bytes;
    }
    return be16(0) + be16(static_cast<uint32_t>(records.size())) +
           be16(static_cast<uint32_t>(6 + list.size())) + list + strings;
}

// Text as UTF-16 big-endian, each character of one byte.
inline std::string utf16(std::string_view latin1) {
    std::string out;
    for (char c : latin1)
        out += be16(static_cast<uint8_t>(c));
    return out;
}

}  // namespace font_building
