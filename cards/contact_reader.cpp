#include "cards/contact_reader.h"

#include <algorithm>

#include "core/text.h"
#include "platform/cp437.h"

namespace {

// Enough of a file to tell UTF-16 from its zero bytes.
constexpr size_t kHeadBytes = 512;

bool starts_with_ci(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && upper(text.substr(0, word.size())) == word;
}

// The encoding from the first bytes, and how many of them are its mark. An
// address book's text is mostly Latin letters and digits: in UTF-16 without
// a mark every other byte is zero.
TextEncoding encoding_of(std::string_view head, size_t& mark) {
    mark = 0;
    if (head.starts_with("\xEF\xBB\xBF")) {
        mark = 3;
        return TextEncoding::kBytes;
    }
    if (head.starts_with("\xFF\xFE")) {
        mark = 2;
        return TextEncoding::kUtf16LittleEndian;
    }
    if (head.starts_with("\xFE\xFF")) {
        mark = 2;
        return TextEncoding::kUtf16BigEndian;
    }
    size_t pairs = head.size() / 2, zero_even = 0, zero_odd = 0;
    for (size_t k = 0; k + 1 < head.size(); k += 2) {
        zero_even += head[k] == '\0';
        zero_odd += head[k + 1] == '\0';
    }
    if (pairs >= 2 && zero_odd * 10 >= pairs * 7 && zero_even * 10 <= pairs)
        return TextEncoding::kUtf16LittleEndian;
    if (pairs >= 2 && zero_even * 10 >= pairs * 7 && zero_odd * 10 <= pairs)
        return TextEncoding::kUtf16BigEndian;
    return TextEncoding::kBytes;
}

// UTF-16 made UTF-8; a lone surrogate becomes U+FFFD. Bytes that end a chunk
// in the middle of a character wait in `rest` for the next.
std::string utf16_to_utf8(std::string& rest, std::string_view chunk, bool little_endian, bool end) {
    std::string bytes = rest + std::string(chunk);
    rest.clear();
    std::string out;
    out.reserve(bytes.size());
    size_t k = 0;
    auto unit = [&](size_t at) {
        unsigned char a = bytes[at], b = bytes[at + 1];
        return static_cast<char32_t>(little_endian ? a | b << 8 : a << 8 | b);
    };
    for (; k + 1 < bytes.size(); k += 2) {
        char32_t u = unit(k);
        if (u >= 0xD800 && u < 0xDC00) {
            if (k + 3 >= bytes.size()) {
                if (!end) break;
                platform::append_utf8(out, 0xFFFD);
                continue;
            }
            char32_t low = unit(k + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                platform::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                k += 2;
                continue;
            }
            u = 0xFFFD;
        } else if (u >= 0xDC00 && u < 0xE000) {
            u = 0xFFFD;
        }
        platform::append_utf8(out, u);
    }
    if (k < bytes.size() && !end) rest = bytes.substr(k);
    return out;
}

bool read_text(ContactReader& r, std::string_view text, bool end,
               const std::function<void(RecordTexts&)>& take) {
    if (r.format == ContactFormat::kUndecided) {
        // Blank lines before the first row or card say nothing. The blanks
        // that start the first line with something in it are the first
        // cell's (a quote after them is a character of it); a card may
        // start after them.
        size_t first = text.find_first_not_of(" \t\r\n");
        size_t line = text.find_last_of("\r\n", first);
        line = line == std::string_view::npos ? 0 : line + 1;
        text.remove_prefix(line);
        if (first == std::string_view::npos && !end) {
            r.head.assign(text);  // the first line may go on in the next chunk
            return true;
        }
        first = first == std::string_view::npos ? text.size() : first - line;
        if (text.size() - first < 11 && !end) {
            r.head.assign(text);  // waits for the rest of "BEGIN:VCARD"
            return true;
        }
        std::string_view start = text.substr(first);
        r.format = starts_with_ci(start, "BEGIN:VCARD") ? ContactFormat::kVcard
                   : looks_like_ldif(start)             ? ContactFormat::kLdif
                                                        : ContactFormat::kCsv;
        if (r.format != ContactFormat::kCsv) text = start;
    }
    if (r.format == ContactFormat::kLdif) {
        read_ldif(r.ldif, text, end, [&](Contact& c, const std::string& refused) {
            set_record_texts(r.texts, c);
            if (!refused.empty()) r.texts.refused = refused;
            take(r.texts);
        });
        return true;
    }
    if (r.format == ContactFormat::kVcard) {
        read_vcards(r.vcards, text, end, [&](Contact&& c) {
            set_record_texts(r.texts, c);
            take(r.texts);
        });
        return true;
    }
    return read_csv_contacts(r.csv, text, end, take);
}

}  // namespace

bool format_known(const ContactReader& reader) {
    return reader.format == ContactFormat::kVcard || reader.format == ContactFormat::kLdif ||
           (reader.format == ContactFormat::kCsv && csv_header_read(reader.csv));
}

bool read_contacts(ContactReader& r, std::string_view chunk, bool end,
                   const std::function<void(RecordTexts&)>& take) {
    std::string held;
    if (r.encoding == TextEncoding::kUndecided) {
        r.head.append(chunk);
        if (r.head.size() < kHeadBytes && !end) return true;
        size_t mark;
        r.encoding = encoding_of(r.head, mark);
        held = r.head.substr(mark);
        r.head.clear();
        chunk = held;
    }
    if (r.encoding == TextEncoding::kBytes) {
        if (r.head.empty()) return read_text(r, chunk, end, take);
        std::string text = std::move(r.head) + std::string(chunk);
        r.head.clear();
        return read_text(r, text, end, take);
    }
    std::string text =
        utf16_to_utf8(r.utf16_rest, chunk, r.encoding == TextEncoding::kUtf16LittleEndian, end);
    if (!r.head.empty()) {
        text = std::move(r.head) + text;
        r.head.clear();
    }
    return read_text(r, text, end, take);
}
