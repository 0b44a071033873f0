// PDFs read back the way a user's tools read them: poppler's pdfinfo for
// the pages and their sizes, pdftotext -bbox for where each word is; and
// the file's own index, checked object by object.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// What the tests allow a position to be off: half a millimetre, in points.
inline constexpr double kHalfMillimetre = 72 / 25.4 / 2;

inline bool have_poppler() {
    return std::system(
               "command -v pdfinfo >/dev/null 2>&1 && "
               "command -v pdftotext >/dev/null 2>&1") == 0;
}

inline std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            out.append(chunk, n);
        ::pclose(pipe);
    }
    return out;
}

struct PdfPageSize {
    double width = 0, height = 0;
    bool operator==(const PdfPageSize&) const = default;
};

// Each page's size as pdfinfo gives it; none when it cannot read the file.
inline std::vector<PdfPageSize> pdfinfo_page_sizes(const std::string& file) {
    std::string info = command_output("pdfinfo -f 1 -l 100000 '" + file + "' 2>/dev/null");
    std::vector<PdfPageSize> sizes;
    for (size_t at = info.find("size: "); at != std::string::npos;
         at = info.find("size: ", at + 1)) {
        PdfPageSize s;
        if (std::sscanf(info.c_str() + at, "size: %lf x %lf", &s.width, &s.height) == 2)
            sizes.push_back(s);
    }
    return sizes;
}

struct PdfWord {
    int page = 0;                      // from 0
    double x = 0, top = 0, right = 0;  // points from the page's top left corner
    std::string text;                  // UTF-8
};

inline std::string xml_text(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        bool entity = false;
        for (const auto& [name, c] : kEntities) {
            if (text.substr(i, name.size()) == name) {
                out += c;
                i += name.size() - 1;
                entity = true;
                break;
            }
        }
        if (!entity) out += text[i];
    }
    return out;
}

// Every word pdftotext finds, page by page.
inline std::vector<PdfWord> pdftotext_words(const std::string& file) {
    std::string xml = command_output("pdftotext -bbox '" + file + "' - 2>/dev/null");
    std::vector<PdfWord> words;
    int page = -1;
    for (size_t at = 0; (at = xml.find('<', at)) != std::string::npos; ++at) {
        if (xml.compare(at, 6, "<page ") == 0) ++page;
        if (xml.compare(at, 6, "<word ") != 0) continue;
        PdfWord w;
        w.page = page;
        double bottom = 0;
        if (std::sscanf(xml.c_str() + at,
                        "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.x, &w.top,
                        &w.right, &bottom) != 4)
            continue;
        size_t start = xml.find('>', at) + 1;
        size_t end = xml.find("</word>", start);
        w.text = xml_text(std::string_view(xml).substr(start, end - start));
        words.push_back(w);
    }
    return words;
}

// Whether the file's index is whole: every object it lists starts where it
// says, the trailer names its size and the index's own place is right.
inline bool pdf_index_is_whole(std::string_view pdf) {
    size_t start_at = pdf.rfind("startxref\n");
    if (!pdf.starts_with("%PDF-") || start_at == std::string_view::npos ||
        !pdf.ends_with("%%EOF\n"))
        return false;
    size_t index = std::strtoull(pdf.data() + start_at + 10, nullptr, 10);
    if (pdf.substr(index, 5) != "xref\n") return false;
    unsigned first = 0, count = 0;
    if (std::sscanf(pdf.data() + index, "xref\n%u %u\n", &first, &count) != 2 || first != 0)
        return false;
    size_t entries = pdf.find('\n', index + 5) + 1;
    for (unsigned n = 1; n < count; ++n) {
        std::string_view entry = pdf.substr(entries + 20 * n, 20);
        if (entry.size() != 20 || entry.substr(10) != " 00000 n \n") return false;
        size_t offset = std::strtoull(std::string(entry.substr(0, 10)).c_str(), nullptr, 10);
        std::string head = std::to_string(n) + " 0 obj\n";
        if (pdf.substr(offset, head.size()) != head) return false;
    }
    return pdf.find("/Size " + std::to_string(count) + "/", entries) != std::string_view::npos;
}
