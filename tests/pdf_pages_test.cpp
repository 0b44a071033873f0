// The parts of the PDF printer target on their own: where its pages end,
// the font it takes and the font cut to the glyphs a job used, and the
// options a print queue's command is given.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/pdf_font.h"
#include "platform/pdf_pages.h"
#include "platform/queue_options.h"
#include "platform/truetype_subset.h"
#include "tests/pdf_reading.h"
#include "tests/scoped_environment.h"
#include "tests/truetype_building.h"

namespace {

// A font that draws nothing, for what does not depend on the glyphs.
platform::PdfFont blank_font() {
    platform::PdfFont font;
    font.name = "Blank";
    font.width = 600;
    font.ascent = 800;
    font.descent = -200;
    return font;
}

std::string pdf_of(std::string_view bytes, size_t piece, int page_lines = 66) {
    platform::PrinterJob job;
    job.page_lines = page_lines;
    std::string out;
    platform::PdfPages pdf = platform::start_pdf_pages(job, blank_font(), out);
    for (size_t at = 0; at < bytes.size(); at += piece)
        platform::escp_to_pdf(pdf, bytes.substr(at, piece), out);
    platform::end_pdf_pages(pdf, out);
    return out;
}

int page_count(const std::string& pdf) {
    size_t at = pdf.find("/Type/Pages/Count ");
    return at == std::string::npos ? -1 : std::atoi(pdf.c_str() + at + 18);
}

TEST(PdfPages, APageEndsAtAFormFeedOrAfterItsLines) {
    const std::string full_page(66, '\n');
    const struct {
        const char* what;
        std::string bytes;
        int pages;
    } cases[] = {
        {"a job that fed no paper", "\x1b@\x1b@", 1},
        {"one line", "\x1b@A\r\n\x1b@", 1},
        {"a form feed at the end", "A\r\n\x0c\x1b@", 1},
        {"text after a form feed",
         "A\r\n\x0c"
         "B\r\n",
         2},
        {"a second form feed: an empty sheet", "A\r\n\x0c\x0c", 2},
        {"a form feed at the top of the first page",
         "\x0c"
         "A\r\n",
         1},
        {"a full page", full_page, 1},
        {"a form feed after a full page",
         full_page + "\x0c"
                     "B\r\n",
         2},
        {"a line after a full page", full_page + "B\r\n", 2},
        {"three pages of continuous paper", full_page + full_page + "B\r\n", 3},
    };
    for (const auto& c : cases) {
        std::string whole = pdf_of(c.bytes, c.bytes.size() + 1);
        EXPECT_EQ(page_count(whole), c.pages) << c.what;
        EXPECT_TRUE(pdf_index_is_whole(whole)) << c.what;
        // The pieces the bytes come in change nothing.
        EXPECT_EQ(pdf_of(c.bytes, 1), whole) << c.what;
    }
    // Pages of no fixed length are a letter sheet long.
    EXPECT_EQ(page_count(pdf_of(full_page + "B\r\n", 1, 0)), 2);
}

// The content stream of the first page.
std::string first_page(const std::string& pdf) {
    size_t start = pdf.find("stream\n", pdf.find("\n11 0 obj\n")) + 7;
    return pdf.substr(start, pdf.find("\nendstream", start) - start);
}

TEST(PdfPages, ControlCodesAndTheirParametersDrawNothing) {
    std::string page =
        first_page(pdf_of("\x1bx\x01(A)\x07\\\x1b@B\x1b$\x01\x02"
                          "C\r\n",
                          64));
    EXPECT_NE(page.find("Td(\\(A\\)\\\\)Tj\n"), std::string::npos) << page;
    // A sequence ends a run of text; the next starts where the column is.
    EXPECT_NE(page.find("Tj\n28.8 0 Td(B)Tj\n7.2 0 Td(C)Tj\n"), std::string::npos) << page;
    EXPECT_EQ(page.find_first_of("\x01\x02\x07"), std::string::npos) << page;
}

// The bytes of glyph `g` of a font file, where its location table puts
// them; none where it points outside the glyphs.
std::string_view glyph_bytes(std::string_view file, uint16_t g) {
    const std::string_view head = platform::font_table(file, "head"),
                           loca = platform::font_table(file, "loca"),
                           glyf = platform::font_table(file, "glyf");
    auto start = [&](size_t i) -> size_t {
        return platform::font_u16(head, 50) != 0 ? platform::font_u32(loca, 4 * i)
                                                 : 2u * platform::font_u16(loca, 2 * i);
    };
    if (start(g) > start(g + 1) || start(g + 1) > glyf.size()) return {};
    return glyf.substr(start(g), start(g + 1) - start(g));
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(TrueTypeSubset, KeepsTheGlyphsUsedAndTheirPartsAndEmptiesTheRest) {
    std::string why;
    std::optional<platform::PdfFont> font = platform::load_pdf_font(why);
    if (!font) GTEST_SKIP() << "no font for the PDF: " << why;
    // A letter, an accented letter (made of two glyphs), a box character.
    const uint8_t used_bytes[] = {'A', 0x82, 0xc4};
    std::vector<uint16_t> used;
    for (uint8_t b : used_bytes)
        used.push_back(font->glyphs[b]);
    const std::string subset = platform::truetype_subset(font->tables, used);
    const std::string original = file_bytes(font->file);

    ASSERT_TRUE(platform::font_face(subset));
    EXPECT_EQ(platform::font_face(subset)->glyph_count, platform::font_face(original)->glyph_count);
    // The accented letter is a composite glyph: its first part is kept too.
    const std::string_view accented = glyph_bytes(original, font->glyphs[0x82]);
    ASSERT_LT(static_cast<int16_t>(platform::font_u16(accented, 0)), 0);
    std::vector<uint16_t> kept = used;
    kept.push_back(platform::font_u16(accented, 12));
    for (uint16_t g : kept) {
        const std::string_view before = glyph_bytes(original, g), after = glyph_bytes(subset, g);
        EXPECT_FALSE(before.empty()) << g;
        // Each glyph is padded to four bytes.
        EXPECT_EQ(after.substr(0, before.size()), before) << g;
        EXPECT_EQ(after.size(), (before.size() + 3) / 4 * 4) << g;
    }
    const uint16_t unused = font->glyphs['B'];
    EXPECT_FALSE(glyph_bytes(original, unused).empty());
    EXPECT_TRUE(glyph_bytes(subset, unused).empty());
    EXPECT_LT(subset.size(), original.size() / 4);

    // Tables without glyphs to cut give nothing.
    EXPECT_EQ(platform::truetype_subset({}, used), "");
}

// Poppler, whose font reader is not the program's, draws each of those
// glyphs from the font cut for the PDF, and finds nothing wrong with it.
TEST(TrueTypeSubset, APdfReaderDrawsTheGlyphsOfTheCutFont) {
    std::string why;
    std::optional<platform::PdfFont> font = platform::load_pdf_font(why);
    if (!font) GTEST_SKIP() << "no font for the PDF: " << why;
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftoppm is not installed (poppler-utils)";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("telbinder-glyphs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    platform::PrinterJob job;
    job.page_lines = 66;
    std::string pdf;
    platform::PdfPages pages = platform::start_pdf_pages(job, std::move(*font), pdf);
    platform::escp_to_pdf(pages, "A\x82\xc4 \r\n", pdf);
    platform::end_pdf_pages(pages, pdf);
    std::ofstream((dir / "glyphs.pdf").string(), std::ios::binary) << pdf;

    // 144 dots an inch: a character 14.4 dots wide, a line 24 high.
    const std::string command = "cd '" + dir.string() +
                                "' && pdftoppm -r 144 -gray -singlefile -W 72 -H 24 glyphs.pdf "
                                "glyphs 2>complaints";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(file_bytes((dir / "complaints").string()), "");
    const std::string image = file_bytes((dir / "glyphs.pgm").string());
    ASSERT_TRUE(image.starts_with("P5\n72 24\n255\n")) << image.substr(0, 20);
    const std::string_view dots = std::string_view(image).substr(image.size() - 72 * 24);
    // Ink in each character's cell but the space's.
    for (int column = 0; column < 4; ++column) {
        int dark = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = column * 144 / 10 + 1; x < (column + 1) * 144 / 10 - 1; ++x)
                dark += static_cast<uint8_t>(dots[y * 72 + x]) < 128;
        }
        EXPECT_EQ(dark > 0, column < 3) << "column " << column << ": " << dark;
    }
    std::filesystem::remove_all(dir);
}

// Every table of a font file, `changed` ones in place of its own and
// `left_out` ones left out.
std::vector<platform::FontTable> tables_of(std::string_view file,
                                           const std::vector<platform::FontTable>& changed,
                                           const std::vector<std::string>& left_out = {}) {
    std::vector<platform::FontTable> tables = changed;
    for (size_t i = 0, count = platform::font_u16(file, 4); i < count; ++i) {
        const uint32_t tag = platform::font_u32(file, 12 + 16 * i);
        std::string name(4, ' ');
        for (int b = 0; b < 4; ++b)
            name[b] = static_cast<char>(tag >> (24 - 8 * b));
        bool taken = std::find(left_out.begin(), left_out.end(), name) != left_out.end();
        for (const auto& t : changed)
            taken = taken || t.tag == tag;
        if (!taken) tables.push_back({tag, std::string(platform::font_table(file, name))});
    }
    return tables;
}

TEST(PdfFont, IsAMonospacedTrueTypeFontWithAUnicodeMap) {
    using namespace font_building;
    using platform::font_tag;
    std::string why;
    std::optional<platform::PdfFont> found = platform::load_pdf_font(why);
    if (!found) GTEST_SKIP() << "no font for the PDF: " << why;
    const std::string original = file_bytes(found->file);
    const int glyphs = platform::font_face(original)->glyph_count;
    const int width = platform::advance_of(original, found->glyphs['M']);
    // Every glyph `width` wide, but `odd` `odd_width`.
    auto widths = [&](int each, uint16_t odd, int odd_width) {
        std::string hmtx;
        for (int g = 0; g < glyphs; ++g)
            hmtx += be16(g == odd ? odd_width : each) + be16(0);
        std::string hhea(platform::font_table(original, "hhea"));
        hhea.replace(34, 2, be16(glyphs));
        return std::vector<platform::FontTable>{{font_tag("hmtx"), hmtx}, {font_tag("hhea"), hhea}};
    };
    std::string post(platform::font_table(original, "post"));
    post.replace(12, 4, be32(0));
    const struct {
        const char* what;
        std::string file;
        const char* why;  // empty: the font is taken
    } cases[] = {
        {"the font rewritten", platform::truetype_file(tables_of(original, {})), ""},
        {"every glyph as wide as before",
         platform::truetype_file(tables_of(original, widths(width, 0, width))), ""},
        {"no font", "not a font", "it is no monospaced TrueType font"},
        {"a font of varying pitch",
         platform::truetype_file(tables_of(original, {{font_tag("post"), post}})),
         "it is no monospaced TrueType font"},
        {"one glyph of a character narrower",
         platform::truetype_file(
             tables_of(original, widths(width, found->glyphs[0xdb], width - 1))),
         "it is no monospaced TrueType font"},
        {"glyphs of no width", platform::truetype_file(tables_of(original, widths(0, 0, 0))),
         "its glyphs cannot be read"},
        {"no TrueType glyphs", platform::truetype_file(tables_of(original, {}, {"glyf"})),
         "it holds no TrueType glyphs"},
        {"only a Macintosh character map",
         platform::truetype_file(tables_of(
             original,
             {{font_tag("cmap"), cmap_table({{1, 0, cmap_format4({{'A', 36}}, false)}})}})),
         "it has no Unicode character map"},
    };
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("telbinder-fonts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "font.ttf").string();
    ScopedEnvironment environment;
    environment.set("TELBINDER_PDF_FONT", path);
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
        std::optional<platform::PdfFont> font = platform::load_pdf_font(why);
        if (*c.why) {
            EXPECT_FALSE(font) << c.what;
            EXPECT_EQ(why, "the font " + path + " cannot be used: " + c.why) << c.what;
            continue;
        }
        ASSERT_TRUE(font) << c.what << ": " << why;
        EXPECT_EQ(font->file, path);
        EXPECT_EQ(font->name, found->name) << c.what;
        EXPECT_EQ(font->glyphs, found->glyphs) << c.what;
        EXPECT_EQ(
            std::tie(font->width, font->ascent, font->descent, font->cap_height, font->box),
            std::tie(found->width, found->ascent, found->descent, found->cap_height, found->box))
            << c.what;
    }
    // A file larger than any font is not read.
    std::filesystem::resize_file(path, 65 << 20);
    EXPECT_FALSE(platform::load_pdf_font(why));
    EXPECT_EQ(why, "the font " + path + " cannot be used: it is too large to be a font");
    std::filesystem::remove_all(dir);
}

TEST(QueueOptions, LpAndLprAreToldThePaperOrThePitch) {
    platform::PrinterJob envelope{platform::PrinterJobKind::kEnvelope, 24, 684, 297, 10};
    platform::PrinterJob greeting{platform::PrinterJobKind::kEnvelope, 31, 540, 378, 10};
    platform::PrinterJob small_labels{platform::PrinterJobKind::kLabels, 66, 612, 792, 15};
    platform::PrinterJob list{};
    const struct {
        const char* command;
        platform::PrinterJob job;
        bool pdf;
        const char* becomes;
    } cases[] = {
        {"lp -s", envelope, true, "lp -o media=na_number-10_4.125x9.5in -s"},
        {"  /usr/bin/lp", greeting, true, "  /usr/bin/lp -o media=Custom.5.25x7.5in"},
        {"lp -s", list, true, "lp -s"},
        {"lp -s", small_labels, true, "lp -s"},
        {"lpr -P office", small_labels, false, "lpr -o cpi=15 -P office"},
        {"lp -s", list, false, "lp -s"},
        {"lpq", envelope, true, "lpq"},
        {"cat > lp", small_labels, false, "cat > lp"},
        {"lp;lp", small_labels, false, "lp;lp"},
        {"", envelope, true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::with_queue_options(c.command, c.job, c.pdf), c.becomes) << c.command;
}

}  // namespace
