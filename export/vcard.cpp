#include "export/vcard.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "core/text.h"
#include "export/charset.h"
#include "platform/cp437.h"

namespace {

constexpr size_t kFoldOctets = 75;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ci(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

bool contains_ci(std::string_view text, std::string_view word) {
    if (word.empty()) return true;
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (lower(text[i]) != lower(word[0])) continue;
        if (same_ci(text.substr(i, word.size()), word)) return true;
    }
    return false;
}

std::string_view trimmed(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

enum class Kind {
    kOther,      // a property no field takes: named in the report
    kAboutCard,  // describes the card, not the contact: nothing is lost without it
    kBinary,     // binary data, never decoded as text
    kBegin,
    kEnd,
    kVersion,
    kName,
    kFormattedName,
    kOrganisation,
    kAddress,
    kPhone,
    kEmail,
    kNote,
    kCategories,
    kKind,
    kShowAs,
    kUid,
    kMember,
    kPhoneticFamily,
    kPhoneticGiven,
    kPhoneticMiddle,
    kGroupLabel,
    kAddressLabel,
};

struct PropertyName {
    std::string_view name;
    Kind kind;
};

constexpr PropertyName kProperties[] = {
    {"BEGIN", Kind::kBegin},
    {"END", Kind::kEnd},
    {"VERSION", Kind::kVersion},
    {"N", Kind::kName},
    {"FN", Kind::kFormattedName},
    {"ORG", Kind::kOrganisation},
    {"ADR", Kind::kAddress},
    {"TEL", Kind::kPhone},
    {"EMAIL", Kind::kEmail},
    {"NOTE", Kind::kNote},
    {"CATEGORIES", Kind::kCategories},
    {"KIND", Kind::kKind},
    {"X-ABSHOWAS", Kind::kShowAs},
    {"X-ABLABEL", Kind::kGroupLabel},
    {"LABEL", Kind::kAddressLabel},
    {"PRODID", Kind::kAboutCard},
    {"UID", Kind::kUid},
    {"REV", Kind::kAboutCard},
    {"X-ADDRESSBOOKSERVER-KIND", Kind::kKind},
    {"X-PHONETIC-LAST-NAME", Kind::kPhoneticFamily},
    {"X-PHONETIC-FIRST-NAME", Kind::kPhoneticGiven},
    {"X-PHONETIC-MIDDLE-NAME", Kind::kPhoneticMiddle},
    {"MEMBER", Kind::kMember},
    {"X-ADDRESSBOOKSERVER-MEMBER", Kind::kMember},
    {"SORT-STRING", Kind::kAboutCard},
    {"CLIENTPIDMAP", Kind::kAboutCard},
    {"PROFILE", Kind::kAboutCard},
    {"NAME", Kind::kAboutCard},
    {"SOURCE", Kind::kAboutCard},
    {"MAILER", Kind::kAboutCard},
    {"X-ABUID", Kind::kAboutCard},
    {"X-ABADR", Kind::kAboutCard},
    {"PHOTO", Kind::kBinary},
    {"LOGO", Kind::kBinary},
    {"SOUND", Kind::kBinary},
    {"KEY", Kind::kBinary},
};

Kind kind_of(std::string_view name) {
    for (const auto& p : kProperties) {
        if (same_ci(name, p.name)) return p.kind;
    }
    return Kind::kOther;
}

// The TYPE words that matter for a number, as bits.
enum TypeBit : unsigned {
    kPref = 1u << 0,
    kVoice = 1u << 1,
    kCell = 1u << 2,
    kIphone = 1u << 3,
    kFax = 1u << 4,
    kPager = 1u << 5,
    kHome = 1u << 6,
    kWork = 1u << 7,
    kCar = 1u << 8,
    kVideo = 1u << 9,
    kMain = 1u << 10,
    kIsdn = 1u << 11,
    kTextphone = 1u << 12,
    kModem = 1u << 13,
    kBbs = 1u << 14,
};

struct TypeWord {
    std::string_view word;
    unsigned bit;
};
constexpr TypeWord kTypeWords[] = {
    {"pref", kPref},   {"voice", kVoice},         {"cell", kCell},
    {"mobile", kCell}, {"iphone", kIphone},       {"fax", kFax},
    {"pager", kPager}, {"home", kHome},           {"work", kWork},
    {"car", kCar},     {"video", kVideo},         {"main", kMain},
    {"isdn", kIsdn},   {"textphone", kTextphone}, {"modem", kModem},
    {"bbs", kBbs},
};
// How a further number is named in the notes: "Work fax", "Mobile".
constexpr TypeWord kPlaceWords[] = {{"Home", kHome}, {"Work", kWork}};
constexpr TypeWord kKindWords[] = {
    {"Mobile", kCell}, {"iPhone", kIphone}, {"Fax", kFax},
    {"Pager", kPager}, {"Car", kCar},       {"Video", kVideo},
    {"Main", kMain},   {"ISDN", kIsdn},     {"Textphone", kTextphone},
    {"Modem", kModem}};
constexpr unsigned kVoiceTypes = kVoice | kCell | kIphone;
constexpr unsigned kOtherTypes = kFax | kPager | kModem | kBbs | kTextphone;

unsigned type_bit(std::string_view word) {
    for (const auto& t : kTypeWords) {
        if (same_ci(word, t.word)) return t.bit;
    }
    return 0;
}

constexpr std::string_view kEncodings[] = {"QUOTED-PRINTABLE", "BASE64", "B", "8BIT", "7BIT"};

bool is_encoding(std::string_view word) {
    return std::any_of(std::begin(kEncodings), std::end(kEncodings),
                       [&](std::string_view e) { return same_ci(word, e); });
}

struct Property {
    std::string_view group, name;  // as written
    Kind kind = Kind::kOther;
    unsigned types = 0;
    std::string_view encoding, charset;
    bool preferred = false;
    int preference = 100;
    std::string_view value;  // as written, still encoded and escaped
};

// Calls `use` with each part of `text` between separators outside quotes.
template <typename Use>
void for_each_part(std::string_view text, char separator, Use use) {
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"') quoted = !quoted;
        if (i == text.size() || (text[i] == separator && !quoted)) {
            use(text.substr(start, i - start));
            start = i + 1;
        }
    }
}

std::string_view unquoted(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

void take_parameter(Property& p, std::string_view param) {
    size_t equals = param.find('=');
    if (equals == std::string_view::npos) {
        // A version 2.1 parameter without a name: a type or an encoding.
        if (is_encoding(param)) {
            p.encoding = param;
        } else {
            p.types |= type_bit(param);
        }
        return;
    }
    std::string_view key = param.substr(0, equals);
    std::string_view value = unquoted(param.substr(equals + 1));
    if (same_ci(key, "TYPE")) {
        for_each_part(value, ',',
                      [&](std::string_view word) { p.types |= type_bit(unquoted(word)); });
    } else if (same_ci(key, "ENCODING")) {
        p.encoding = value;
    } else if (same_ci(key, "CHARSET")) {
        p.charset = value;
    } else if (same_ci(key, "PREF")) {
        p.preferred = true;
        p.preference = std::clamp(numeric_value(value), 1, 100);
    }
}

Property parse_property(std::string_view line, size_t colon) {
    Property p;
    bool first = true;
    for_each_part(line.substr(0, colon), ';', [&](std::string_view part) {
        if (!first) return take_parameter(p, part);
        first = false;
        size_t dot = part.find('.');
        if (dot != std::string_view::npos) {
            p.group = part.substr(0, dot);
            part = part.substr(dot + 1);
        }
        p.name = part;
    });
    p.kind = kind_of(p.name);
    if (p.types & kPref) {
        p.preferred = true;
        p.preference = 1;
    }
    p.value = line.substr(colon + 1);
    return p;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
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

// The value's text in UTF-8, still escaped; nothing when it is in a
// character set not read here.
std::optional<std::string> decoded_value(const Property& p) {
    if (same_ci(p.encoding, "QUOTED-PRINTABLE"))
        return text_in_charset(quoted_printable_decoded(p.value), p.charset);
    if (same_ci(p.encoding, "B") || same_ci(p.encoding, "BASE64"))
        return text_in_charset(base64_decoded(p.value), p.charset);
    return text_in_charset(p.value, p.charset);
}

// The same, as written when it is already UTF-8 (most values are), else
// decoded into `decoded`.
std::optional<std::string_view> value_text(const Property& p, std::string& decoded) {
    if (p.encoding.empty() && p.charset.empty() && platform::is_utf8(p.value)) return p.value;
    std::optional<std::string> text = decoded_value(p);
    if (!text) return std::nullopt;
    decoded = std::move(*text);
    return std::string_view(decoded);
}

// Calls `use` with each part of a value between the `separator`s that no
// backslash escapes; the parts are views into the value, escapes kept.
template <typename Use>
void for_each_escaped_part(std::string_view text, char separator, Use use) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == separator) {
            use(text.substr(start, i - start));
            start = i + 1;
        }
    }
    use(text.substr(start));
}

std::string unescaped(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) return std::string(text);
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

// The components of a structured value (N, ADR, ORG); with `lists`
// (versions 3.0 and 4.0), the items of a component are joined by spaces.
std::vector<std::string> components(std::string_view value, bool lists, size_t count) {
    std::vector<std::string> out;
    out.reserve(count);
    for_each_escaped_part(value, ';', [&](std::string_view part) {
        if (!lists) {
            out.push_back(unescaped(part));
            return;
        }
        std::string& joined = out.emplace_back();
        for_each_escaped_part(part, ',', [&](std::string_view item) {
            std::string text = unescaped(item);
            if (text.empty()) return;
            if (!joined.empty()) joined += ' ';
            joined += text;
        });
    });
    out.resize(std::max(out.size(), count));
    return out;
}

// "_$!<Mobile>!$_", as Apple writes its standard labels, is "Mobile".
std::string label_text(std::string label) {
    if (label.starts_with("_$!<") && label.ends_with(">!$_"))
        label = label.substr(4, label.size() - 8);
    return label;
}

// "Work fax", "Mobile", "Home" from the types of a number.
std::string phone_label(unsigned types) {
    std::string place, kind;
    for (const auto& w : kPlaceWords)
        if (place.empty() && (types & w.bit)) place = w.word;
    for (const auto& w : kKindWords)
        if (kind.empty() && (types & w.bit)) kind = w.word;
    if (place.empty() || kind.empty()) return place + kind;
    kind[0] = lower(kind[0]);
    return place + " " + kind;
}

// A "tel:" URI (RFC 3966) as a number is written: "tel:+1-555-0100;ext=12"
// is "+1-555-0100 x12"; its other parameters say nothing a caller dials.
std::string number_of_tel_uri(std::string_view uri) {
    uri.remove_prefix(4);
    size_t semicolon = uri.find(';');
    std::string number(uri.substr(0, semicolon));
    while (semicolon != std::string_view::npos) {
        uri.remove_prefix(semicolon + 1);
        semicolon = uri.find(';');
        std::string_view parameter = uri.substr(0, semicolon);
        if (same_ci(parameter.substr(0, 4), "ext=") && parameter.size() > 4)
            number += " x" + std::string(parameter.substr(4));
    }
    return number;
}

ContactPhone phone_of(const Property& p, std::string number) {
    // Version 4.0 writes a number as a "tel:" URI, declared or not; a text
    // value is all number and never starts so.
    if (same_ci(std::string_view(number).substr(0, 4), "tel:")) number = number_of_tel_uri(number);
    ContactPhone phone;
    phone.number = std::move(number);
    phone.label = phone_label(p.types);
    phone.voice = (p.types & kVoiceTypes) || !(p.types & kOtherTypes);
    phone.preferred = p.preferred;
    phone.preference = p.preference;
    return phone;
}

// A card's UID as a group's MEMBER names it: "urn:uuid:" is left out, as
// some writers put it in one and not the other.
std::string card_id(std::string_view uid) {
    uid = trimmed(uid);
    if (same_ci(uid.substr(0, 9), "urn:uuid:")) uid.remove_prefix(9);
    return upper(uid);
}

// Builds one contact from the properties between BEGIN:VCARD and END:VCARD.
struct CardBuilder {
    Contact contact;
    bool lists = true;  // version 2.1 has no lists within components
    bool have_name = false, have_formatted = false, have_label = false;
    std::vector<std::string> phone_groups;
    std::vector<std::pair<std::string, std::string>> group_labels;
    std::unordered_set<std::string> named;  // what not_kept already holds

    // Each thing not kept is named once, in the order the card first has it.
    void not_kept(const std::string& what) {
        if (named.insert(what).second) contact.not_kept.push_back(what);
    }

    void add(const Property& p) {
        switch (p.kind) {
            case Kind::kBegin:
            case Kind::kEnd:
            case Kind::kAboutCard:
                return;
            case Kind::kVersion:
                lists = trimmed(p.value) != "2.1";
                return;
            case Kind::kBinary:
            case Kind::kOther:
                if (!trimmed(p.value).empty()) not_kept(upper(p.name));
                return;
            default:
                break;
        }
        std::string decoded;
        std::optional<std::string_view> text = value_text(p, decoded);
        if (!text) {
            if (contact.unreadable_charset.empty()) contact.unreadable_charset = p.charset;
            return;
        }
        std::string_view value = *text;
        switch (p.kind) {
            case Kind::kName:
                if (!have_name) take_name(value);
                break;
            case Kind::kFormattedName:
                if (!have_formatted) contact.formatted = unescaped(value);
                have_formatted = true;
                break;
            case Kind::kOrganisation:
                if (contact.organisation.empty()) take_organisation(value);
                break;
            case Kind::kAddress: {
                auto a = components(value, false, 7);
                std::string street = a[2];
                for (size_t k : {1u, 0u}) {
                    if (!a[k].empty()) street += (street.empty() ? "" : ", ") + a[k];
                }
                contact.addresses.push_back({street, a[3], a[4], a[5], a[6]});
                break;
            }
            case Kind::kPhone:
                contact.phones.push_back(phone_of(p, unescaped(value)));
                phone_groups.push_back(upper(p.group));
                break;
            case Kind::kEmail:
                contact.emails.push_back(unescaped(value));
                break;
            case Kind::kNote:
                contact.notes.push_back(unescaped(value));
                break;
            case Kind::kCategories:
                for_each_escaped_part(value, ',', [&](std::string_view c) {
                    std::string name = trim(unescaped(c));
                    if (!name.empty()) contact.categories.push_back(name);
                });
                break;
            case Kind::kKind:
                contact.company = same_ci(trimmed(value), "org");
                contact.group = same_ci(trimmed(value), "group");
                break;
            case Kind::kUid:
                contact.uid = card_id(unescaped(value));
                break;
            case Kind::kPhoneticFamily:
                contact.phonetic_family = trim(unescaped(value));
                break;
            case Kind::kPhoneticGiven:
            case Kind::kPhoneticMiddle: {
                std::string part = trim(unescaped(value));
                std::string& given = contact.phonetic_given;
                if (p.kind == Kind::kPhoneticGiven)
                    given = part + (given.empty() ? "" : " " + given);
                else if (!part.empty())
                    given += (given.empty() ? "" : " ") + part;
                break;
            }
            case Kind::kMember:
                contact.members.push_back(card_id(unescaped(value)));
                break;
            case Kind::kShowAs:
                contact.company = same_ci(trimmed(value), "COMPANY");
                break;
            case Kind::kGroupLabel:
                if (!p.group.empty())
                    group_labels.emplace_back(upper(p.group), label_text(unescaped(value)));
                break;
            case Kind::kAddressLabel:
                have_label = have_label || !trimmed(value).empty();
                break;
            default:
                break;
        }
    }

    void take_name(std::string_view value) {
        have_name = true;
        auto n = components(value, lists, 5);
        contact.family = n[0];
        contact.given = n[1];
        if (!n[2].empty()) contact.given += (contact.given.empty() ? "" : " ") + n[2];
        if (!n[3].empty()) not_kept("name prefix " + quoted_lost_text(n[3]));
        if (!n[4].empty()) not_kept("name suffix " + quoted_lost_text(n[4]));
    }

    void take_organisation(std::string_view value) {
        for (const auto& unit : components(value, false, 1)) {
            if (unit.empty()) continue;
            if (!contact.organisation.empty()) contact.organisation += ", ";
            contact.organisation += unit;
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

bool is_base64_line(std::string_view line) {
    return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/' || c == '=' || c == ' ' || c == '\t';
    });
}

// Whether the bytes dropped from a line too long to keep held anything: the
// separators of empty components and blanks hold nothing.
bool holds_something(std::string_view dropped) {
    return dropped.find_first_not_of(" \t;,") != std::string_view::npos;
}

// Appends to a line kept up to kLongestValue bytes; what does not fit is
// dropped, and remembered when it held something.
struct KeptLine {
    std::string text;
    bool cut = false;

    void append(std::string_view more) {
        size_t room = kLongestValue - std::min(text.size(), kLongestValue);
        text.append(more.substr(0, room));
        if (more.size() > room) cut = cut || holds_something(more.substr(room));
    }
};

}  // namespace

// The state of a vCard text read a piece at a time: the physical line being
// read, the content line it may continue (folded lines, the soft line breaks
// of quoted-printable and the unindented base64 lines of 2.1 are joined into
// it) and the card being built.
struct VcardStream::State {
    KeptLine physical;
    bool after_cr = false;  // a LF right after it ends no further line
    bool first_line = true;
    bool have_pending = false;
    KeptLine pending;
    bool quoted_printable = false, base64 = false, soft_break = false;
    CardBuilder card;
    int depth = 0;  // cards within a card (the AGENT of 2.1) are not contacts
};

VcardStream::VcardStream() : state(std::make_unique<State>()) {}
VcardStream::~VcardStream() = default;

namespace {

using VcardState = VcardStream::State;

void take_content_line(VcardState& s, const KeptLine& line,
                       const std::function<void(Contact&&)>& take) {
    size_t colon = value_colon(line.text);
    if (colon == std::string_view::npos) return;
    Property p = parse_property(line.text, colon);
    bool vcard = same_ci(trimmed(p.value), "VCARD");
    if (p.kind == Kind::kBegin && vcard) {
        if (s.depth++ == 0) s.card = CardBuilder{};
    } else if (p.kind == Kind::kEnd && vcard) {
        if (s.depth > 0 && --s.depth == 0) take(s.card.finish());
    } else if (s.depth == 1) {
        s.card.add(p);
        if (line.cut && p.kind != Kind::kOther && p.kind != Kind::kBinary &&
            p.kind != Kind::kAboutCard)
            s.card.not_kept(upper(p.name) + " beyond its first " + std::to_string(kLongestValue) +
                            " bytes");
    } else if (s.depth > 1) {
        s.card.not_kept("AGENT");
    }
}

// The physical line becomes the content line; `line` is left with the old
// one's buffer, to be reused.
void start_content_line(VcardState& s, KeptLine& line) {
    std::swap(s.pending, line);
    s.have_pending = true;
    const KeptLine& start = s.pending;
    size_t colon = value_colon(start.text);
    std::string_view header = std::string_view(start.text).substr(0, colon);
    bool parameters = colon != std::string_view::npos && header.find(';') != std::string_view::npos;
    s.quoted_printable = parameters && contains_ci(header, "QUOTED-PRINTABLE");
    s.base64 = parameters && (contains_ci(header, "BASE64") || contains_ci(header, "ENCODING=B"));
    s.soft_break = s.quoted_printable && start.text.ends_with('=');
}

// A physical line: it continues the content line before it or starts one.
void take_physical_line(VcardState& s, KeptLine& line, const std::function<void(Contact&&)>& take) {
    if (s.first_line && line.text.starts_with("\xEF\xBB\xBF")) line.text.erase(0, 3);
    s.first_line = false;
    std::string_view text = line.text;
    if (s.have_pending) {
        bool folded = !text.empty() && (text[0] == ' ' || text[0] == '\t');
        if (folded || s.soft_break) {
            if (!folded && !s.pending.cut && s.pending.text.ends_with('='))
                s.pending.text.pop_back();
            s.pending.append(folded ? text.substr(1) : text);
            s.pending.cut = s.pending.cut || line.cut;
            s.soft_break = s.quoted_printable && text.ends_with('=');
            return;
        }
        if (s.base64 && is_base64_line(text) && value_colon(text) == std::string_view::npos) {
            s.pending.append(text);
            return;
        }
        take_content_line(s, s.pending, take);
        s.have_pending = false;
    }
    start_content_line(s, line);
}

}  // namespace

void read_vcards(VcardStream& stream, std::string_view piece, bool end,
                 const std::function<void(Contact&&)>& take) {
    VcardState& s = *stream.state;
    for (size_t i = 0; i < piece.size();) {
        char c = piece[i];
        if (c == '\n' && s.after_cr) {
            s.after_cr = false;
            ++i;
            continue;
        }
        s.after_cr = false;
        if (c == '\r' || c == '\n') {
            s.after_cr = c == '\r';
            take_physical_line(s, s.physical, take);
            s.physical.text.clear();
            s.physical.cut = false;
            ++i;
            continue;
        }
        size_t eol = static_cast<size_t>(line_end(piece.data() + i, piece.data() + piece.size()) -
                                         piece.data());
        s.physical.append(piece.substr(i, eol - i));
        i = eol;
    }
    if (!end) return;
    if (!s.physical.text.empty() || s.physical.cut) take_physical_line(s, s.physical, take);
    s.physical = KeptLine{};
    if (s.have_pending) take_content_line(s, s.pending, take);
    s.have_pending = false;
    if (s.depth > 0) {
        s.card.not_kept("END:VCARD (the file ends inside the card)");
        take(s.card.finish());
        s.depth = 0;
    }
}

namespace {

std::string_view without_byte_order_mark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighBits = 0x8080808080808080ULL;

// The high bit of each of the eight bytes that is `c`.
uint64_t bytes_equal(uint64_t eight, unsigned char c) {
    uint64_t x = eight ^ (c * kOnes);
    return (x - kOnes) & ~x & kHighBits;
}

uint64_t escaped_bytes(uint64_t eight) {
    return bytes_equal(eight, '\\') | bytes_equal(eight, ',') | bytes_equal(eight, ';');
}

// Where the bytes from `at` on that need no escape end: eight bytes are
// tested at a time for one of "\\,;" and the line feed.
size_t unescaped_end(std::string_view text, size_t at, const std::array<bool, 256>& escaped) {
    auto clean = [&](size_t from) {
        uint64_t eight;
        std::memcpy(&eight, text.data() + from, 8);
        return (escaped_bytes(eight) | bytes_equal(eight, '\n')) == 0;
    };
    for (; at + 8 <= text.size(); at += 8) {
        if (!clean(at)) break;
    }
    // The last bytes of a text at least eight long go as the last eight.
    if (at + 8 > text.size() && text.size() >= 8 && clean(text.size() - 8)) return text.size();
    while (at < text.size() && !escaped[static_cast<unsigned char>(text[at])])
        ++at;
    return at;
}

// Text values escape backslash, comma, semicolon and line breaks; the text
// between them goes in runs, into an output that has append(bytes, length).
template <typename Out>
void append_escaped(Out& out, std::string_view text) {
    static constexpr std::array<bool, 256> kEscaped = [] {
        std::array<bool, 256> table{};
        for (unsigned char c : std::string_view("\\,;\n"))
            table[c] = true;
        return table;
    }();
    size_t run = 0;  // where the bytes not yet appended begin
    for (size_t at = 0; at < text.size(); ++at) {
        at = unescaped_end(text, at, kEscaped);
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

// A card is written at a pointer into room enough for it (kLongestRecordCard).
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
const std::array<ValueBytes, 256> kValueBytes = [] {
    std::array<ValueBytes, 256> table{};
    for (int b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        std::string utf8 = platform::cp437_to_utf8(std::string_view(&byte, 1));
        if (byte == '\\' || byte == ',' || byte == ';') utf8.insert(0, 1, '\\');
        std::copy(utf8.begin(), utf8.end(), table[b].bytes);
        table[b].length = static_cast<unsigned char>(utf8.size());
    }
    return table;
}();

// Code page 437 bytes as a text value in UTF-8. Printable ASCII without a
// character to escape, most of any field, is copied eight bytes at a time,
// the last eight overlapping the ones before; a shorter text goes as eight
// when its field has them, the bytes after it written over by what follows.
void append_value(CardOutput& out, Cp437Text text) {
    std::string_view bytes = text.bytes;
    size_t n = bytes.size();
    auto eight_at = [&](size_t from) {
        uint64_t eight;
        std::memcpy(&eight, bytes.data() + from, 8);
        return eight;
    };
    if (text.ascii && n >= 8) {
        uint64_t escapes = escaped_bytes(eight_at(n - 8));
        for (size_t at = 0; at + 8 < n; at += 8)
            escapes |= escaped_bytes(eight_at(at));
        if (escapes == 0) {
            for (size_t at = 0; at + 8 < n; at += 8) {
                uint64_t eight = eight_at(at);
                std::memcpy(out.at + at, &eight, 8);
            }
            uint64_t last = eight_at(n - 8);
            std::memcpy(out.at + n - 8, &last, 8);
            out.at += n;
            return;
        }
    } else if (text.ascii && n > 0 && text.room >= 8) {
        uint64_t eight = eight_at(0);
        uint64_t in_text = ~0ULL >> (64 - 8 * n);  // its n bytes, the lowest
        if ((escaped_bytes(eight) & in_text) == 0) {
            std::memcpy(out.at, &eight, 8);
            out.at += n;
            return;
        }
    }
    for (char c : bytes) {
        const ValueBytes& put = kValueBytes[static_cast<unsigned char>(c)];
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

bool looks_like_vcard(std::string_view text) {
    text = without_byte_order_mark(text);
    size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos && same_ci(text.substr(start, 11), "BEGIN:VCARD");
}

std::vector<Contact> read_vcards(std::string_view text) {
    std::vector<Contact> contacts;
    VcardStream stream;
    read_vcards(stream, text, true, [&](Contact&& c) { contacts.push_back(std::move(c)); });
    return contacts;
}

char* put_vcard(char* at, const ExportedParts& p, std::string_view category, std::string_view uid) {
    CardOutput out{at};
    out.append("BEGIN:VCARD\r\nVERSION:4.0\r\n");
    append_line(out, "FN:", "", p.formatted);
    append_line(out, "N:", ";;;", p.family, p.given);
    if (!p.street.empty() || !p.locality.empty() || !p.region.empty() || !p.postal_code.empty())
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

size_t value_colon(std::string_view line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i;
    }
    return std::string_view::npos;
}
