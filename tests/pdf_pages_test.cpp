// The parts of the PDF printer target on their own: where its pages end,
// the font cut to the glyphs a job used, and the options a print queue's
// command is given.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdf_font.h"
#include "platform/pdf_pages.h"
#include "platform/queue_options.h"
#include "platform/truetype_subset.h"
#include "tests/pdf_reading.h"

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

// The file of the font fontconfig gives, as pdf_font() finds it.
std::string font_file() {
    std::string path =
        command_output("fc-match -f '%{file}' 'DejaVu Sans Mono:spacing=mono' 2>/dev/null");
    return path;
}

struct Outline {
    int points = -1;  // -1: the glyph cannot be loaded
};

Outline outline(FT_Face face, unsigned glyph) {
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) return {};
    return {face->glyph->outline.n_points};
}

TEST(TrueTypeSubset, KeepsTheGlyphsUsedAndTheirPartsAndEmptiesTheRest) {
    std::string why;
    std::optional<platform::PdfFont> font = platform::load_pdf_font(why);
    const std::string path = font_file();
    if (!font || path.empty()) GTEST_SKIP() << "no font for the PDF: " << why;
    // A letter, an accented letter (made of two glyphs), a box character.
    const uint8_t used_bytes[] = {'A', 0x82, 0xc4};
    std::vector<uint16_t> used;
    for (uint8_t b : used_bytes)
        used.push_back(font->glyphs[b]);
    const std::string subset = platform::truetype_subset(font->tables, used);

    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face original = nullptr, cut = nullptr;
    ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &original), 0);
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(subset.data()),
                                 static_cast<FT_Long>(subset.size()), 0, &cut),
              0);
    EXPECT_EQ(cut->num_glyphs, original->num_glyphs);
    for (uint16_t g : used) {
        EXPECT_GT(outline(original, g).points, 0) << g;
        EXPECT_EQ(outline(cut, g).points, outline(original, g).points) << g;
    }
    const unsigned unused = font->glyphs['B'];
    EXPECT_GT(outline(original, unused).points, 0);
    EXPECT_EQ(outline(cut, unused).points, 0);
    EXPECT_LT(subset.size(), std::filesystem::file_size(path) / 4);
    FT_Done_Face(cut);
    FT_Done_Face(original);
    FT_Done_FreeType(library);

    // Tables without glyphs to cut give nothing.
    EXPECT_EQ(platform::truetype_subset({}, used), "");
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
