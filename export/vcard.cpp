#include "export/vcard.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/text.h"
#include "export/charset.h"
#include "platform/cp437.h"

namespace {

constexpr size_t kFoldOctets = 75;

// Properties that describe the card rather than the contact: nothing is
// lost when they are left out.
constexpr const char* kCardProperties[] = {
    "VERSION",   "PRODID",  "UID",    "REV",    "SORT-STRING", "CLIENTPIDMAP",
    "PROFILE",   "NAME",    "SOURCE", "MAILER", "X-ABUID",     "X-ABSHOWAS",
    "X-ABLABEL", "X-ABADR", "KIND",   "LABEL",  "X-ABPERSON",  "X-ABGROUP",
};

// Properties whose values are binary data, never decoded as text.
constexpr const char* kBinaryProperties[] = {"PHOTO", "LOGO", "SOUND", "KEY"};

template <size_t N>
bool listed(const char* const (&names)[N], std::string_view name) {
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* n) { return name == n; });
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

struct Property {
    std::string group;                          // upper case
    std::string name;                           // upper case
    std::vector<std::string> types;             // lower case
    std::string encoding, charset, value_type;  // upper case
    bool preferred = false;
    int preference = 100;
    std::string value;  // as written, still encoded and escaped
};

// Where the header of a content line ends: the first colon outside quotes.
size_t value_colon(std::string_view line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i;
    }
    return std::string_view::npos;
}

std::vector<std::string_view> split_outside_quotes(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == separator && !quoted) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

// A parameter value without its quotes, with the ^n ^^ ^' escapes of 4.0.
std::string parameter_value(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size() && std::strchr("n^'", text[i + 1])) {
            char next = text[++i];
            out += next == 'n' ? '\n' : next == '\'' ? '"' : '^';
        } else {
            out += text[i];
        }
    }
    return out;
}

constexpr const char* kEncodings[] = {"QUOTED-PRINTABLE", "BASE64", "B", "8BIT", "7BIT"};

Property parse_property(std::string_view line, size_t colon) {
    Property p;
    std::vector<std::string_view> header = split_outside_quotes(line.substr(0, colon), ';');
    std::string name = upper(header[0]);
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        p.group = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    p.name = name;
    for (size_t k = 1; k < header.size(); ++k) {
        std::string_view param = header[k];
        size_t equals = param.find('=');
        std::string key = upper(param.substr(0, equals));
        if (equals == std::string_view::npos) {
            // A version 2.1 parameter without a name: a type or an encoding.
            if (listed(kEncodings, key)) {
                p.encoding = key;
            } else {
                p.types.push_back(lower(key));
            }
            continue;
        }
        std::string_view values = param.substr(equals + 1);
        if (key == "TYPE") {
            for (auto v : split_outside_quotes(values, ','))
                for (auto t : split_outside_quotes(parameter_value(v), ','))
                    p.types.push_back(lower(t));
        } else if (key == "ENCODING") {
            p.encoding = upper(parameter_value(values));
        } else if (key == "CHARSET") {
            p.charset = parameter_value(values);
        } else if (key == "VALUE") {
            p.value_type = upper(parameter_value(values));
        } else if (key == "PREF") {
            p.preferred = true;
            p.preference = std::clamp(numeric_value(parameter_value(values)), 1, 100);
        }
    }
    if (std::find(p.types.begin(), p.types.end(), "pref") != p.types.end()) {
        p.preferred = true;
        p.preference = std::min(p.preference, 1);
    }
    p.value = std::string(line.substr(colon + 1));
    return p;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = upper(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string quoted_printable_decoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        int high = text[i] == '=' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
        int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string base64_decoded(std::string_view text) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
        if (c == '=') break;
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// The value's text in UTF-8, still escaped.
std::string decoded_value(const Property& p) {
    std::string bytes = p.encoding == "QUOTED-PRINTABLE" ? quoted_printable_decoded(p.value)
                        : p.encoding == "B" || p.encoding == "BASE64" ? base64_decoded(p.value)
                                                                      : p.value;
    return as_utf8(bytes, p.charset);
}

// The parts of a value at each `separator` that no backslash escapes.
std::vector<std::string> split_escaped(std::string_view text, char separator) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.back() += text[i];
            parts.back() += text[++i];
        } else if (text[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

std::string unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char next = text[++i];
        if (next == 'n' || next == 'N') {
            out += '\n';
        } else if (std::strchr("\\,;:", next)) {
            out += next;
        } else {
            out += '\\';
            out += next;
        }
    }
    return out;
}

// The components of a structured value (N, ADR, ORG); within a component, a
// list (versions 3.0 and 4.0) is joined by `list_separator`.
std::vector<std::string> components(std::string_view value, bool lists,
                                    std::string_view list_separator, size_t count) {
    std::vector<std::string> out;
    for (const auto& part : split_escaped(value, ';')) {
        if (!lists) {
            out.push_back(unescaped(part));
            continue;
        }
        std::string joined;
        for (const auto& item : split_escaped(part, ',')) {
            std::string text = unescaped(item);
            if (text.empty()) continue;
            if (!joined.empty()) joined += list_separator;
            joined += text;
        }
        out.push_back(joined);
    }
    out.resize(std::max(out.size(), count));
    return out;
}

// "_$!<Mobile>!$_", as Apple writes its standard labels, is "Mobile".
std::string label_text(std::string label) {
    if (label.starts_with("_$!<") && label.ends_with(">!$_"))
        label = label.substr(4, label.size() - 8);
    return label;
}

struct TypeWord {
    const char* type;
    const char* word;
};
constexpr TypeWord kPlaces[] = {{"home", "Home"}, {"work", "Work"}};
constexpr TypeWord kKinds[] = {{"cell", "Mobile"},   {"mobile", "Mobile"},
                               {"iphone", "iPhone"}, {"fax", "Fax"},
                               {"pager", "Pager"},   {"car", "Car"},
                               {"video", "Video"},   {"main", "Main"},
                               {"isdn", "ISDN"},     {"textphone", "Textphone"},
                               {"modem", "Modem"}};
constexpr const char* kNotVoice[] = {"fax", "pager", "modem", "bbs", "textphone"};
constexpr const char* kVoice[] = {"voice", "cell", "mobile", "iphone"};

bool has_type(const Property& p, std::string_view type) {
    return std::find(p.types.begin(), p.types.end(), type) != p.types.end();
}

// "Work fax", "Mobile", "Home" from the types of a number.
std::string phone_label(const Property& p) {
    std::string place, kind;
    for (const auto& w : kPlaces)
        if (place.empty() && has_type(p, w.type)) place = w.word;
    for (const auto& w : kKinds)
        if (kind.empty() && has_type(p, w.type)) kind = w.word;
    if (place.empty()) return kind;
    return kind.empty() ? place : place + " " + lower(kind);
}

ContactPhone phone_of(const Property& p, std::string number) {
    if (p.value_type == "URI" || lower(number.substr(0, 4)) == "tel:") number = number.substr(4);
    ContactPhone phone;
    phone.number = std::move(number);
    phone.label = phone_label(p);
    bool voice =
        std::any_of(std::begin(kVoice), std::end(kVoice), [&](auto t) { return has_type(p, t); });
    bool other = std::any_of(std::begin(kNotVoice), std::end(kNotVoice),
                             [&](auto t) { return has_type(p, t); });
    phone.voice = voice || !other;
    phone.preferred = p.preferred;
    phone.preference = p.preference;
    return phone;
}

// Builds one contact from the properties between BEGIN:VCARD and END:VCARD.
struct CardBuilder {
    Contact contact;
    bool lists = true;  // version 2.1 has no lists within components
    bool have_name = false, have_formatted = false, have_label = false;
    std::vector<std::string> phone_groups;
    std::vector<std::pair<std::string, std::string>> group_labels;

    void not_kept(const std::string& what) {
        auto& list = contact.not_kept;
        if (std::find(list.begin(), list.end(), what) == list.end()) list.push_back(what);
    }

    void add(const Property& p) {
        if (p.name == "VERSION") lists = trim(p.value) != "2.1";
        if (listed(kBinaryProperties, p.name)) {
            if (!trim(p.value).empty()) not_kept(p.name);
            return;
        }
        std::string value = decoded_value(p);
        if (p.name == "N" && !have_name) {
            have_name = true;
            auto n = components(value, lists, " ", 5);
            contact.family = n[0];
            contact.given = n[1];
            if (!n[2].empty()) contact.given += (contact.given.empty() ? "" : " ") + n[2];
            if (!n[3].empty()) not_kept("name prefix \"" + n[3] + "\"");
            if (!n[4].empty()) not_kept("name suffix \"" + n[4] + "\"");
        } else if (p.name == "FN" && !have_formatted) {
            have_formatted = true;
            contact.formatted = unescaped(value);
        } else if (p.name == "ORG" && contact.organisation.empty()) {
            std::string org;
            for (const auto& unit : components(value, false, "", 1)) {
                if (unit.empty()) continue;
                if (!org.empty()) org += ", ";
                org += unit;
            }
            contact.organisation = org;
        } else if (p.name == "ADR") {
            auto a = components(value, false, "", 7);
            std::string street = a[2];
            for (size_t k : {1u, 0u}) {
                if (a[k].empty()) continue;
                street += (street.empty() ? "" : ", ") + a[k];
            }
            contact.addresses.push_back({street, a[3], a[4], a[5], a[6]});
        } else if (p.name == "TEL") {
            contact.phones.push_back(phone_of(p, unescaped(value)));
            phone_groups.push_back(p.group);
        } else if (p.name == "EMAIL") {
            contact.emails.push_back(unescaped(value));
        } else if (p.name == "NOTE") {
            contact.notes.push_back(unescaped(value));
        } else if (p.name == "CATEGORIES") {
            for (const auto& c : split_escaped(value, ',')) {
                std::string name = trim(unescaped(c));
                if (!name.empty()) contact.categories.push_back(name);
            }
        } else if (p.name == "KIND") {
            contact.company = lower(trim(value)) == "org";
        } else if (p.name == "X-ABSHOWAS") {
            contact.company = upper(trim(value)) == "COMPANY";
        } else if (p.name == "X-ABLABEL") {
            if (!p.group.empty()) group_labels.emplace_back(p.group, label_text(unescaped(value)));
        } else if (p.name == "LABEL") {
            have_label = have_label || !trim(value).empty();
        } else if (!listed(kCardProperties, p.name) && !trim(value).empty()) {
            not_kept(p.name);
        }
    }

    Contact finish() {
        for (const auto& [group, label] : group_labels) {
            for (size_t k = 0; k < phone_groups.size(); ++k)
                if (phone_groups[k] == group) contact.phones[k].label = label;
        }
        if (have_label && contact.addresses.empty()) not_kept("LABEL");
        return std::move(contact);
    }
};

bool starts_with_ci(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && upper(text.substr(0, prefix.size())) == prefix;
}

bool is_base64_line(std::string_view line) {
    return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/' || c == '=' || c == ' ' || c == '\t';
    });
}

// Joins the physical lines of one content line: folded lines, the soft line
// breaks of quoted-printable and the unindented base64 lines of 2.1.
std::string content_line(const std::vector<std::string_view>& lines, size_t& i) {
    std::string line(lines[i]);
    auto continues = [&] {
        return i + 1 < lines.size() && !lines[i + 1].empty() &&
               (lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t');
    };
    while (continues())
        line += lines[++i].substr(1);
    size_t colon = value_colon(line);
    if (colon == std::string::npos) return line;
    std::string header = upper(std::string_view(line).substr(0, colon));
    if (header.find("QUOTED-PRINTABLE") != std::string::npos) {
        while (!line.empty() && line.back() == '=' && i + 1 < lines.size()) {
            line.pop_back();
            line += lines[++i];
            while (continues())
                line += lines[++i].substr(1);
        }
    } else if (header.find("BASE64") != std::string::npos ||
               header.find("ENCODING=B") != std::string::npos) {
        while (i + 1 < lines.size() && is_base64_line(lines[i + 1]) &&
               value_colon(lines[i + 1]) == std::string_view::npos)
            line += lines[++i];
    }
    return line;
}

std::string_view without_byte_order_mark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

// Text values escape backslash, comma, semicolon and line breaks.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// A content line folded at 75 octets, never inside a UTF-8 character.
void append_folded(std::string& out, std::string_view line) {
    size_t limit = kFoldOctets;
    while (line.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        limit = kFoldOctets - 1;  // the space that starts the next line counts
    }
    out.append(line);
    out += "\r\n";
}

}  // namespace

bool looks_like_vcard(std::string_view text) {
    text = without_byte_order_mark(text);
    size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && starts_with_ci(text.substr(start), "BEGIN:VCARD");
}

std::vector<Contact> read_vcards(std::string_view text) {
    std::vector<std::string_view> lines;
    LineReader reader{without_byte_order_mark(text)};
    for (std::string_view line; reader.next(line);)
        lines.push_back(line);

    std::vector<Contact> contacts;
    CardBuilder card;
    int depth = 0;  // cards within a card (the AGENT of 2.1) are not contacts
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = content_line(lines, i);
        size_t colon = value_colon(line);
        if (colon == std::string::npos) continue;
        Property p = parse_property(line, colon);
        std::string value = upper(trim(p.value));
        if (p.name == "BEGIN" && value == "VCARD") {
            if (depth++ == 0) card = CardBuilder{};
        } else if (p.name == "END" && value == "VCARD") {
            if (depth > 0 && --depth == 0) contacts.push_back(card.finish());
        } else if (depth == 1) {
            card.add(p);
        } else if (depth > 1) {
            card.not_kept("AGENT");
        }
    }
    if (depth > 0) {
        card.not_kept("END:VCARD (the file ends inside the card)");
        contacts.push_back(card.finish());
    }
    return contacts;
}

void append_vcard(std::string& out, const ExportedContact& c) {
    out += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    append_folded(out, "FN:" + escaped(c.formatted));
    append_folded(out, "N:" + escaped(c.name.family) + ";" + escaped(c.name.given) + ";;;");
    if (!c.street.empty() || !c.city.locality.empty() || !c.city.region.empty() ||
        !c.city.postal_code.empty()) {
        append_folded(out, "ADR:;;" + escaped(c.street) + ";" + escaped(c.city.locality) + ";" +
                               escaped(c.city.region) + ";" + escaped(c.city.postal_code) + ";");
    }
    for (size_t k = 0; k < c.phones.size(); ++k)
        append_folded(out, std::string(k == 0 ? "TEL;TYPE=voice;PREF=1:" : "TEL;TYPE=voice:") +
                               escaped(c.phones[k]));
    for (const auto& email : c.emails)
        append_folded(out, "EMAIL:" + escaped(email));
    if (!c.note.empty()) append_folded(out, "NOTE:" + escaped(c.note));
    if (!c.category.empty()) append_folded(out, "CATEGORIES:" + escaped(c.category));
    out += "END:VCARD\r\n";
}
