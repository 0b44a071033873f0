#include "cards/vcard_writer.h"

#include <array>
#include <cstring>

#include "platform/bytes.h"
#include "platform/cp437.h"

namespace {

constexpr size_t kFoldOctets = 75;

// Text values escape backslash, comma, semicolon and line breaks; the text
// between them goes in runs, into an output that has append(bytes, length).
template <typename Out>
void append_escaped(Out& out, std::string_view text) {
    size_t run = 0;  // where the bytes not yet appended begin
    for (size_t at = 0; at < text.size(); ++at) {
        at = platform::find_first_of_four(text, at, '\\', ',', ';', '\n');
        if (at == text.size()) break;
        char c = text[at];
        out.append(text.data() + run, at - run);
        char escape[2] = {'\\', c == '\n' ? 'n' : c};
        out.append(escape, 2);
        run = at + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

// A content line folded at 75 octets, never inside a UTF-8 character, into
// an output that has append(bytes, length).
template <typename Out>
void append_folded(Out& out, std::string_view line) {
    size_t limit = kFoldOctets;
    while (line.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        if (cut == 0) cut = limit;  // no character starts there: bytes that are not UTF-8
        out.append(line.data(), cut);
        out.append("\r\n ", 3);
        line.remove_prefix(cut);
        limit = kFoldOctets - 1;  // the space that starts the next line counts
    }
    out.append(line.data(), line.size());
    out.append("\r\n", 2);
}

// A card is written at a pointer into a buffer large enough for it
// (kLongestRecordCard).
struct CardOutput {
    char* at;
    void append(const char* bytes, size_t length) {
        std::memcpy(at, bytes, length);
        at += length;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
};

// Each code page 437 byte as a text value holds it: its glyph in UTF-8, with
// a backslash before the three ASCII characters escaped (no glyph is a line
// break). Four bytes are copied, `length` of them count.
struct ValueBytes {
    char bytes[4];
    unsigned char length;
};
// Made by the first export that needs it, not at every start of the program.
const std::array<ValueBytes, 256>& value_bytes() {
    static const std::array<ValueBytes, 256> table = [] {
        std::array<ValueBytes, 256> bytes{};
        for (int b = 0; b < 256; ++b) {
            char byte = static_cast<char>(b);
            std::string utf8 = platform::cp437_to_utf8(std::string_view(&byte, 1));
            if (byte == '\\' || byte == ',' || byte == ';') utf8.insert(0, 1, '\\');
            std::copy(utf8.begin(), utf8.end(), bytes[b].bytes);
            bytes[b].length = static_cast<unsigned char>(utf8.size());
        }
        return bytes;
    }();
    return table;
}

// Code page 437 bytes as a text value in UTF-8. Printable ASCII without a
// character to escape, most of any field, is copied eight bytes at a time,
// the last eight overlapping the ones before; a shorter text goes as eight
// when its field has them, the bytes after it written over by what follows.
void append_value(CardOutput& out, Cp437Text text) {
    std::string_view bytes = text.bytes;
    const size_t n = bytes.size();
    if (text.ascii && !platform::holds_one_of_three(bytes, text.readable, '\\', ',', ';')) {
        if (n >= 8) {
            for (size_t at = 0; at + 8 < n; at += 8)
                std::memcpy(out.at + at, bytes.data() + at, 8);
            std::memcpy(out.at + n - 8, bytes.data() + n - 8, 8);
        } else if (text.readable >= 8) {
            std::memcpy(out.at, bytes.data(), 8);
        } else {
            std::memcpy(out.at, bytes.data(), n);
        }
        out.at += n;
        return;
    }
    const auto& table = value_bytes();
    for (char c : bytes) {
        const ValueBytes& put = table[static_cast<unsigned char>(c)];
        std::memcpy(out.at, put.bytes, 4);
        out.at += put.length;
    }
}

// A text value already in UTF-8 (the category's name).
struct Utf8Value {
    std::string_view text;
};
void append_value(CardOutput& out, Utf8Value utf8) {
    append_escaped(out, utf8.text);
}

// Ends the content line that begins at `start`: with CR LF, folded when it
// came out longer than 75 octets.
void end_line(CardOutput& out, char* start) {
    size_t length = static_cast<size_t>(out.at - start);
    if (length <= kFoldOctets) {
        out.append("\r\n", 2);
        return;
    }
    std::string line(start, length);
    out.at = start;
    append_folded(out, line);
}

// Values with ";" between them.
void append_values(CardOutput&) {}
template <typename First, typename... Rest>
void append_values(CardOutput& out, const First& first, const Rest&... rest) {
    append_value(out, first);
    ((out.append(";", 1), append_value(out, rest)), ...);
}

// A content line: its name, its values and what closes it.
template <typename... Values>
void append_line(CardOutput& out, std::string_view name, std::string_view tail,
                 const Values&... values) {
    char* start = out.at;
    out.append(name);
    append_values(out, values...);
    out.append(tail);
    end_line(out, start);
}

}  // namespace

char* put_vcard(char* at, const ExportedParts& p, std::string_view category, std::string_view uid) {
    CardOutput out{at};
    out.append("BEGIN:VCARD\r\nVERSION:4.0\r\n");
    append_line(out, "FN:", "", p.formatted);
    append_line(out, "N:", ";;;", p.family, p.given);
    if (!p.country.empty())
        append_line(out, "ADR:;;", "", p.street, p.locality, p.region, p.postal_code, p.country);
    else if (!p.street.empty() || !p.locality.empty() || !p.region.empty() ||
             !p.postal_code.empty())
        append_line(out, "ADR:;;", ";", p.street, p.locality, p.region, p.postal_code);
    for (int k = 0; k < p.phone_count; ++k)
        append_line(out, k == 0 ? "TEL;TYPE=voice;PREF=1:" : "TEL;TYPE=voice:", "", p.phones[k]);
    for (int k = 0; k < p.email_count; ++k)
        append_line(out, "EMAIL:", "", p.emails[k]);
    if (p.note_line_count > 0) {
        // The note's lines are joined by an escaped line feed.
        char* start = out.at;
        out.append("NOTE:");
        for (int k = 0; k < p.note_line_count; ++k) {
            if (k > 0) out.append("\\n", 2);
            append_value(out, p.note_lines[k]);
        }
        end_line(out, start);
    }
    if (!category.empty()) append_line(out, "CATEGORIES:", "", Utf8Value{category});
    if (!uid.empty()) append_line(out, "UID:", uid);  // as it is, unescaped
    out.append("END:VCARD\r\n");
    return out.at;
}

void append_vcard(std::string& out, const Record& record, std::string_view category,
                  std::string_view uid) {
    ExportedParts parts;
    set_exported_parts(parts, record);
    size_t start = out.size();
    // Escaped and folded at worst after each byte, a text takes 8 bytes a byte.
    out.resize(start + kLongestRecordCard + 8 * (category.size() + uid.size()));
    char* end = put_vcard(out.data() + start, parts, category, uid);
    out.resize(static_cast<size_t>(end - out.data()));
}

std::string vcard_escaped(std::string_view text) {
    std::string out;
    append_escaped(out, text);
    return out;
}

void append_content_line(std::string& out, std::string_view line) {
    append_folded(out, line);
}
