#include "platform/pdf_pages.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "platform/cp437.h"
#include "platform/escp_text.h"

namespace platform {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kFormFeed = '\x0c';

constexpr long long kMilli = 1000;              // thousandths of a point in a point
constexpr long long kLineHeight = 12 * kMilli;  // 6 lines per inch
constexpr long long kInch = 72 * kMilli;
constexpr int kLetterLines = 66;
constexpr int kMostLines = 1200;  // 200 inches

// The ESC commands that set the pitch; ESC @ sets it back to 10 as well.
struct PitchCommand {
    char letter;
    int pitch;
};
constexpr PitchCommand kPitchCommands[] = {{'@', 10}, {'P', 10}, {'M', 12}, {'g', 15}};

// The objects every PDF has, by number; the pages follow, each a page
// object and its content stream.
enum Object {
    kCatalog = 1,
    kPageTree,
    kType0Font,
    kCidFont,
    kFontDescriptor,
    kFontProgram,
    kCidToGlyphMap,
    kToUnicode,
    kEncoding,
    kFirstPage,
};

// A length in thousandths of a point as the PDF writes it: "21.6", "-12".
void put_number(std::string& out, long long milli) {
    if (milli < 0) {
        out += '-';
        milli = -milli;
    }
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, milli / kMilli).ptr);
    long long fraction = milli % kMilli;
    if (fraction == 0) return;
    out += '.';
    for (long long unit = 100; fraction > 0; unit /= 10) {
        out += static_cast<char>('0' + fraction / unit);
        fraction %= unit;
    }
}

void put_int(std::string& out, long long value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::string hex(unsigned value, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[static_cast<size_t>(i)] = kHex[value & 0xF];
    return out;
}

std::string deflated(std::string_view bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
              Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

void emit(PdfPages& pdf, std::string& out, std::string_view bytes) {
    out += bytes;
    pdf.written += bytes.size();
}

void begin_object(PdfPages& pdf, std::string& out, int number) {
    if (pdf.offsets.size() <= static_cast<size_t>(number)) pdf.offsets.resize(number + 1);
    pdf.offsets[number] = pdf.written;
    std::string head;
    put_int(head, number);
    head += " 0 obj\n";
    emit(pdf, out, head);
}

void object(PdfPages& pdf, std::string& out, int number, std::string_view dictionary) {
    begin_object(pdf, out, number);
    emit(pdf, out, dictionary);
    emit(pdf, out, "\nendobj\n");
}

// A stream object; `entries` are its dictionary's besides the length.
void stream(PdfPages& pdf, std::string& out, int number, std::string_view bytes,
            std::string_view entries = "") {
    begin_object(pdf, out, number);
    std::string head = "<</Length ";
    put_int(head, static_cast<long long>(bytes.size()));
    head += entries;
    head += ">>stream\n";
    emit(pdf, out, head);
    emit(pdf, out, bytes);
    emit(pdf, out, "\nendstream\nendobj\n");
}

void end_run(PdfPages& pdf) {
    if (!pdf.in_run) return;
    pdf.content += ")Tj\n";
    pdf.in_run = false;
    pdf.held_spaces = 0;
}

// A run of text starts at the current column of the current line.
void start_run(PdfPages& pdf) {
    std::string& c = pdf.content;
    if (!pdf.in_text) {
        c += "BT\n/F ";
        c += pdf.font_size;
        c += " Tf\n";
        pdf.in_text = true;
        pdf.text_pitch = 10;
        pdf.run_x = pdf.run_y = 0;
    }
    if (pdf.pitch != pdf.text_pitch) {
        // Characters of the one font, narrowed to the pitch.
        put_number(c, 100 * 10 * kMilli / pdf.pitch);
        c += " Tz\n";
        pdf.text_pitch = pdf.pitch;
    }
    long long x = pdf.column * kInch / pdf.pitch;
    long long y = pdf.height - pdf.line * kLineHeight - pdf.baseline;
    put_number(c, x - pdf.run_x);
    c += ' ';
    put_number(c, y - pdf.run_y);
    c += " Td(";
    pdf.run_x = x;
    pdf.run_y = y;
    pdf.in_run = true;
}

// The bytes a PDF string holds only after a backslash.
bool needs_escape(char byte) {
    return byte == '(' || byte == ')' || byte == '\\';
}

bool printable(char byte) {
    return static_cast<uint8_t>(byte) >= ' ';
}

// Characters that follow each other on the line: the run takes them, the
// spaces at their end held until more text follows.
void draw(PdfPages& pdf, std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        if (pdf.in_run) pdf.held_spaces += static_cast<int>(text.size());
        pdf.column += static_cast<int>(text.size());
        return;
    }
    const size_t last = text.find_last_not_of(' ');
    if (pdf.in_run) {
        pdf.content.append(static_cast<size_t>(pdf.held_spaces) + first, ' ');
        pdf.column += static_cast<int>(first);
    } else {
        pdf.column += static_cast<int>(first);
        start_run(pdf);
    }
    std::string_view shown = text.substr(first, last + 1 - first);
    bool escapes = false;
    for (char byte : shown) {
        pdf.used[static_cast<uint8_t>(byte)] = true;
        escapes |= needs_escape(byte);
    }
    pdf.used[' '] = true;
    if (!escapes) {
        pdf.content.append(shown);
    } else {
        for (char byte : shown) {
            if (needs_escape(byte)) pdf.content += '\\';
            pdf.content += byte;
        }
    }
    pdf.held_spaces = static_cast<int>(text.size() - last - 1);
    pdf.column += static_cast<int>(text.size() - first);
    pdf.page_used = true;
}

void finish_page(PdfPages& pdf, std::string& out) {
    end_run(pdf);
    if (pdf.in_text) pdf.content += "ET\n";
    const int number = kFirstPage + 2 * pdf.pages;
    std::string page = "<</Type/Page/Parent 2 0 R/Contents ";
    put_int(page, number + 1);
    page += " 0 R>>";
    object(pdf, out, number, page);
    stream(pdf, out, number + 1, pdf.content);
    ++pdf.pages;
    pdf.content.clear();
    pdf.in_text = false;
    pdf.line = pdf.column = 0;
    pdf.page_used = false;
}

void line_feed(PdfPages& pdf, std::string& out) {
    end_run(pdf);
    pdf.column = 0;
    pdf.page_used = true;
    if (++pdf.line >= pdf.lines_per_page) {
        finish_page(pdf, out);
        pdf.after_form_feed = false;
    }
}

void form_feed(PdfPages& pdf, std::string& out) {
    end_run(pdf);
    if (pdf.page_used || pdf.after_form_feed) finish_page(pdf, out);
    pdf.line = pdf.column = 0;
    pdf.after_form_feed = true;
}

void escape_command(PdfPages& pdf, char letter) {
    for (const auto& command : kPitchCommands) {
        if (command.letter == letter) pdf.pitch = command.pitch;
    }
    pdf.sequence_left = escp_parameters(letter);
}

// The used glyphs' tag: six capitals that differ for different subsets.
std::string subset_tag(const PdfPages& pdf) {
    uint32_t hash = 2166136261u;
    for (size_t b = 0; b < pdf.used.size(); ++b) {
        if (pdf.used[b]) hash = (hash ^ static_cast<uint32_t>(b)) * 16777619u;
    }
    std::string tag;
    for (int i = 0; i < 6; ++i, hash /= 26)
        tag += static_cast<char>('A' + hash % 26);
    return tag;
}

// A CMap of one-byte codes: their character IDs (the code itself) for the
// font's encoding, or their Unicode characters for its text.
std::string cmap(const PdfPages& pdf, bool unicode) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo <</Registry (Adobe) /Ordering (";
    out += unicode ? "UCS" : "Identity";
    out += ") /Supplement 0>> def\n/CMapName /";
    out += unicode ? "Adobe-Identity-UCS" : "Telbinder-CP437";
    out += unicode ? " def\n/CMapType 2 def\n" : " def\n/CMapType 1 def\n";
    out += "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    if (!unicode) {
        out += "1 begincidrange\n<00> <FF> 0\nendcidrange\n";
    } else {
        std::vector<int> codes;
        for (int b = 0; b < 256; ++b) {
            if (pdf.used[static_cast<size_t>(b)]) codes.push_back(b);
        }
        // At most 100 to a block.
        for (size_t from = 0; from < codes.size(); from += 100) {
            size_t to = std::min(codes.size(), from + 100);
            put_int(out, static_cast<long long>(to - from));
            out += " beginbfchar\n";
            for (size_t i = from; i < to; ++i) {
                out += '<' + hex(static_cast<unsigned>(codes[i]), 2) + "> <";
                out += hex(cp437_to_unicode(static_cast<uint8_t>(codes[i])), 4) + ">\n";
            }
            out += "endbfchar\n";
        }
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

void write_font(PdfPages& pdf, std::string& out) {
    const PdfFont& font = pdf.font;
    const std::string name = "/" + subset_tag(pdf) + "+" + font.name;
    object(pdf, out, kType0Font,
           "<</Type/Font/Subtype/Type0/BaseFont" + name +
               "/Encoding 9 0 R/DescendantFonts[4 0 R]/ToUnicode 8 0 R>>");
    std::string cid = "<</Type/Font/Subtype/CIDFontType2/BaseFont" + name +
                      "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
                      "/FontDescriptor 5 0 R/CIDToGIDMap 7 0 R/DW ";
    put_int(cid, font.width);
    object(pdf, out, kCidFont, cid + ">>");
    std::string d = "<</Type/FontDescriptor/FontName" + name + "/Flags 5/FontBBox[";
    for (int v : font.box) {
        put_int(d, v);
        d += ' ';
    }
    d.back() = ']';
    d += "/ItalicAngle 0/Ascent ";
    put_int(d, font.ascent);
    d += "/Descent ";
    put_int(d, font.descent);
    d += "/CapHeight ";
    put_int(d, font.cap_height);
    d += "/StemV 80/FontFile2 6 0 R>>";
    object(pdf, out, kFontDescriptor, d);

    std::vector<uint16_t> glyphs;
    std::string to_glyph;
    for (size_t b = 0; b < 256; ++b) {
        uint16_t g = font.glyphs[b];
        if (pdf.used[b]) glyphs.push_back(g);
        to_glyph += static_cast<char>(g >> 8);
        to_glyph += static_cast<char>(g & 0xFF);
    }
    std::string program = truetype_subset(font.tables, glyphs);
    std::string length1 = "/Length1 ";
    put_int(length1, static_cast<long long>(program.size()));
    stream(pdf, out, kFontProgram, deflated(program), length1 + "/Filter/FlateDecode");
    stream(pdf, out, kCidToGlyphMap, deflated(to_glyph), "/Filter/FlateDecode");
    stream(pdf, out, kToUnicode, deflated(cmap(pdf, true)), "/Filter/FlateDecode");
    stream(pdf, out, kEncoding, cmap(pdf, false),
           "/Type/CMap/CMapName/Telbinder-CP437"
           "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>");
}

void write_page_tree(PdfPages& pdf, std::string& out) {
    begin_object(pdf, out, kPageTree);
    std::string tree = "<</Type/Pages/Count ";
    put_int(tree, pdf.pages);
    tree += "/MediaBox[0 0 ";
    put_number(tree, pdf.width);
    tree += ' ';
    put_number(tree, pdf.height);
    tree += "]/Resources<</Font<</F 3 0 R>>>>/Kids[";
    emit(pdf, out, tree);
    std::string kid;
    for (int page = 0; page < pdf.pages; ++page) {
        kid.clear();
        put_int(kid, kFirstPage + 2 * page);
        kid += " 0 R ";
        emit(pdf, out, kid);
    }
    emit(pdf, out, "]>>\nendobj\n");
}

void write_index(PdfPages& pdf, std::string& out) {
    const unsigned long long index_at = pdf.written;
    std::string index = "xref\n0 ";
    put_int(index, static_cast<long long>(pdf.offsets.size()));
    index += "\n0000000000 65535 f \n";
    emit(pdf, out, index);
    for (size_t n = 1; n < pdf.offsets.size(); ++n) {
        std::string entry = std::to_string(pdf.offsets[n]);
        entry.insert(0, 10 - std::min<size_t>(entry.size(), 10), '0');
        emit(pdf, out, entry + " 00000 n \n");
    }
    std::string trailer = "trailer\n<</Size ";
    put_int(trailer, static_cast<long long>(pdf.offsets.size()));
    trailer += "/Root 1 0 R>>\nstartxref\n";
    put_int(trailer, static_cast<long long>(index_at));
    trailer += "\n%%EOF\n";
    emit(pdf, out, trailer);
}

}  // namespace

PdfPages start_pdf_pages(const PrinterJob& job, PdfFont font, std::string& out) {
    PdfPages pdf;
    pdf.lines_per_page = job.page_lines > 0 ? std::min(job.page_lines, kMostLines) : kLetterLines;
    pdf.width = std::max(job.paper_width, 1) * kMilli;
    pdf.height = job.paper_height > 0
                     ? std::min<long long>(job.paper_height * kMilli, kMostLines * kLineHeight)
                     : kLetterLines * kLineHeight;
    // The size at which a glyph's advance is a tenth of an inch, written with
    // five decimals, rounded half to even. Counted in whole numbers: the
    // formatting of a double would take 120 KB of tables into the program.
    const double size = 7.2 * 1000 / font.width;
    const long long width = std::max(font.width, 1);
    long long hundred_thousandths = 720'000'000 / width, rest = 720'000'000 % width;
    if (2 * rest > width || (2 * rest == width && hundred_thousandths % 2 == 1))
        ++hundred_thousandths;
    put_int(pdf.font_size, hundred_thousandths / 100'000);
    const std::string decimals = std::to_string(100'000 + hundred_thousandths % 100'000);
    pdf.font_size += '.' + decimals.substr(1);
    pdf.baseline = static_cast<long long>(font.ascent * size + 0.5);
    pdf.font = std::move(font);
    emit(pdf, out, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    object(pdf, out, kCatalog, "<</Type/Catalog/Pages 2 0 R>>");
    return pdf;
}

void escp_to_pdf(PdfPages& pdf, std::string_view bytes, std::string& out) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (pdf.sequence_left < 0) {
            escape_command(pdf, byte);
        } else if (pdf.sequence_left > 0) {
            --pdf.sequence_left;
        } else if (byte == kEscape) {
            end_run(pdf);
            pdf.sequence_left = -1;
        } else if (byte == kLineFeed) {
            line_feed(pdf, out);
        } else if (byte == kCarriageReturn) {
            end_run(pdf);
            pdf.column = 0;
        } else if (byte == kFormFeed) {
            form_feed(pdf, out);
        } else if (printable(byte)) {
            // Most of a job: text, taken a run at a time.
            size_t end = i + 1;
            while (end < bytes.size() && printable(bytes[end]))
                ++end;
            draw(pdf, bytes.substr(i, end - i));
            i = end - 1;
        }
        // Other control bytes move nothing on this paper.
    }
}

void end_pdf_pages(PdfPages& pdf, std::string& out) {
    if (pdf.page_used || pdf.pages == 0) finish_page(pdf, out);
    write_page_tree(pdf, out);
    write_font(pdf, out);
    write_index(pdf, out);
}

}  // namespace platform
