#include "platform/pdf_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr char kFamily[] = "DejaVu Sans Mono";
constexpr char kPackage[] = "fonts-dejavu-core";
// What a PDF's TrueType font program needs: the glyphs, their metrics and
// their hinting.
constexpr std::string_view kEmbeddedTables[] = {"head", "hhea", "maxp", "OS/2", "hmtx",
                                                "loca", "glyf", "cvt ", "fpgm", "prep"};

// The file of the monospaced TrueType font fontconfig matches to the
// family; empty, with the reason, when it offers none.
std::string font_file(std::string& why) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        why = "fontconfig could not read its configuration";
        return {};
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFamily));
    FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string path;
    FcChar8* file = nullptr;
    FcChar8* format = nullptr;
    int spacing = 0;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
        FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch &&
        spacing == FC_MONO && std::string_view(reinterpret_cast<char*>(format)) == "TrueType")
        path = reinterpret_cast<char*>(file);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    if (path.empty())
        why = std::string("there is no monospaced TrueType font such as ") + kFamily +
              " (package " + kPackage + ")";
    return path;
}

// A PostScript name as a PDF name may hold it.
std::string pdf_name(const char* name) {
    std::string out;
    for (const char* c = name ? name : ""; *c; ++c) {
        if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
            *c == '-')
            out += *c;
    }
    return out.empty() ? "Monospaced" : out;
}

std::optional<std::string> sfnt_table(FT_Face face, std::string_view tag) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, font_tag(tag), 0, nullptr, &length) != 0) return std::nullopt;
    std::string bytes(length, '\0');
    if (FT_Load_Sfnt_Table(face, font_tag(tag), 0, reinterpret_cast<FT_Byte*>(bytes.data()),
                           &length) != 0)
        return std::nullopt;
    return bytes;
}

bool read_font(FT_Face face, PdfFont& font, std::string& why) {
    if (!FT_IS_SFNT(face) || !FT_IS_FIXED_WIDTH(face) || face->units_per_EM == 0) {
        why = "it is no monospaced TrueType font";
        return false;
    }
    for (std::string_view tag : kEmbeddedTables) {
        if (auto bytes = sfnt_table(face, tag)) font.tables.push_back({font_tag(tag), *bytes});
    }
    if (truetype_subset(font.tables, {}).empty()) {
        why = "it holds no TrueType glyphs";
        return false;
    }
    const double em = face->units_per_EM;
    auto thousandths = [em](long v) { return static_cast<int>(std::lround(v * 1000.0 / em)); };
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        why = "it has no Unicode character map";
        return false;
    }
    for (int byte = 0; byte < 256; ++byte)
        font.glyphs[byte] = static_cast<uint16_t>(
            FT_Get_Char_Index(face, cp437_to_unicode(static_cast<uint8_t>(byte))));
    if (FT_Load_Glyph(face, font.glyphs['M'], FT_LOAD_NO_SCALE) != 0) {
        why = "its glyphs cannot be read";
        return false;
    }
    font.width = thousandths(face->glyph->advance.x);
    font.ascent = thousandths(face->ascender);
    font.descent = thousandths(face->descender);
    font.box = {thousandths(face->bbox.xMin), thousandths(face->bbox.yMin),
                thousandths(face->bbox.xMax), thousandths(face->bbox.yMax)};
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    font.cap_height = os2 && os2->version >= 2 ? thousandths(os2->sCapHeight) : font.ascent;
    font.name = pdf_name(FT_Get_Postscript_Name(face));
    return font.width > 0;
}

}  // namespace

std::optional<PdfFont> load_pdf_font(std::string& why) {
    std::string path = font_file(why);
    if (path.empty()) return std::nullopt;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        why = "FreeType could not be started";
        return std::nullopt;
    }
    PdfFont font;
    FT_Face face = nullptr;
    bool read = false;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
        read = read_font(face, font, why);
        FT_Done_Face(face);
    } else {
        why = "it cannot be read";
    }
    FT_Done_FreeType(library);
    if (!read) {
        why = "the font " + path + " cannot be used: " + why;
        return std::nullopt;
    }
    return font;
}

}  // namespace platform
