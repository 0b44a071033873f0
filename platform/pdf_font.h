// The monospaced font the PDF printer targets draw in: the TrueType font
// file TELBINDER_PDF_FONT names, or else DejaVu Sans Mono where systems
// install it, in the user's or the system's fonts folders. What a PDF
// needs of it is kept; the file is let go. Each job looks for it anew, so
// a font installed meanwhile is found.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/truetype_subset.h"

namespace platform {

// The font's measures are in thousandths of its em, as a PDF gives them.
struct PdfFont {
    std::string file;  // where it was found
    std::string name;  // its PostScript name
    int width = 0;     // the advance of every glyph
    int ascent = 0;    // the top of a line above the baseline
    int descent = 0;   // the bottom of a line, below the baseline (negative)
    int cap_height = 0;
    std::array<int, 4> box{};  // every glyph's bounding box: left, bottom, right, top
    // The glyph of each code page 437 byte, 0 where the font lacks it.
    std::array<uint16_t, 256> glyphs{};
    std::vector<FontTable> tables;  // those a PDF embeds, whole
};

// The font; nothing, with the reason in `why`, when there is no such font
// or it cannot be read.
std::optional<PdfFont> load_pdf_font(std::string& why);

}  // namespace platform
