#include "cards/vcard.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "cards/base64.h"
#include "cards/charset.h"
#include "core/text.h"
#include "platform/bytes.h"
#include "platform/cp437.h"

namespace {

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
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
    kSortString,
    kNickname,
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
    {"SORT-STRING", Kind::kSortString},
    {"NICKNAME", Kind::kNickname},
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

// The table's entries by the first letter of their names, upper-cased, in
// table order: a name is compared only with the few that begin as it does.
struct PropertiesByLetter {
    std::array<uint8_t, 27> first{};  // of letter k, then k + 1's first: [first[k], first[k + 1])
    std::array<uint8_t, std::size(kProperties)> entries{};
};
constexpr PropertiesByLetter kPropertiesByLetter = [] {
    PropertiesByLetter by;
    size_t next = 0;
    for (int letter = 0; letter < 26; ++letter) {
        by.first[letter] = static_cast<uint8_t>(next);
        for (size_t e = 0; e < std::size(kProperties); ++e)
            if (kProperties[e].name[0] == 'A' + letter)
                by.entries[next++] = static_cast<uint8_t>(e);
    }
    by.first[26] = static_cast<uint8_t>(next);
    return by;
}();
static_assert(kPropertiesByLetter.first[26] == std::size(kProperties),
              "every property name begins with a letter A to Z");

// The kind of a property by its name, in any case.
Kind kind_of(std::string_view name) {
    if (name.empty()) return Kind::kOther;
    unsigned letter = static_cast<unsigned char>(lower(name[0])) - 'a';
    if (letter >= 26) return Kind::kOther;
    for (unsigned k = kPropertiesByLetter.first[letter]; k < kPropertiesByLetter.first[letter + 1];
         ++k) {
        const PropertyName& p = kProperties[kPropertiesByLetter.entries[k]];
        if (same_ignoring_case(name, p.name)) return p.kind;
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
        if (same_ignoring_case(word, t.word)) return t.bit;
    }
    return 0;
}

constexpr std::string_view kEncodings[] = {"QUOTED-PRINTABLE", "BASE64", "B", "8BIT", "7BIT"};

bool is_encoding(std::string_view word) {
    return std::any_of(std::begin(kEncodings), std::end(kEncodings),
                       [&](std::string_view e) { return same_ignoring_case(word, e); });
}

struct Property {
    std::string_view group, name;  // as written
    Kind kind = Kind::kOther;
    unsigned types = 0;
    std::string_view encoding, charset;
    bool preferred = false;
    int preference = 100;
    std::string_view sort_as;  // SORT-AS: how the name sorts, its parts by commas
    bool phonetic = false;     // PHONETIC: a name as it is spoken
    std::string_view value;    // as written, still encoded and escaped
    bool ascii = false;        // its line lies in a chunk that is all ASCII
};

// Where the first `separator` outside double quotes is in `text`, from
// `from` on: the size of the text when there is none.
size_t unquoted_find(std::string_view text, char separator, size_t from = 0) {
    bool quoted = false;
    for (size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            return i;
        }
    }
    return text.size();
}

// Calls `use` with each part of `text` between separators outside quotes.
template <typename Use>
void for_each_part(std::string_view text, char separator, Use use) {
    for (size_t start = 0;;) {
        size_t end = unquoted_find(text, separator, start);
        use(text.substr(start, end - start));
        if (end == text.size()) return;
        start = end + 1;
    }
}

std::string_view unquoted(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

// A PREF value, from 1 (first) to 100. It is one or two digits as a rule,
// read here at once; any other text is read as every number of the program.
int preference_of(std::string_view value) {
    bool digits =
        !value.empty() && value.size() <= 3 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    int number = 0;
    if (digits) {
        for (char c : value)
            number = number * 10 + (c - '0');
    } else {
        number = numeric_value(value);
    }
    return std::clamp(number, 1, 100);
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
    if (same_ignoring_case(key, "TYPE")) {
        for_each_part(value, ',',
                      [&](std::string_view word) { p.types |= type_bit(unquoted(word)); });
    } else if (same_ignoring_case(key, "ENCODING")) {
        p.encoding = value;
    } else if (same_ignoring_case(key, "CHARSET")) {
        p.charset = value;
    } else if (same_ignoring_case(key, "PREF")) {
        p.preferred = true;
        p.preference = preference_of(value);
    } else if (same_ignoring_case(key, "SORT-AS")) {
        p.sort_as = value;
    } else if (same_ignoring_case(key, "PHONETIC")) {
        p.phonetic = true;
    }
}

// Where the parts of a content line's header end, found in one pass: the
// colon that ends the header and the semicolon that ends its name, both
// outside double quotes, and the first dot of the name, after its group.
struct HeaderMarks {
    size_t colon = std::string_view::npos;
    size_t name_end = std::string_view::npos;
    size_t dot = std::string_view::npos;
    bool semicolon = false;  // the header holds one, quoted or not
};

HeaderMarks header_marks(std::string_view line) {
    HeaderMarks m;
    bool quoted = false;
    for_each_marked_byte<'"', ':', ';', '.'>(line, [&](size_t i) {
        char c = line[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '.') {
            if (m.dot == std::string_view::npos && m.name_end == std::string_view::npos) m.dot = i;
        } else if (c == ';') {
            m.semicolon = true;
            if (!quoted && m.name_end == std::string_view::npos) m.name_end = i;
        } else if (!quoted) {
            m.colon = i;
            if (m.name_end == std::string_view::npos) m.name_end = i;
            return std::string_view::npos;
        }
        return i + 1;
    });
    return m.colon == std::string_view::npos ? HeaderMarks{} : m;
}

// The property of a content line whose header ends at `m.colon`.
Property parse_property(std::string_view line, const HeaderMarks& m) {
    Property p;
    std::string_view name = line.substr(0, m.name_end);
    if (m.dot != std::string_view::npos) {
        p.group = name.substr(0, m.dot);
        name.remove_prefix(m.dot + 1);
    }
    p.name = name;
    p.kind = kind_of(name);
    if (m.name_end < m.colon)
        for_each_part(line.substr(m.name_end + 1, m.colon - m.name_end - 1), ';',
                      [&](std::string_view parameter) { take_parameter(p, parameter); });
    if (p.types & kPref) {
        p.preferred = true;
        p.preference = 1;
    }
    p.value = line.substr(m.colon + 1);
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

// The value's text in UTF-8, still escaped; nothing when it is in a
// character set not read here.
std::optional<std::string> decoded_value(const Property& p) {
    if (same_ignoring_case(p.encoding, "QUOTED-PRINTABLE"))
        return text_in_charset(quoted_printable_decoded(p.value), p.charset);
    if (same_ignoring_case(p.encoding, "B") || same_ignoring_case(p.encoding, "BASE64"))
        return text_in_charset(base64_decoded(p.value), p.charset);
    return text_in_charset(p.value, p.charset);
}

// The same, decoded into `decoded`. Apart from value_text(), out of the way
// of the values read as they stand.
[[gnu::noinline]] std::optional<std::string_view> decoded_text(const Property& p,
                                                               std::string& decoded) {
    std::optional<std::string> text = decoded_value(p);
    if (!text) return std::nullopt;
    decoded = std::move(*text);
    return std::string_view(decoded);
}

// The value's text, as written when it is already UTF-8 (most values are),
// else decoded into `decoded`.
[[gnu::always_inline]] inline std::optional<std::string_view> value_text(const Property& p,
                                                                         std::string& decoded) {
    if (p.encoding.empty() && p.charset.empty() && (p.ascii || platform::is_utf8(p.value)))
        return p.value;
    return decoded_text(p, decoded);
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

// Appends the text with its escapes undone: "\n" and "\N" are a line break,
// "\\", "\,", "\;" and "\:" the character; any other escape stays as it is.
void append_unescaped(std::string& out, std::string_view text) {
    size_t run = 0;  // where the bytes not yet appended begin
    for (size_t at = text.find('\\'); at != std::string_view::npos && at + 1 < text.size();
         at = text.find('\\', run)) {
        out.append(text.substr(run, at - run));
        char next = text[at + 1];
        if (next == 'n' || next == 'N') {
            out += '\n';
        } else if (std::strchr("\\,;:", next)) {
            out += next;
        } else {
            out += '\\';
            out += next;
        }
        run = at + 2;
    }
    out.append(text.substr(run));
}

std::string unescaped(std::string_view text) {
    std::string out;
    append_unescaped(out, text);
    return out;
}

// Appends one component of a structured value; with `lists` (versions 3.0
// and 4.0), the items of the component are joined by spaces.
void append_component(std::string& out, std::string_view component, bool lists) {
    if (!lists) return append_unescaped(out, component);
    for_each_escaped_part(component, ',', [&](std::string_view item) {
        if (item.empty()) return;
        if (!out.empty()) out += ' ';
        append_unescaped(out, item);
    });
}

// A text with its escapes undone: the text itself when it has none, else
// made in `buffer`.
std::string_view unescaped_view(std::string_view text, std::string& buffer) {
    if (text.find('\\') == std::string_view::npos) return text;
    buffer.clear();
    append_unescaped(buffer, text);
    return buffer;
}

// The first `count` components of a structured value (N, ADR), each a view
// into the value when there is nothing to undo in it, else made in its
// buffer in `buffers` (kept from card to card); those the value lacks are
// empty.
template <size_t N>
void take_components(std::array<std::string_view, N>& parts, std::array<std::string, N>& buffers,
                     size_t count, std::string_view value, bool lists) {
    parts = {};
    size_t k = 0, start = 0;
    bool escapes = false, items = false;  // in the component so far
    auto take = [&](size_t end) {
        std::string_view component = value.substr(start, end - start);
        if (escapes || (lists && items)) {
            buffers[k].clear();
            append_component(buffers[k], component, lists);
            parts[k] = buffers[k];
        } else {
            parts[k] = component;
        }
        ++k;
        start = end + 1;
        escapes = items = false;
    };
    // The separators as for_each_escaped_part() finds them: an escape
    // takes the byte after it.
    for_each_marked_byte<'\\', ';', ','>(value, [&](size_t i) {
        char c = value[i];
        if (c == '\\') {
            escapes = true;
            return i + 2;
        }
        if (c == ',') {
            items = true;
        } else {
            take(i);
            if (k == count) return std::string_view::npos;
        }
        return i + 1;
    });
    if (k < count) take(value.size());
}

// "_$!<Mobile>!$_", as Apple writes its standard labels, is "Mobile".
std::string label_text(std::string label) {
    if (label.starts_with("_$!<") && label.ends_with(">!$_"))
        label = label.substr(4, label.size() - 8);
    return label;
}

// "Work fax", "Mobile", "Home" from the types of a number.
void set_phone_label(std::string& label, unsigned types) {
    static constexpr unsigned kLabelTypes = [] {
        unsigned bits = 0;
        for (const auto& w : kPlaceWords)
            bits |= w.bit;
        for (const auto& w : kKindWords)
            bits |= w.bit;
        return bits;
    }();
    // Most numbers are only "voice", or "cell": no word or one.
    if ((types & kLabelTypes) == 0) {
        label.clear();
        return;
    }
    std::string_view place, kind;
    // The first word of each list that the types hold.
    for (const auto& w : kPlaceWords) {
        if (types & w.bit) {
            place = w.word;
            break;
        }
    }
    for (const auto& w : kKindWords) {
        if (types & w.bit) {
            kind = w.word;
            break;
        }
    }
    label.assign(place);
    if (!place.empty() && !kind.empty()) {
        label += ' ';
        label += lower(kind[0]);
        kind.remove_prefix(1);
    }
    label.append(kind);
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
        if (same_ignoring_case(parameter.substr(0, 4), "ext=") && parameter.size() > 4)
            number += " x" + std::string(parameter.substr(4));
    }
    return number;
}

void set_phone(ContactPhone& phone, const Property& p, std::string_view value) {
    phone.number.clear();
    append_unescaped(phone.number, value);
    // Version 4.0 writes a number as a "tel:" URI, declared or not; a text
    // value is all number and never starts so.
    if (same_ignoring_case(std::string_view(phone.number).substr(0, 4), "tel:"))
        phone.number = number_of_tel_uri(phone.number);
    set_phone_label(phone.label, p.types);
    phone.voice = (p.types & kVoiceTypes) || !(p.types & kOtherTypes);
    phone.preferred = p.preferred;
    phone.preference = p.preference;
}

// A card's UID as a group's MEMBER names it: "urn:uuid:" is left out, as
// some writers put it in one and not the other.
void set_card_id(std::string& id, std::string_view uid) {
    uid = trim_blanks_view(uid);
    if (same_ignoring_case(uid.substr(0, 9), "urn:uuid:")) uid.remove_prefix(9);
    id.assign(uid);
    platform::upper_case_ascii(id.data(), id.size());
}

// Builds one contact from the properties between BEGIN:VCARD and END:VCARD.
// One builder serves card after card: its strings and lists keep their memory.
struct CardBuilder {
    Contact contact;
    bool lists = true;  // version 2.1 has no lists within components
    bool version_settled = false;
    bool have_name = false, have_formatted = false, have_label = false;
    std::vector<std::string> phone_groups;
    std::vector<std::pair<std::string, std::string>> group_labels;
    std::unordered_set<std::string> named;  // what not_kept already holds
    std::string decoded, unescaped_room;
    std::array<std::string_view, 7> parts;  // of a structured value
    std::array<std::string, 7> part_rooms;
    // The strings of the lists most cards fill, left by the card before.
    std::vector<std::string> spare_emails, spare_notes;

    void start() {
        give_back(contact.emails, spare_emails);
        give_back(contact.notes, spare_notes);
        clear_contact(contact);
        lists = true;
        version_settled = false;
        have_name = have_formatted = have_label = false;
        phone_groups.clear();
        group_labels.clear();
        // Not cleared: a set that one card made large would cost its size
        // at every card after. Most cards name nothing.
        if (!named.empty()) named = std::unordered_set<std::string>();
    }

    // Each thing not kept is named once, in the order the card first has it.
    void not_kept(const std::string& what) {
        if (named.insert(what).second) contact.not_kept.push_back(what);
    }

    static void give_back(std::vector<std::string>& list, std::vector<std::string>& spare) {
        for (auto& text : list)
            spare.push_back(std::move(text));
        list.clear();
    }

    // The next item of a list, empty, in the memory of one an earlier card had.
    static std::string& add_to(std::vector<std::string>& list, std::vector<std::string>& spare) {
        if (spare.empty()) return list.emplace_back();
        list.push_back(std::move(spare.back()));
        spare.pop_back();
        list.back().clear();
        return list.back();
    }

    void add(const Property& p) {
        // The version is the one a VERSION line gives before any other
        // property, as the card rewriting takes it: a later one changes
        // nothing.
        bool version_open = !version_settled;
        version_settled = true;
        switch (p.kind) {
            case Kind::kBegin:
            case Kind::kEnd:
                // Of something else than a card (BEGIN:VCALENDAR), inside one.
                if (!trim_blanks_view(p.value).empty())
                    not_kept(upper(p.name) + " " + quoted_lost_text(p.value));
                return;
            case Kind::kAboutCard:
                return;
            case Kind::kVersion:
                if (version_open) lists = trim_blanks_view(p.value) != "2.1";
                return;
            case Kind::kBinary:
            case Kind::kOther:
                if (trim_blanks_view(p.value).empty()) return;
                not_kept(p.name.empty() ? "property without a name " + quoted_lost_text(p.value)
                                        : upper(p.name));
                return;
            default:
                break;
        }
        std::optional<std::string_view> text = value_text(p, decoded);
        if (!text) {
            // A sort form or a nickname in a set not read here is no reason
            // to skip the contact: they only stand in for its name.
            if (p.kind == Kind::kSortString) return;
            if (p.kind == Kind::kNickname) return not_kept(upper(p.name));
            if (contact.unreadable_charset.empty()) contact.unreadable_charset = p.charset;
            return;
        }
        std::string_view value = *text;
        switch (p.kind) {
            // A card has one name and one firm: a further one is named.
            case Kind::kName:
                if (p.phonetic) {
                    take_phonetic_name(value);
                } else if (!have_name) {
                    take_name(value);
                    if (!p.sort_as.empty()) take_sort_as(p.sort_as);
                } else if (!trim_blanks_view(value).empty()) {
                    not_kept("further N " + quoted_lost_text(unescaped(value)));
                }
                break;
            case Kind::kFormattedName:
                if (!have_formatted)
                    append_unescaped(contact.formatted, value);
                else if (!trim_blanks_view(value).empty())
                    not_kept("further FN " + quoted_lost_text(unescaped(value)));
                have_formatted = true;
                break;
            case Kind::kOrganisation:
                if (contact.organisation.empty())
                    take_organisation(value);
                else if (!trim_blanks_view(value).empty())
                    not_kept("further ORG " + quoted_lost_text(unescaped(value)));
                break;
            case Kind::kAddress:
                take_address(value);
                break;
            case Kind::kPhone:
                set_phone(contact.phones.emplace_back(), p, value);
                for (char& c : phone_groups.emplace_back(p.group))
                    c = upper(c);
                break;
            case Kind::kEmail:
                append_unescaped(add_to(contact.emails, spare_emails), value);
                break;
            case Kind::kNote:
                append_unescaped(add_to(contact.notes, spare_notes), value);
                break;
            case Kind::kCategories:
                for_each_escaped_part(value, ',', [&](std::string_view c) {
                    std::string_view name = trim_view(unescaped_view(c, unescaped_room));
                    if (!name.empty()) contact.categories.emplace_back(name);
                });
                break;
            case Kind::kKind:
                contact.company = same_ignoring_case(trim_blanks_view(value), "org");
                contact.group = same_ignoring_case(trim_blanks_view(value), "group");
                break;
            case Kind::kUid:
                set_card_id(contact.uid, unescaped_view(value, unescaped_room));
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
            case Kind::kSortString:
                if (contact.sort_name.empty()) contact.sort_name = trim(unescaped(value));
                break;
            case Kind::kNickname:
                take_nickname(value);
                break;
            case Kind::kMember:
                set_card_id(contact.members.emplace_back(), unescaped_view(value, unescaped_room));
                break;
            case Kind::kShowAs:
                contact.company = same_ignoring_case(trim_blanks_view(value), "COMPANY");
                break;
            case Kind::kGroupLabel:
                if (!p.group.empty())
                    group_labels.emplace_back(upper(p.group), label_text(unescaped(value)));
                break;
            case Kind::kAddressLabel:
                have_label = have_label || !trim_blanks_view(value).empty();
                break;
            default:
                break;
        }
    }

    void take_name(std::string_view value) {
        have_name = true;
        const auto& n = parts;
        take_components(parts, part_rooms, 5, value, lists);
        contact.family.assign(n[0]);
        contact.given.assign(n[1]);
        if (!n[2].empty()) {
            if (!contact.given.empty()) contact.given += ' ';
            contact.given += n[2];
        }
        if (!n[3].empty()) not_kept("name prefix " + quoted_lost_text(n[3]));
        if (!n[4].empty()) not_kept("name suffix " + quoted_lost_text(n[4]));
    }

    // vCard 4.0's `N;PHONETIC=...`: the name's parts as they are spoken.
    void take_phonetic_name(std::string_view value) {
        if (!contact.phonetic_family.empty() || !contact.phonetic_given.empty()) return;
        const auto& n = parts;
        take_components(parts, part_rooms, 3, value, lists);
        contact.phonetic_family = trim(n[0]);
        contact.phonetic_given = trim(n[1]);
        std::string_view middle = trim_blanks_view(n[2]);
        if (!middle.empty()) {
            if (!contact.phonetic_given.empty()) contact.phonetic_given += ' ';
            contact.phonetic_given += middle;
        }
    }

    // `SORT-AS="Yamada,Taro"`: the family and given names the card sorts by.
    void take_sort_as(std::string_view value) {
        size_t comma = value.find(',');
        std::string_view family = trim_blanks_view(value.substr(0, comma));
        std::string_view given =
            comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        given = trim_blanks_view(given.substr(0, given.find(',')));
        set_joined_name(contact.sort_name, family, given);
    }

    // The first nickname is the contact's; the others are named as not kept.
    void take_nickname(std::string_view value) {
        for_each_escaped_part(value, ',', [&](std::string_view part) {
            std::string name = trim(unescaped(part));
            if (name.empty()) return;
            if (contact.nickname.empty()) {
                contact.nickname = std::move(name);
            } else {
                not_kept("nickname " + quoted_lost_text(name));
            }
        });
    }

    void take_organisation(std::string_view value) {
        for_each_escaped_part(value, ';', [&](std::string_view unit) {
            if (unit.empty()) return;
            if (!contact.organisation.empty()) contact.organisation += ", ";
            append_unescaped(contact.organisation, unit);
        });
    }

    void take_address(std::string_view value) {
        const auto& a = parts;
        take_components(parts, part_rooms, 7, value, false);
        ContactAddress& address = contact.addresses.emplace_back();
        address.street.assign(a[2]);
        for (size_t k : {1u, 0u}) {
            if (a[k].empty()) continue;
            if (!address.street.empty()) address.street += ", ";
            address.street += a[k];
        }
        address.locality.assign(a[3]);
        address.region.assign(a[4]);
        address.postal_code.assign(a[5]);
        address.country.assign(a[6]);
    }

    // The card read to its end: the contact is taken from here.
    Contact& finish() {
        for (const auto& [group, label] : group_labels) {
            for (size_t k = 0; k < phone_groups.size(); ++k)
                if (phone_groups[k] == group) contact.phones[k].label = label;
        }
        if (have_label && contact.addresses.empty()) not_kept("LABEL");
        return contact;
    }
};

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
        size_t left = kLongestValue - std::min(text.size(), kLongestValue);
        text.append(more.substr(0, left));
        if (more.size() > left) cut = cut || holds_something(more.substr(left));
    }
};

// A physical line as it is read: a view into the chunk when the chunk holds
// it whole (`in_chunk`), else into the bytes kept from earlier chunks.
struct PhysicalLine {
    std::string_view text;
    bool cut = false;
    bool in_chunk = false;
};

// What the header of the content line says of the lines after it: words
// looked for anywhere in it, in any case. Found when first asked, as most
// lines are followed by none that could continue them.
struct HeaderWords {
    bool quoted_printable = false, base64 = false;
};

// The content line being read. Most are one physical line inside the chunk
// and are read where they lie; a line that is joined from several, or that
// must wait for the next chunk, is copied into `kept` first.
struct ContentLine {
    std::string_view text;
    KeptLine kept;  // its bytes, once copied; `kept.cut` tells a cut either way
    bool copied = false;
    HeaderMarks marks;  // of `text`, when its header is whole

    void start(const PhysicalLine& line) {
        copied = false;
        text = line.text;
        kept.cut = line.cut;
        if (!line.in_chunk) copy();
    }
    void copy() {
        if (copied) return;
        kept.text.assign(text);
        text = kept.text;
        copied = true;
    }
    void append(std::string_view more) {
        copy();
        kept.append(more);
        text = kept.text;
    }
    void drop_last() {
        copy();
        kept.text.pop_back();
        text = kept.text;
    }
};

}  // namespace

// The state of a vCard text read a chunk at a time: the physical line being
// read, the content line it may continue (folded lines, the soft line breaks
// of quoted-printable and the unindented base64 lines of 2.1 are joined into
// it) and the card being built.
struct VcardStream::State {
    KeptLine physical;      // a line that an earlier chunk began
    bool after_cr = false;  // a LF right after it ends no further line
    bool first_line = true;
    bool have_pending = false;
    ContentLine pending;
    bool soft_break = false;  // the content line goes on in the next
    bool words_known = false;
    HeaderWords words;           // of the content line's header, once known
    std::string lowered_header;  // its memory kept
    CardBuilder card;
    int depth = 0;             // cards within a card (the AGENT of 2.1) are not contacts
    size_t cards = 0;          // cards taken so far
    bool chunk_ascii = false;  // the chunk being read holds only ASCII
    // For for_each_vcard_line(): where in the text the physical line being
    // read and the content line pending begin, and who is told of each
    // content line before it is read.
    size_t read = 0;  // bytes of the chunks before this one
    size_t line_start = 0, pending_start = 0;
    const std::function<void(const VcardLine&)>* lines = nullptr;
    std::string_view text;  // the whole text, when `lines` is set
};

VcardStream::VcardStream() : state(std::make_unique<State>()) {}
VcardStream::~VcardStream() = default;

namespace {

using VcardState = VcardStream::State;

const HeaderWords& header_words(VcardState& s);

// Tells for_each_vcard_line()'s caller of the content line pending, which
// ends at `end`.
void tell_line(VcardState& s, size_t end) {
    std::string_view line = s.pending.text;
    VcardLine told;
    told.bytes = s.text.substr(s.pending_start, end - s.pending_start);
    told.line = line;
    told.cut = s.pending.kept.cut;
    HeaderMarks marks =
        s.pending.marks.colon != std::string_view::npos ? s.pending.marks : header_marks(line);
    if (marks.colon != std::string_view::npos) {
        Property p = parse_property(line, marks);
        told.group = p.group;
        told.name = p.name;
        told.header = line.substr(0, marks.colon);
        told.value = p.value;
    }
    told.depth = s.depth;
    told.card = s.cards;
    told.soft_break = s.soft_break;
    told.base64 = s.pending.marks.semicolon && header_words(s).base64;
    (*s.lines)(told);
}

void take_content_line(VcardState& s, const std::function<void(Contact&&)>& take, size_t end) {
    if (s.lines) [[unlikely]]
        tell_line(s, end);
    std::string_view line = s.pending.text;
    HeaderMarks marks =
        s.pending.marks.colon != std::string_view::npos ? s.pending.marks : header_marks(line);
    if (marks.colon == std::string_view::npos) {
        // No property, but bytes of the card all the same (text after a lone
        // CR, a line another program broke): named, not dropped unseen.
        if (s.depth == 1 && !trim_blanks_view(line).empty())
            s.card.not_kept("line without a colon " + quoted_lost_text(line));
        return;
    }
    Property p = parse_property(line, marks);
    // A line not copied lies in the chunk being read.
    p.ascii = s.chunk_ascii && !s.pending.copied;
    bool marks_card = (p.kind == Kind::kBegin || p.kind == Kind::kEnd) &&
                      same_ignoring_case(trim_blanks_view(p.value), "VCARD");
    if (p.kind == Kind::kBegin && marks_card) {
        if (s.depth++ == 0) s.card.start();
    } else if (p.kind == Kind::kEnd && marks_card) {
        if (s.depth > 0 && --s.depth == 0) {
            take(std::move(s.card.finish()));
            ++s.cards;
        }
    } else if (s.depth == 1) {
        s.card.add(p);
        if (s.pending.kept.cut && p.kind != Kind::kOther && p.kind != Kind::kBinary &&
            p.kind != Kind::kAboutCard)
            s.card.not_kept(upper(p.name) + " beyond its first " + std::to_string(kLongestValue) +
                            " bytes");
    } else if (s.depth > 1) {
        s.card.not_kept("AGENT");
    }
}

const HeaderWords& header_words(VcardState& s) {
    if (s.words_known) return s.words;
    s.words_known = true;
    s.words = {};
    // The colon found when the line started: joining only adds to its end.
    size_t colon = s.pending.marks.colon;
    std::string_view header = s.pending.text.substr(0, colon);
    if (colon != std::string_view::npos && header.find(';') != std::string_view::npos) {
        std::string& lowered = s.lowered_header;
        lowered.assign(header);
        for (char& c : lowered)
            c = lower(c);
        auto has = [&](std::string_view word) { return lowered.find(word) != std::string::npos; };
        s.words.quoted_printable = has("quoted-printable");
        s.words.base64 = has("base64") || has("encoding=b");
    }
    return s.words;
}

// A quoted-printable line that ends in "=" goes on in the next line.
bool soft_break_after(VcardState& s, std::string_view line) {
    return line.ends_with('=') && header_words(s).quoted_printable;
}

void start_content_line(VcardState& s, const PhysicalLine& line) {
    s.pending.start(line);
    s.have_pending = true;
    s.pending.marks = header_marks(s.pending.text);
    s.words_known = false;
    s.soft_break = soft_break_after(s, s.pending.text);
}

// A physical line: it continues the content line before it or starts one.
void take_physical_line(VcardState& s, PhysicalLine line,
                        const std::function<void(Contact&&)>& take) {
    if (s.first_line && line.text.starts_with("\xEF\xBB\xBF")) line.text.remove_prefix(3);
    s.first_line = false;
    std::string_view text = line.text;
    if (s.have_pending) {
        bool folded = !text.empty() && (text[0] == ' ' || text[0] == '\t');
        if (folded || s.soft_break) {
            if (!folded && !s.pending.kept.cut && s.pending.text.ends_with('='))
                s.pending.drop_last();
            s.pending.append(folded ? text.substr(1) : text);
            s.pending.kept.cut = s.pending.kept.cut || line.cut;
            s.soft_break = soft_break_after(s, text);
            return;
        }
        // A base64 line holds no colon. Only a header with parameters
        // (after a semicolon) can name base64.
        if (s.pending.marks.semicolon && is_base64_line(text) && header_words(s).base64) {
            s.pending.append(text);
            return;
        }
        take_content_line(s, take, s.line_start);
        s.have_pending = false;
    }
    s.pending_start = s.line_start;
    start_content_line(s, line);
}

// The bytes kept from earlier chunks, with the rest of the line in this one:
// the line ends in this chunk.
void take_kept_line(VcardState& s, const std::function<void(Contact&&)>& take) {
    take_physical_line(s, {s.physical.text, s.physical.cut, false}, take);
    s.physical.text.clear();
    s.physical.cut = false;
}

}  // namespace

void read_vcards(VcardStream& stream, std::string_view chunk, bool end,
                 const std::function<void(Contact&&)>& take) {
    VcardState& s = *stream.state;
    // Most values are ASCII: a chunk that is all ASCII spares testing each
    // one for UTF-8.
    s.chunk_ascii = platform::is_ascii(chunk);
    for (size_t i = 0; i < chunk.size();) {
        char c = chunk[i];
        if (c == '\n' && s.after_cr) {
            s.after_cr = false;
            ++i;
            continue;
        }
        s.after_cr = false;
        if (c == '\r' || c == '\n') {
            if (s.physical.text.empty() && !s.physical.cut) s.line_start = s.read + i;
            s.after_cr = c == '\r';
            take_kept_line(s, take);
            ++i;
            continue;
        }
        size_t eol = static_cast<size_t>(line_end(chunk.data() + i, chunk.data() + chunk.size()) -
                                         chunk.data());
        std::string_view rest = chunk.substr(i, eol - i);
        if (s.physical.text.empty() && !s.physical.cut) s.line_start = s.read + i;
        if (eol == chunk.size()) {
            s.physical.append(rest);  // the line goes on in the next chunk
        } else if (s.physical.text.empty() && !s.physical.cut) {
            // The line lies whole in the chunk: it is read where it lies.
            PhysicalLine line{rest.substr(0, kLongestValue), false, true};
            if (rest.size() > kLongestValue) line.cut = holds_something(rest.substr(kLongestValue));
            take_physical_line(s, line, take);
        } else {
            s.physical.append(rest);
            take_kept_line(s, take);
        }
        if (eol < chunk.size()) {
            // A CR LF in the chunk is passed over at once.
            s.after_cr = chunk[eol] == '\r';
            ++eol;
            if (s.after_cr && eol < chunk.size() && chunk[eol] == '\n') {
                s.after_cr = false;
                ++eol;
            }
        }
        i = eol;
    }
    s.read += chunk.size();
    if (!end) {
        // The content line may go on in the next chunk, which this one does
        // not outlive.
        if (s.have_pending) s.pending.copy();
        return;
    }
    if (!s.physical.text.empty() || s.physical.cut) take_kept_line(s, take);
    s.physical = KeptLine{};
    if (s.have_pending) take_content_line(s, take, s.read);
    s.have_pending = false;
    if (s.depth > 0) {
        s.card.not_kept("END:VCARD (the file ends inside the card)");
        take(std::move(s.card.finish()));
        ++s.cards;
        s.depth = 0;
    }
}

void for_each_vcard_line(std::string_view text, const std::function<void(const VcardLine&)>& use) {
    VcardStream stream;
    stream.state->lines = &use;
    stream.state->text = text;
    read_vcards(stream, text, true, [](Contact&&) {});
}

bool is_base64_line(std::string_view line) {
    static constexpr auto kBase64 = [] {
        std::array<bool, 256> in{};
        for (size_t c = 0; c < 256; ++c)
            in[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/' || c == '=' || c == ' ' || c == '\t';
        return in;
    }();
    return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
        return kBase64[static_cast<unsigned char>(c)];
    });
}

std::optional<std::string> decoded_vcard_value(const VcardLine& line) {
    HeaderMarks marks = header_marks(line.line);
    if (marks.colon == std::string_view::npos) return std::string();
    return decoded_value(parse_property(line.line, marks));
}

std::string vcard_unescaped(std::string_view text) {
    return unescaped(text);
}

std::vector<std::string> vcard_components(std::string_view value) {
    std::vector<std::string> parts;
    for_each_escaped_part(value, ';', [&](std::string_view part) { parts.emplace_back(part); });
    return parts;
}

namespace {

std::string_view without_byte_order_mark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

}  // namespace

bool looks_like_vcard(std::string_view text) {
    text = without_byte_order_mark(text);
    size_t start = text.find_first_not_of(" \t\r\n");
    return start != std::string_view::npos &&
           same_ignoring_case(text.substr(start, 11), "BEGIN:VCARD");
}

std::vector<Contact> read_vcards(std::string_view text) {
    std::vector<Contact> contacts;
    VcardStream stream;
    read_vcards(stream, text, true, [&](Contact&& c) { contacts.push_back(std::move(c)); });
    return contacts;
}

size_t value_colon(std::string_view line) {
    return header_marks(line).colon;
}
