// The TrueType font reader on fonts made from their tables: the glyph of a
// character in each kind of Unicode map, the measures and the PostScript
// name as the tables give them, the tables of a file and of the first font
// of a collection, and no value read from outside its table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/truetype_font.h"
#include "platform/truetype_subset.h"
#include "tests/truetype_building.h"

namespace {

using namespace font_building;
using platform::font_tag;

const Mapping kMapping = {{'A', 5}, {'B', 6}, {0x2500, 9}, {0x1F600, 12}};
const Mapping kOther = {{'A', 7}};

std::string font_with_cmap(const std::string& cmap, uint16_t glyphs = 20) {
    return platform::truetype_file(
        {{font_tag("maxp"), maxp_table(glyphs)}, {font_tag("cmap"), cmap}});
}

std::string font_with_map(const std::vector<CmapSubtable>& subtables, uint16_t glyphs = 20) {
    return font_with_cmap(cmap_table(subtables), glyphs);
}

TEST(TrueTypeFont, FindsTheGlyphOfACharacterInItsUnicodeMap) {
    const struct {
        const char* what;
        std::string file;
        std::vector<std::pair<char32_t, uint16_t>> glyphs;
    } cases[] = {
        {"format 4 by deltas",
         font_with_map({{3, 1, cmap_format4(kMapping, false)}}),
         {{'A', 5}, {'B', 6}, {0x2500, 9}, {0x1F600, 0}, {'C', 0}, {0, 0}, {0xFFFF, 0}}},
        {"format 4 through its array of glyphs",
         font_with_map({{0, 3, cmap_format4(kMapping, true)}}),
         {{'A', 5}, {'B', 6}, {0x2500, 9}, {0x1F600, 0}, {'C', 0}, {0xFFFF, 0}}},
        {"format 12",
         font_with_map({{3, 10, cmap_format12(kMapping)}}),
         {{'A', 5}, {0x2500, 9}, {0x1F600, 12}, {'C', 0}, {0x1F601, 0}, {0x10FFFF, 0}}},
        {"the map of all of Unicode before one of its first plane",
         font_with_map({{3, 10, cmap_format12(kMapping)}, {3, 1, cmap_format4(kOther, false)}}),
         {{'A', 5}, {0x1F600, 12}}},
        {"wherever it is in the list",
         font_with_map({{3, 1, cmap_format4(kOther, false)}, {0, 4, cmap_format12(kMapping)}}),
         {{'A', 5}, {0x1F600, 12}}},
        {"of two maps of the first plane, the last",
         font_with_map({{0, 3, cmap_format4(kMapping, false)}, {3, 1, cmap_format4(kOther, true)}}),
         {{'A', 7}, {'B', 0}}},
        {"no glyph past the font's own",
         font_with_map({{3, 1, cmap_format4(kMapping, false)}}, 9),
         {{'A', 5}, {0x2500, 0}}},
        {"no glyph past the font's own, format 12",
         font_with_map({{3, 10, cmap_format12(kMapping)}}, 12),
         {{0x2500, 9}, {0x1F600, 0}}},
    };
    for (const auto& c : cases) {
        std::optional<platform::CharacterMap> map = platform::unicode_map(c.file);
        ASSERT_TRUE(map) << c.what;
        for (const auto& [character, glyph] : c.glyphs)
            EXPECT_EQ(platform::glyph_of(*map, character), glyph)
                << c.what << ": U+" << std::hex << static_cast<uint32_t>(character);
    }

    const struct {
        const char* what;
        std::string file;
    } no_map[] = {
        {"a symbol font's map", font_with_map({{3, 0, cmap_format4(kMapping, false)}})},
        {"a Unicode map in format 6", font_with_map({{0, 3, be16(6) + std::string(10, '\0')}})},
        {"a map past the end of its table",
         font_with_cmap(be16(0) + be16(1) + be16(3) + be16(1) + be32(12))},
        {"no cmap", platform::truetype_file({{font_tag("maxp"), maxp_table(20)}})},
        {"no maxp", platform::truetype_file(
                        {{font_tag("cmap"), cmap_table({{3, 1, cmap_format4(kMapping, false)}})}})},
    };
    for (const auto& c : no_map)
        EXPECT_FALSE(platform::unicode_map(c.file)) << c.what;
}

struct FaceTables {
    std::string hhea = hhea_table(1901, -483, 1);
    std::string os2 = os2_table(1, 1556, -492, 1901, 483, 0);
    std::string name = name_table({{3, 1, 0x409, 6, utf16("DejaVuSansMono")}});
    std::string head = head_table(2048, -1147, -767, 1470, 2269);
};

std::string face_file(const FaceTables& t, bool fixed_pitch = true) {
    return platform::truetype_file({{font_tag("head"), t.head},
                                    {font_tag("hhea"), t.hhea},
                                    {font_tag("maxp"), maxp_table(3377)},
                                    {font_tag("OS/2"), t.os2},
                                    {font_tag("post"), post_table(fixed_pitch)},
                                    {font_tag("name"), t.name}});
}

TEST(TrueTypeFont, ReadsItsMeasuresAndNameFromTheirTables) {
    const std::optional<platform::FontFace> plain = platform::font_face(face_file({}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->units_per_em, 2048);
    EXPECT_EQ(plain->glyph_count, 3377);
    EXPECT_EQ(plain->box, (std::array<int, 4>{-1147, -767, 1470, 2269}));
    EXPECT_TRUE(plain->fixed_pitch);
    EXPECT_FALSE(platform::font_face(face_file({}, false))->fixed_pitch);

    const struct {
        const char* what;
        std::string hhea, os2;
        int ascender, descender;
        std::optional<int> cap_height;
    } measures[] = {
        {"hhea's", hhea_table(1901, -483, 1), os2_table(1, 1556, -492, 1901, 483, 0), 1901, -483,
         std::nullopt},
        {"none in hhea: OS/2's typographic ones", hhea_table(0, 0, 1),
         os2_table(2, 1556, -492, 1901, 483, 1493), 1556, -492, 1493},
        {"nor those: Windows' ones", hhea_table(0, 0, 1), os2_table(0, 0, 0, 1901, 483, 0), 1901,
         -483, std::nullopt},
        {"an OS/2 table shorter than its version", hhea_table(0, 0, 1),
         os2_table(2, 1556, -492, 1901, 483, 1493).substr(0, 90), 0, 0, std::nullopt},
    };
    for (const auto& m : measures) {
        FaceTables t;
        t.hhea = m.hhea;
        t.os2 = m.os2;
        const std::optional<platform::FontFace> face = platform::font_face(face_file(t));
        ASSERT_TRUE(face) << m.what;
        EXPECT_EQ(face->ascender, m.ascender) << m.what;
        EXPECT_EQ(face->descender, m.descender) << m.what;
        EXPECT_EQ(face->cap_height, m.cap_height) << m.what;
    }

    const NameRecord mac{1, 0, 0, 6, "Mac-Name"};
    const struct {
        const char* what;
        std::string name;
        const char* postscript_name;
    } names[] = {
        {"Windows' before the Macintosh's",
         name_table({mac, {3, 1, 0x409, 6, utf16("DejaVuSansMono")}}), "DejaVuSansMono"},
        {"the Macintosh's", name_table({mac}), "Mac-Name"},
        {"only the characters PostScript allows",
         name_table({{3, 1, 0x409, 6, utf16("Dej\xe0 Vu (Mono)") + be16(0x263A)}}), "DejVuMono"},
        {"a name past the end of its table",
         name_table({mac, {3, 1, 0x409, 6, utf16("Win")}}).substr(0, 6 + 24 + 8 + 5), "Mac-Name"},
        {"a name of another kind", name_table({{3, 1, 0x409, 4, utf16("Full Name")}}), ""},
        {"no name table", "", ""},
    };
    for (const auto& n : names) {
        FaceTables t;
        t.name = n.name;
        EXPECT_EQ(platform::font_face(face_file(t))->postscript_name, n.postscript_name) << n.what;
    }

    FaceTables no_em;
    no_em.head = head_table(0, 0, 0, 0, 0);
    FaceTables short_hhea;
    short_hhea.hhea.resize(34);
    EXPECT_FALSE(platform::font_face(face_file(no_em)));
    EXPECT_FALSE(platform::font_face(face_file(short_hhea)));
    EXPECT_FALSE(platform::font_face(platform::truetype_file({{font_tag("maxp"), maxp_table(1)}})));
}

// The file with every table's offset moved on by `by` bytes, as a font
// `by` bytes into a collection has them.
std::string moved_on(std::string file, uint32_t by) {
    for (size_t i = 0, count = platform::font_u16(file, 4); i < count; ++i) {
        const size_t entry = 12 + 16 * i + 8;
        file.replace(entry, 4, be32(platform::font_u32(file, entry) + by));
    }
    return file;
}

TEST(TrueTypeFont, ReadsTheTablesInsideTheFileOfTheFirstFontOfACollection) {
    const std::string maxp = maxp_table(7), hmtx = be16(600) + be16(0) + be16(500) + be16(0);
    const std::string file = platform::truetype_file({{font_tag("maxp"), maxp},
                                                      {font_tag("hhea"), hhea_table(0, 0, 2)},
                                                      {font_tag("hmtx"), hmtx}});
    EXPECT_EQ(platform::font_table(file, "maxp"), maxp);
    EXPECT_EQ(platform::font_table(file, "hmtx"), hmtx);
    EXPECT_EQ(platform::font_table(file, "cmap"), "");
    // The glyphs past the long metrics advance as the last of them.
    EXPECT_EQ(platform::advance_of(file, 0), 600);
    EXPECT_EQ(platform::advance_of(file, 1), 500);
    EXPECT_EQ(platform::advance_of(file, 6), 500);

    const std::string second = platform::truetype_file({{font_tag("maxp"), maxp_table(9)}});
    const std::string collection = "ttcf" + be32(0x00010000) + be32(2) + be32(20) +
                                   be32(static_cast<uint32_t>(20 + file.size())) +
                                   moved_on(file, 20) + moved_on(second, 20 + file.size());
    EXPECT_EQ(platform::font_table(collection, "maxp"), maxp);
    EXPECT_EQ(platform::advance_of(collection, 1), 500);

    // The maxp table, last in the file, cut short: missing; the others are
    // still there.
    const std::string cut = file.substr(0, file.size() - 3);
    EXPECT_EQ(platform::font_table(cut, "maxp"), "");
    EXPECT_EQ(platform::font_table(cut, "hmtx"), hmtx);
    // No font, or its directory cut short: no tables.
    for (const std::string& no_font :
         {std::string("not a font at all"), file.substr(0, 12 + 16 * 2), "ttcf" + be32(0)})
        EXPECT_EQ(platform::font_table(no_font, "maxp"), "") << no_font.size();
    // No long metrics, or fewer than hhea says: no advance.
    const std::string no_metrics = platform::truetype_file(
        {{font_tag("hhea"), hhea_table(0, 0, 0)}, {font_tag("hmtx"), hmtx}});
    const std::string short_metrics = platform::truetype_file(
        {{font_tag("hhea"), hhea_table(0, 0, 3)}, {font_tag("hmtx"), hmtx}});
    EXPECT_EQ(platform::advance_of(no_metrics, 0), 0);
    EXPECT_EQ(platform::advance_of(short_metrics, 0), 600);
    EXPECT_EQ(platform::advance_of(short_metrics, 2), 0);
}

}  // namespace
