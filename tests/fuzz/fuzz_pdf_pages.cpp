// The PDF printer targets' pages: any printer bytes, in any pieces, make the
// same PDF, and its index finds every object where it is.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pdf_pages.h"
#include "tests/pdf_reading.h"

namespace {

// The font the targets draw in, or one without glyphs where there is none.
const platform::PdfFont& font() {
    static const platform::PdfFont f = [] {
        std::string why;
        std::optional<platform::PdfFont> found = platform::load_pdf_font(why);
        if (found) return *found;
        platform::PdfFont blank;
        blank.width = 600;
        blank.ascent = 800;
        return blank;
    }();
    return f;
}

std::string as_pdf(std::string_view bytes, size_t piece, const platform::PrinterJob& job) {
    std::string out;
    platform::PdfPages pdf = platform::start_pdf_pages(job, font(), out);
    for (size_t at = 0; at < bytes.size(); at += piece)
        platform::escp_to_pdf(pdf, bytes.substr(at, piece), out);
    platform::end_pdf_pages(pdf, out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    platform::PrinterJob job;
    job.page_lines = data[1] % 80;
    job.paper_height = data[2] * 4;
    size_t piece = 1 + data[0] % 8;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::string whole = as_pdf(bytes, bytes.size() + 1, job);
    if (!pdf_index_is_whole(whole)) abort();
    if (as_pdf(bytes, piece, job) != whole) abort();
    return 0;
}
