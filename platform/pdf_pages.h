// The printer byte stream as the pages of a PDF, laid out as the printer
// would print them: character column c of line l of a page lands at
// c / pitch inches from the paper's left edge and l / 6 inches from its top
// (the top of the character cell), 10 characters per inch, 15 after ESC g,
// 12 after ESC M, until the next ESC @ or ESC P. Nothing wraps and nothing is
// scaled: small print is narrower, as a printer's is, not lower. A page ends
// at a form feed or after the job's lines per page; every code page 437
// character is drawn as its glyph in one monospaced font (platform/pdf_font.h)
// and reads back as its Unicode character.
//
// The PDF is written as it goes, a page at a time, the font last (only the
// glyphs the job used): the memory a job takes does not grow with its pages
// but by the place of each in the file's index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf_font.h"
#include "platform/platform.h"

namespace platform {

struct PdfPages {
    PdfFont font;
    // The page, in thousandths of a point.
    long long width = 0, height = 0;
    int lines_per_page = 0;
    long long baseline = 0;  // below the top of a line
    std::string font_size;   // points, as the content writes it

    // Reading the printer bytes.
    int sequence_left = 0;  // bytes of an ESC sequence still to skip; -1 just after ESC
    int pitch = 10;         // characters per inch
    int line = 0, column = 0;
    bool page_used = false;        // text or a line feed on this page so far
    bool after_form_feed = false;  // a form feed now is an empty page

    // The page being drawn: its content stream, and the run of text in it
    // that goes on as long as the characters follow each other on a line.
    std::string content;
    bool in_text = false;  // between BT and ET
    int text_pitch = 10;   // the pitch the content's horizontal scaling is for
    long long run_x = 0, run_y = 0;
    bool in_run = false;
    int held_spaces = 0;  // spaces after the run's last character, not yet drawn

    // The file.
    std::array<bool, 256> used{};  // the bytes drawn: their glyphs go in the font
    unsigned long long written = 0;
    std::vector<unsigned long long> offsets;  // of each object, by number
    int pages = 0;
};

// Starts the PDF of a job on the job's paper, its header in `out`. Pages of
// no fixed length are as long as a letter sheet; a page of more than 200
// inches, the most PDF readers show, ends there.
PdfPages start_pdf_pages(const PrinterJob& job, PdfFont font, std::string& out);
// Draws `bytes`; a page that ends goes into `out`. A sequence or line may
// go on in the next call.
void escp_to_pdf(PdfPages& pdf, std::string_view bytes, std::string& out);
// The last page, the font and the file's index into `out`. A job that fed
// no paper is one empty page.
void end_pdf_pages(PdfPages& pdf, std::string& out);

}  // namespace platform
