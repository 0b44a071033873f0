#include "cards/card_lines.h"

#include <algorithm>

#include "cards/contact_import.h"
#include "cards/vcard.h"
#include "cards/vcard_writer.h"
#include "core/text.h"
#include "platform/bytes.h"
#include "platform/cp437.h"

namespace {

// The properties whose values the rewriting reads.
constexpr std::string_view kReadProperties[] = {"N",     "FN",   "ORG",        "ADR",  "TEL",
                                                "EMAIL", "NOTE", "CATEGORIES", "LABEL"};

bool is_read(std::string_view name) {
    return std::find(std::begin(kReadProperties), std::end(kReadProperties), name) !=
           std::end(kReadProperties);
}

// The header without the parameters of an encoding: a new value is plain
// UTF-8, quoted-printable in 2.1 where it needs to be.
std::string plain_header(std::string_view header) {
    std::vector<std::string_view> parts = header_parts(header);
    std::string out(parts.front());
    for (size_t k = 1; k < parts.size(); ++k) {
        // ENCODING= and CHARSET=, and the words of 2.1 that name an encoding.
        std::string key = parameter_key(parts[k]);
        bool word = parts[k].find('=') == std::string_view::npos;
        if (key == "ENCODING" || key == "CHARSET" ||
            (word && (key == "QUOTED-PRINTABLE" || key == "BASE64" || key == "B" || key == "8BIT" ||
                      key == "7BIT")))
            continue;
        out += ';';
        out.append(parts[k]);
    }
    return out;
}

}  // namespace

std::string cp437_as_utf8(std::string_view cp437) {
    return platform::cp437_to_utf8(std::string(cp437));
}

// A text as a record field holds it, stored as the import stores it.
std::string stored_text(std::string_view utf8) {
    RecordTexts texts;
    texts.fields[kNotes1] = utf8;
    Record record;
    StoredContact contact;
    contact.record = &record;
    store_contact(texts, contact);
    return trim_right(field_text(record.fields[kNotes1]));
}

std::array<std::string, kFieldCount> record_fields(const Record& record) {
    std::array<std::string, kFieldCount> f;
    for (int k = 0; k < kFieldCount; ++k)
        f[k] = trim_right(field_text(record.fields[k]));
    return f;
}

Card read_card(std::string_view text) {
    Card card;
    bool version_settled = false;
    for_each_vcard_line(text, [&](const VcardLine& l) {
        CardLine& line = card.lines.emplace_back();
        line.bytes.assign(l.bytes);
        line.header.assign(l.header);
        line.name = upper(l.name);
        line.soft_break = l.soft_break;
        line.base64 = l.base64;
        line.cut = l.cut;
        bool marks = line.name == "BEGIN" || line.name == "END";
        if (line.name == "BEGIN" && l.card == 0 && l.depth == 0 && card.begin == 0)
            card.begin = card.lines.size() - 1;
        line.property = l.card == 0 && l.depth == 1 && !l.header.empty() && !marks;
        if (line.property && is_read(line.name)) line.value = decoded_vcard_value(l).value_or("");
        // The version is the one a VERSION line gives before any other
        // property, as the reader takes it.
        bool in_card = l.card == 0 && l.depth >= 1 && !l.header.empty();
        if (in_card && !version_settled && line.name == "VERSION")
            card.v21 = trim_blanks_view(l.value) == "2.1";
        if (in_card) version_settled = true;
    });
    std::vector<size_t> emails, notes, phones, addresses;
    for (size_t k = 0; k < card.lines.size(); ++k) {
        const CardLine& line = card.lines[k];
        if (!line.property) continue;
        if (line.name == "EMAIL") emails.push_back(k);
        if (line.name == "NOTE") notes.push_back(k);
        if (line.name == "TEL") phones.push_back(k);
        if (line.name == "ADR") addresses.push_back(k);
    }
    std::vector<Contact> contacts = read_vcards(text);
    if (contacts.empty()) return card;
    Contact& c = contacts.front();
    RecordTexts texts;
    set_record_texts(texts, c);
    Record record;
    StoredContact contact;
    contact.record = &record;
    store_contact(texts, contact);
    // Each property of these gives one item: a card that reads otherwise
    // gives no record to compare with.
    bool items_found = c.emails.size() == emails.size() && c.notes.size() == notes.size() &&
                       c.phones.size() == phones.size() && c.addresses.size() == addresses.size();
    if (!items_found || c.group || !contact.refused.empty()) return card;
    card.fields = record_fields(record);
    card.category = contact.category;
    card.contact = std::move(c);
    card.emails = std::move(emails);
    card.notes = std::move(notes);
    card.phones = std::move(phones);
    card.addresses = std::move(addresses);
    return card;
}

// A card's lines, each new property after the line it follows. The last
// line may lack its line end, or end inside a value: what follows it gets
// a line end, and an empty line after a soft line break.
std::string card_bytes(const Card& card) {
    std::string out;
    for (const auto& line : card.lines) {
        // A lone CR that ended a line, now before a line that is a lone LF
        // (the line between them removed), would make one line end of two.
        if (line.bytes.starts_with('\n') && out.ends_with('\r')) out += '\n';
        out += line.bytes;
        if (line.added.empty()) continue;
        if (!out.empty() && !out.ends_with('\n') && !out.ends_with('\r')) out += "\r\n";
        if (line.soft_break) out += "\r\n";
        out += line.added;
    }
    return out;
}

// The parts of a header between the semicolons outside quotes: the name,
// then each parameter.
std::vector<std::string_view> header_parts(std::string_view header) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == '"') quoted = !quoted;
        if (header[i] != ';' || quoted) continue;
        parts.push_back(header.substr(start, i - start));
        start = i + 1;
    }
    parts.push_back(header.substr(start));
    return parts;
}

std::string parameter_key(std::string_view parameter) {
    return upper(parameter.substr(0, parameter.find('=')));
}

// A text as a value of the card's version: RFC 6350's escapes in 3.0 and
// 4.0. Version 2.1 escapes nothing but a component's semicolons; the
// backslash is escaped too, which the reader takes for an escape.
std::string card_escaped(const Card& card, std::string_view text, bool component) {
    if (!card.v21) return vcard_escaped(text);
    std::string out;
    for (char c : text) {
        if (c == '\\' || (component && c == ';')) out += '\\';
        out += c;
    }
    return out;
}

// One content line as the card's version writes it: folded at 75 octets in
// 3.0 and 4.0. In 2.1 a value with line breaks or bytes beyond ASCII goes
// quoted-printable (UTF-8 said where it is not ASCII), on one line: readers
// such as vobject, and so Radicale, refuse a soft line break, and read a
// folded line of 2.1 otherwise than its own readers do.
std::string written_line(const Card& card, std::string_view header, std::string_view value) {
    std::string out(header);
    if (!card.v21) {
        // A value is written escaped, so a line break in it came from a
        // decoded one (base64, quoted-printable): it is escaped too, not
        // let end the line.
        std::string line = out + ":";
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
            if (value[i] == '\r' || value[i] == '\n')
                line += "\\n";
            else
                line += value[i];
        }
        out.clear();
        append_content_line(out, line);
        return out;
    }
    if (platform::is_printable_ascii(value)) {
        out += ':';
        out.append(value);
        out += "\r\n";
        return out;
    }
    out += ";ENCODING=QUOTED-PRINTABLE";
    if (std::any_of(value.begin(), value.end(), [](char c) { return c & 0x80; }))
        out += ";CHARSET=UTF-8";
    out += ':';
    constexpr char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < value.size(); ++i) {
        auto c = static_cast<unsigned char>(value[i]);
        // A space that ends the value would read as padding: it is encoded.
        bool literal = (c > 0x20 && c < 0x7F && c != '=') || (c == ' ' && i + 1 < value.size());
        if (literal) {
            out += static_cast<char>(c);
        } else {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += "\r\n";
    return out;
}

std::optional<size_t> first_line(const Card& card, std::string_view name) {
    for (size_t k = 0; k < card.lines.size(); ++k) {
        const CardLine& line = card.lines[k];
        if (line.property && !line.removed && line.name == name) return k;
    }
    return std::nullopt;
}

std::vector<size_t> lines_named(const Card& card, std::string_view name) {
    std::vector<size_t> lines;
    for (size_t k = 0; k < card.lines.size(); ++k) {
        const CardLine& line = card.lines[k];
        if (line.property && !line.removed && line.name == name) lines.push_back(k);
    }
    return lines;
}

void set_header_and_value(Card& card, size_t k, std::string_view header, std::string_view value) {
    card.lines[k].bytes = written_line(card, plain_header(header), value);
    card.lines[k].rewritten = true;
}

void set_value(Card& card, size_t k, std::string_view value) {
    set_header_and_value(card, k, card.lines[k].header, value);
}

// A line removed from between a base64 value and a line of base64 digits
// leaves a blank line, which the import reads as nothing: without a line
// there the digits would go on the value.
void remove_line(Card& card, size_t k) {
    auto kept = [&](size_t at) { return !card.lines[at].removed; };
    size_t before = k, after = k + 1;
    while (before > 0 && !kept(before - 1))
        --before;
    while (after < card.lines.size() && !kept(after))
        ++after;
    bool ends_base64 = before > 0 && after < card.lines.size() && card.lines[before - 1].base64;
    if (ends_base64) {
        std::string_view next = card.lines[after].bytes;
        ends_base64 = is_base64_line(next.substr(0, next.find_first_of("\r\n")));
    }
    card.lines[k].bytes = ends_base64 ? "\r\n" : "";
    card.lines[k].removed = card.lines[k].rewritten = true;
}

// A new property goes after the last one of the name given, else after the
// card's last property (before its END), else after its BEGIN; never after
// a line the card's text ends inside.
void add_property(Card& card, std::string_view after, std::string_view header,
                  std::string_view value) {
    std::optional<size_t> at, last;
    for (size_t k = 0; k < card.lines.size(); ++k) {
        // A line the text ends inside (a soft line break at its end) would
        // take in what came after it.
        if (!card.lines[k].property || card.lines[k].soft_break) continue;
        last = k;
        if (card.lines[k].name == after) at = k;
    }
    if (!at) at = last;
    if (!at && !card.lines.empty()) at = card.begin;
    if (!at) {
        at = 0;
        card.lines.emplace_back();
    }
    card.lines[*at].added += written_line(card, header, value);
}

std::string joined_parts(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += separator;
        out += parts[k];
    }
    return out;
}

// A structured value of its components. A backslash that ended the value
// as written, escaping nothing, would escape the semicolon now after it:
// it is doubled, as the reader read it as itself.
std::string joined_components(std::vector<std::string> parts) {
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        size_t slashes = 0;
        while (slashes < parts[k].size() && parts[k][parts[k].size() - 1 - slashes] == '\\')
            ++slashes;
        if (slashes % 2 == 1) parts[k] += '\\';
    }
    return joined_parts(parts, ";");
}
