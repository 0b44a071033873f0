#include "platform/truetype_font.h"

#include <algorithm>

namespace platform {
namespace {

constexpr uint32_t kSfntVersions[] = {0x00010000, font_tag("true"), font_tag("OTTO")};
constexpr size_t kDirectoryHeader = 12;
constexpr size_t kDirectoryEntry = 16;

// Where the values read sit in their tables, and the least each table
// must hold to have them.
constexpr size_t kHeadUnitsPerEm = 18;
constexpr size_t kHeadBox = 36;
constexpr size_t kHeadSize = 54;
constexpr size_t kHheaAscender = 4;
constexpr size_t kHheaDescender = 6;
constexpr size_t kHheaLongMetrics = 34;
constexpr size_t kHheaSize = 36;
constexpr size_t kMaxpNumGlyphs = 4;
constexpr size_t kMaxpSize = 6;
constexpr size_t kPostIsFixedPitch = 12;
constexpr size_t kOs2TypoAscender = 68;
constexpr size_t kOs2TypoDescender = 70;
constexpr size_t kOs2WinAscent = 74;
constexpr size_t kOs2WinDescent = 76;
constexpr size_t kOs2CapHeight = 88;
// An OS/2 table shorter than its version's fields is not read at all.
constexpr size_t kOs2Sizes[] = {78, 86, 96, 96, 96, 100};

// The name of the font as PostScript knows it, in the name table's
// Windows English or else its Macintosh Roman entry.
constexpr uint16_t kPostScriptNameId = 6;
constexpr uint16_t kWindowsUnicodeBmp = 1;
constexpr uint16_t kWindowsUnicodeFull = 10;
constexpr uint16_t kWindowsEnglish = 0x409;
constexpr uint16_t kUnicodeFull = 4;  // the Unicode platform's encoding for all of Unicode
constexpr size_t kNameRecord = 12;
constexpr size_t kCmapRecord = 8;
constexpr size_t kCmap12Group = 12;
constexpr size_t kCmap12Header = 16;

enum Platform : uint16_t { kUnicodePlatform = 0, kMacintosh = 1, kWindows = 3 };

int16_t font_s16(std::string_view b, size_t at) {
    return static_cast<int16_t>(font_u16(b, at));
}

// Whether `length` bytes from `at` lie inside `size` bytes.
bool inside(size_t size, size_t at, size_t length) {
    return at <= size && length <= size - at;
}

// Where the first font's table directory starts; npos when the file is no
// font or its directory does not fit.
size_t directory_of(std::string_view file) {
    size_t at = font_u32(file, 0) == font_tag("ttcf") ? font_u32(file, 12) : 0;
    const uint32_t version = font_u32(file, at);
    if (std::find(std::begin(kSfntVersions), std::end(kSfntVersions), version) ==
            std::end(kSfntVersions) ||
        !inside(file.size(), at, kDirectoryHeader + kDirectoryEntry * font_u16(file, at + 4)))
        return std::string_view::npos;
    return at;
}

// A character PostScript allows in a name.
bool postscript_char(uint8_t c) {
    return c > ' ' && c < 0x7F &&
           std::string_view("[](){}<>/%").find(static_cast<char>(c)) == std::string_view::npos;
}

std::string postscript_name(std::string_view name) {
    const size_t storage = font_u16(name, 4);
    std::string_view windows, macintosh;
    for (size_t i = 0, count = font_u16(name, 2); i < count; ++i) {
        const size_t record = 6 + kNameRecord * i;
        if (!inside(name.size(), record, kNameRecord)) break;
        const size_t length = font_u16(name, record + 8);
        const size_t start = storage + font_u16(name, record + 10);
        if (font_u16(name, record + 6) != kPostScriptNameId || length == 0 ||
            !inside(name.size(), start, length))
            continue;
        const uint16_t platform = font_u16(name, record), encoding = font_u16(name, record + 2),
                       language = font_u16(name, record + 4);
        if (platform == kWindows && encoding == kWindowsUnicodeBmp && language == kWindowsEnglish)
            windows = name.substr(start, length);
        if (platform == kMacintosh && encoding == 0 && language == 0)
            macintosh = name.substr(start, length);
    }
    std::string out;
    if (!windows.empty()) {  // UTF-16: the characters of one byte
        for (size_t at = 0; at + 1 < windows.size(); at += 2) {
            if (windows[at] == 0 && postscript_char(static_cast<uint8_t>(windows[at + 1])))
                out += windows[at + 1];
        }
    } else {
        for (char c : macintosh) {
            if (postscript_char(static_cast<uint8_t>(c))) out += c;
        }
    }
    return out;
}

uint16_t format4_glyph(std::string_view map, char32_t c) {
    if (c > 0xFFFF) return 0;
    const size_t segments = font_u16(map, 6) / 2;
    const size_t ends = 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                 ranges = deltas + 2 * segments;
    // The first segment that ends at `c` or after it: they are in order.
    size_t low = 0, high = segments;
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (font_u16(map, ends + 2 * middle) < c)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == segments) return 0;
    const uint16_t start = font_u16(map, starts + 2 * low);
    if (c < start) return 0;
    const uint16_t delta = font_u16(map, deltas + 2 * low);
    const size_t range = font_u16(map, ranges + 2 * low);
    if (range == 0) return static_cast<uint16_t>(c + delta);
    // The offset counts from where it is itself, to an array of glyphs.
    const uint16_t glyph = font_u16(map, ranges + 2 * low + range + 2 * (c - start));
    return glyph == 0 ? 0 : static_cast<uint16_t>(glyph + delta);
}

uint32_t format12_glyph(std::string_view map, char32_t c) {
    if (map.size() < kCmap12Header) return 0;
    const size_t groups =
        std::min<size_t>(font_u32(map, 12), (map.size() - kCmap12Header) / kCmap12Group);
    auto group = [&](size_t i, size_t field) {
        return font_u32(map, kCmap12Header + kCmap12Group * i + 4 * field);
    };
    size_t low = 0, high = groups;
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (group(middle, 1) < c)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == groups || c < group(low, 0)) return 0;
    const uint64_t glyph = group(low, 2) + static_cast<uint64_t>(c - group(low, 0));
    return glyph > UINT16_MAX ? 0 : static_cast<uint32_t>(glyph);
}

}  // namespace

uint16_t font_u16(std::string_view b, size_t at) {
    if (!inside(b.size(), at, 2)) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) << 8 |
                                 static_cast<uint8_t>(b[at + 1]));
}

uint32_t font_u32(std::string_view b, size_t at) {
    if (!inside(b.size(), at, 4)) return 0;
    return static_cast<uint32_t>(font_u16(b, at)) << 16 | font_u16(b, at + 2);
}

std::string_view font_table(std::string_view file, std::string_view tag) {
    const size_t directory = directory_of(file);
    if (directory == std::string_view::npos) return {};
    for (size_t i = 0, count = font_u16(file, directory + 4); i < count; ++i) {
        const size_t entry = directory + kDirectoryHeader + kDirectoryEntry * i;
        if (font_u32(file, entry) != font_tag(tag)) continue;
        const size_t offset = font_u32(file, entry + 8), length = font_u32(file, entry + 12);
        return inside(file.size(), offset, length) ? file.substr(offset, length)
                                                   : std::string_view();
    }
    return {};
}

std::optional<FontFace> font_face(std::string_view file) {
    const std::string_view head = font_table(file, "head"), hhea = font_table(file, "hhea"),
                           maxp = font_table(file, "maxp"), os2 = font_table(file, "OS/2");
    if (head.size() < kHeadSize || hhea.size() < kHheaSize || maxp.size() < kMaxpSize)
        return std::nullopt;
    FontFace face;
    face.units_per_em = font_u16(head, kHeadUnitsPerEm);
    if (face.units_per_em < 16 || face.units_per_em > 16384) return std::nullopt;
    face.glyph_count = font_u16(maxp, kMaxpNumGlyphs);
    for (size_t i = 0; i < face.box.size(); ++i)
        face.box[i] = font_s16(head, kHeadBox + 2 * i);
    const uint16_t os2_version = font_u16(os2, 0);
    const bool has_os2 =
        os2.size() >= kOs2Sizes[std::min<size_t>(os2_version, std::size(kOs2Sizes) - 1)];
    face.ascender = font_s16(hhea, kHheaAscender);
    face.descender = font_s16(hhea, kHheaDescender);
    // A font that leaves its line's extent out of hhea gives it in OS/2.
    if (face.ascender == 0 && face.descender == 0 && has_os2) {
        face.ascender = font_s16(os2, kOs2TypoAscender);
        face.descender = font_s16(os2, kOs2TypoDescender);
        if (face.ascender == 0 && face.descender == 0) {
            face.ascender = font_u16(os2, kOs2WinAscent);
            face.descender = -font_u16(os2, kOs2WinDescent);
        }
    }
    if (has_os2 && os2_version >= 2) face.cap_height = font_s16(os2, kOs2CapHeight);
    face.fixed_pitch = font_u32(font_table(file, "post"), kPostIsFixedPitch) != 0;
    face.postscript_name = postscript_name(font_table(file, "name"));
    return face;
}

std::optional<CharacterMap> unicode_map(std::string_view file) {
    const std::string_view cmap = font_table(file, "cmap"), maxp = font_table(file, "maxp");
    if (maxp.size() < kMaxpSize) return std::nullopt;
    std::optional<CharacterMap> full, bmp;
    for (size_t i = font_u16(cmap, 2); i-- > 0;) {
        const size_t record = 4 + kCmapRecord * i;
        const uint16_t platform = font_u16(cmap, record), encoding = font_u16(cmap, record + 2);
        const size_t offset = font_u32(cmap, record + 4);
        if (!inside(cmap.size(), record, kCmapRecord) || offset >= cmap.size() ||
            !(platform == kUnicodePlatform ||
              (platform == kWindows &&
               (encoding == kWindowsUnicodeBmp || encoding == kWindowsUnicodeFull))))
            continue;
        const std::string_view subtable = cmap.substr(offset);
        const uint16_t format = font_u16(subtable, 0);
        if (format != 4 && format != 12) continue;
        const CharacterMap map{subtable, format, font_u16(maxp, kMaxpNumGlyphs)};
        if (!full && ((platform == kWindows && encoding == kWindowsUnicodeFull) ||
                      (platform == kUnicodePlatform && encoding == kUnicodeFull)))
            full = map;
        if (!bmp) bmp = map;
    }
    return full ? full : bmp;
}

uint16_t glyph_of(const CharacterMap& map, char32_t c) {
    const uint32_t glyph =
        map.format == 4 ? format4_glyph(map.subtable, c) : format12_glyph(map.subtable, c);
    return glyph < static_cast<uint32_t>(map.glyph_count) ? static_cast<uint16_t>(glyph) : 0;
}

int advance_of(std::string_view file, uint16_t glyph) {
    const size_t long_metrics = font_u16(font_table(file, "hhea"), kHheaLongMetrics);
    if (long_metrics == 0) return 0;
    // The glyphs past the long metrics all advance as the last of them.
    return font_u16(font_table(file, "hmtx"), 4 * std::min<size_t>(glyph, long_metrics - 1));
}

}  // namespace platform
