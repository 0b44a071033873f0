#include "cards/ldif.h"

#include <array>

#include "cards/base64.h"
#include "cards/charset.h"
#include "core/text.h"
#include "platform/cp437.h"

namespace {

bool starts_with_ci(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && same_ignoring_case(text.substr(0, word.size()), word);
}

// What an attribute gives the contact.
enum class Takes {
    kIgnored,  // says nothing about the contact: objectclass, timestamps
    kDn,
    kChangeType,
    kObjectClass,
    kMember,
    kFormatted,
    kGiven,
    kFamily,
    kEmail,
    kSecondEmail,
    kPhone,
    kFax,
    kStreet,       // a line of the street, after the lines before it
    kAddressPart,  // the part of the address it names
    kOrganisation,
    kNickname,
    kNote,
};

enum class Address { kWork, kHome };

struct Attribute {
    const char* name;  // lower case
    Takes takes;
    const char* label = "";  // of a number
    Address address = Address::kWork;
    std::string ContactAddress::*part = nullptr;
};

constexpr auto kStreetPart = &ContactAddress::street;
constexpr auto kLocality = &ContactAddress::locality;
constexpr auto kRegion = &ContactAddress::region;
constexpr auto kPostalCode = &ContactAddress::postal_code;
constexpr auto kCountry = &ContactAddress::country;
constexpr Address kHome = Address::kHome;
constexpr Address kWork = Address::kWork;

constexpr Attribute kAttributes[] = {
    {"dn", Takes::kDn},
    {"changetype", Takes::kChangeType},
    {"objectclass", Takes::kObjectClass},
    {"member", Takes::kMember},
    {"uniquemember", Takes::kMember},
    {"cn", Takes::kFormatted},
    {"commonname", Takes::kFormatted},
    {"givenname", Takes::kGiven},
    {"gn", Takes::kGiven},
    {"sn", Takes::kFamily},
    {"surname", Takes::kFamily},
    {"mail", Takes::kEmail},
    {"mozillasecondemail", Takes::kSecondEmail},
    {"telephonenumber", Takes::kPhone, "Work"},
    {"homephone", Takes::kPhone, "Home"},
    {"mobile", Takes::kPhone, "Mobile"},
    {"cellphone", Takes::kPhone, "Mobile"},
    {"pager", Takes::kPhone, "Pager"},
    {"facsimiletelephonenumber", Takes::kFax, "Fax"},
    {"street", Takes::kStreet, "", kWork, kStreetPart},
    {"streetaddress", Takes::kStreet, "", kWork, kStreetPart},
    {"streetaddress2", Takes::kStreet, "", kWork, kStreetPart},
    {"mozillaworkstreet2", Takes::kStreet, "", kWork, kStreetPart},
    {"l", Takes::kAddressPart, "", kWork, kLocality},
    {"locality", Takes::kAddressPart, "", kWork, kLocality},
    {"st", Takes::kAddressPart, "", kWork, kRegion},
    {"postalcode", Takes::kAddressPart, "", kWork, kPostalCode},
    {"c", Takes::kAddressPart, "", kWork, kCountry},
    {"countryname", Takes::kAddressPart, "", kWork, kCountry},
    {"mozillahomestreet", Takes::kStreet, "", kHome, kStreetPart},
    {"mozillahomestreet2", Takes::kStreet, "", kHome, kStreetPart},
    {"mozillahomelocalityname", Takes::kAddressPart, "", kHome, kLocality},
    {"mozillahomestate", Takes::kAddressPart, "", kHome, kRegion},
    {"mozillahomepostalcode", Takes::kAddressPart, "", kHome, kPostalCode},
    {"mozillahomecountryname", Takes::kAddressPart, "", kHome, kCountry},
    {"o", Takes::kOrganisation},
    {"mozillanickname", Takes::kNickname},
    {"description", Takes::kNote},
    {"mozillacustom1", Takes::kNote},
    {"mozillacustom2", Takes::kNote},
    {"mozillacustom3", Takes::kNote},
    {"mozillacustom4", Takes::kNote},
    {"modifytimestamp", Takes::kIgnored},
    {"createtimestamp", Takes::kIgnored},
    {"mozillausehtmlmail", Takes::kIgnored},
};

const Attribute* attribute_named(std::string_view name) {
    for (const Attribute& a : kAttributes)
        if (same_ignoring_case(name, a.name)) return &a;
    return nullptr;
}

// The value of the first "cn=" of a dn, its escapes taken off.
std::string common_name_of_dn(std::string_view dn) {
    std::string out;
    size_t at = 0;
    while (at < dn.size() && dn[at] == ' ')
        ++at;
    if (!starts_with_ci(dn.substr(at), "cn=")) return out;
    for (at += 3; at < dn.size(); ++at) {
        char c = dn[at];
        if (c == ',' || c == '+') break;
        if (c == '\\' && at + 1 < dn.size()) c = dn[++at];
        out += c;
    }
    return out;
}

}  // namespace

// A dn as entries and lists are matched by it: cn and mail compare without
// regard to case in a directory, and the blanks around "," and "=" say
// nothing, so "CN=Ann Cole, mail=ann@x.org" names "cn=Ann Cole,mail=ann@x.org".
std::string ldif_dn_key(std::string_view dn) {
    std::string key;
    for (size_t k = 0; k < dn.size(); ++k) {
        char c = dn[k];
        if (c == '\\' && k + 1 < dn.size()) {
            key += c;
            key += dn[++k];
            continue;
        }
        if (c == ',' || c == '=' || c == '+') {
            while (!key.empty() && key.back() == ' ')
                key.pop_back();
            key += c;
            while (k + 1 < dn.size() && dn[k + 1] == ' ')
                ++k;
            continue;
        }
        key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

struct LdifStream::State {
    std::string line;     // the physical line so far, across chunks
    std::string logical;  // the line with its continuations, not yet taken
    bool line_cut = false;
    bool in_entry = false;
    Contact contact;
    std::string refused;
    std::string dn;
    std::vector<std::string> emails, second_emails;
    ContactAddress home, work;

    void clear_entry() {
        clear_contact(contact);
        refused.clear();
        dn.clear();
        emails.clear();
        second_emails.clear();
        home = work = ContactAddress{};
        in_entry = false;
    }
};

LdifStream::LdifStream() : state(std::make_unique<State>()) {}
LdifStream::~LdifStream() = default;

namespace {

void append_line(std::string& to, std::string_view line) {
    if (line.empty()) return;
    if (!to.empty()) to += ", ";
    to += line;
}

ContactAddress& address_of(LdifStream::State& s, Address address) {
    return address == Address::kHome ? s.home : s.work;
}

void take_value(LdifStream::State& s, std::string_view name, std::string value) {
    const Attribute* a = attribute_named(name);
    Contact& c = s.contact;
    if (!a) {
        if (!trim_blanks_view(value).empty()) c.not_kept.push_back(std::string(name));
        return;
    }
    switch (a->takes) {
        case Takes::kIgnored:
            break;
        case Takes::kDn:
            s.dn = value;
            break;
        case Takes::kChangeType:
            s.refused = "it is a change record (changetype: " + value + "), not a contact";
            break;
        case Takes::kObjectClass:
            if (same_ignoring_case(value, "groupOfNames") ||
                same_ignoring_case(value, "groupOfUniqueNames"))
                c.group = true;
            break;
        case Takes::kMember:
            c.members.push_back(ldif_dn_key(value));
            break;
        case Takes::kFormatted:
            if (c.formatted.empty()) c.formatted = value;
            break;
        case Takes::kGiven:
            if (c.given.empty()) c.given = value;
            break;
        case Takes::kFamily:
            if (c.family.empty()) c.family = value;
            break;
        case Takes::kEmail:
            s.emails.push_back(value);
            break;
        case Takes::kSecondEmail:
            s.second_emails.push_back(value);
            break;
        case Takes::kPhone:
        case Takes::kFax: {
            ContactPhone phone;
            phone.number = value;
            phone.label = a->label;
            phone.voice = a->takes == Takes::kPhone;
            c.phones.push_back(std::move(phone));
            break;
        }
        case Takes::kStreet:
            append_line(address_of(s, a->address).*(a->part), value);
            break;
        case Takes::kAddressPart:
            address_of(s, a->address).*(a->part) = value;
            break;
        case Takes::kOrganisation:
            if (c.organisation.empty()) c.organisation = value;
            break;
        case Takes::kNickname:
            if (c.nickname.empty()) c.nickname = value;
            break;
        case Takes::kNote:
            c.notes.push_back(value);
            break;
    }
}

bool has_text(const ContactAddress& a) {
    return !(a.street.empty() && a.locality.empty() && a.region.empty() && a.postal_code.empty() &&
             a.country.empty());
}

// One attribute line, its continuations joined: "name: value", "name::
// base64" or "name:< URL"; options after the name (";lang-de") are no part
// of it.
void take_line(LdifStream::State& s, std::string_view line, bool cut) {
    if (line.starts_with('#')) return;
    size_t colon = line.find(':');
    std::string_view name = trim_blanks_view(line.substr(0, std::min(colon, line.find(';'))));
    // "version: 1" opens the file, before any entry.
    if (!s.in_entry && same_ignoring_case(name, "version")) return;
    s.in_entry = true;
    if (colon == std::string_view::npos) {
        constexpr size_t kShown = 40;
        s.contact.not_kept.push_back("the line \"" + std::string(line.substr(0, kShown)) +
                                     (line.size() > kShown ? "..." : "") + "\" (it has no colon)");
        return;
    }
    std::string_view rest = line.substr(colon + 1);
    std::string value;
    if (rest.starts_with(':')) {
        value = base64_decoded(rest.substr(1));
    } else if (rest.starts_with('<')) {
        s.contact.not_kept.push_back(std::string(name) + " (a URL)");
        return;
    } else {
        value = trim_blanks_view(rest);
    }
    if (cut)
        s.contact.not_kept.push_back(std::string(name) + " beyond its first " +
                                     std::to_string(kLongestValue) + " bytes");
    std::string converted;
    take_value(s, name, std::string(as_utf8(value, converted)));
}

void finish_entry(LdifStream::State& s,
                  const std::function<void(Contact&, const std::string&)>& take) {
    if (!s.in_entry) return;
    Contact& c = s.contact;
    c.uid = ldif_dn_key(s.dn);
    // The second e-mail stands second, after the first `mail`, as the
    // export writes the second of several.
    auto take_second = [&] {
        for (auto& e : s.second_emails)
            c.emails.push_back(std::move(e));
    };
    for (size_t k = 0; k < s.emails.size(); ++k) {
        c.emails.push_back(std::move(s.emails[k]));
        if (k == 0) take_second();
    }
    if (s.emails.empty()) take_second();
    // A person's own address book: the home address first.
    if (has_text(s.home)) c.addresses.push_back(std::move(s.home));
    if (has_text(s.work)) c.addresses.push_back(std::move(s.work));
    if (c.formatted.empty()) c.formatted = common_name_of_dn(s.dn);
    // A firm's entry has a name and no one's given and family names.
    if (c.given.empty() && c.family.empty() && !c.organisation.empty() &&
        c.formatted == c.organisation)
        c.company = true;
    take(c, s.refused);
    s.clear_entry();
}

void end_logical(LdifStream::State& s, bool cut) {
    if (!s.logical.empty()) take_line(s, s.logical, cut);
    s.logical.clear();
}

void physical_line(LdifStream::State& s, std::string_view line,
                   const std::function<void(Contact&, const std::string&)>& take) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(' ') && !s.logical.empty()) {
        line.remove_prefix(1);
        size_t left = kLongestValue - std::min(kLongestValue, s.logical.size());
        if (line.size() > left) s.line_cut = true;
        s.logical.append(line.substr(0, left));
        return;
    }
    end_logical(s, s.line_cut);
    s.line_cut = false;
    if (line.empty()) {
        finish_entry(s, take);
        return;
    }
    s.logical.assign(line.substr(0, kLongestValue));
    s.line_cut = line.size() > kLongestValue;
}

}  // namespace

bool looks_like_ldif(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return false;
    text.remove_prefix(first);
    return starts_with_ci(text, "dn:") || starts_with_ci(text, "version:") || text.starts_with('#');
}

void read_ldif(LdifStream& stream, std::string_view chunk, bool end,
               const std::function<void(Contact&, const std::string&)>& take) {
    LdifStream::State& s = *stream.state;
    for (;;) {
        size_t newline = chunk.find('\n');
        if (newline == std::string_view::npos) break;
        if (s.line.empty()) {
            physical_line(s, chunk.substr(0, newline), take);
        } else {
            s.line.append(chunk.substr(0, newline));
            physical_line(s, s.line, take);
            s.line.clear();
        }
        chunk.remove_prefix(newline + 1);
    }
    // A line that goes on past a chunk waits for the rest, up to what a
    // value may hold (with room for the longest attribute name).
    size_t left = kLongestValue + 64 - std::min(kLongestValue + 64, s.line.size());
    s.line.append(chunk.substr(0, left));
    if (!end) return;
    if (!s.line.empty()) physical_line(s, s.line, take);
    s.line.clear();
    end_logical(s, s.line_cut);
    finish_entry(s, take);
}

namespace {

// RFC 2849's SAFE-STRING: ASCII without NUL, CR and LF, not starting with a
// space, colon or "<", and (as readers trim) not ending with a space.
bool safe_as_it_stands(std::string_view value) {
    if (value.empty()) return true;
    if (value.front() == ' ' || value.front() == ':' || value.front() == '<' || value.back() == ' ')
        return false;
    for (char c : value) {
        auto b = static_cast<unsigned char>(c);
        if (b == 0 || b == '\r' || b == '\n' || b >= 0x80) return false;
    }
    return true;
}

// "name: value" or "name:: base64", folded at 76 octets: a line goes on
// after a line break and one space.
void append_attribute(std::string& out, std::string_view name, std::string_view value) {
    std::string line(name);
    if (safe_as_it_stands(value)) {
        line += ": ";
        line += value;
    } else {
        line += ":: ";
        line += base64_encoded(value);
    }
    constexpr size_t kWidth = 76;
    size_t at = 0;
    out.append(line, 0, kWidth);
    for (at = kWidth; at < line.size(); at += kWidth - 1) {
        out += "\n ";
        out.append(line, at, kWidth - 1);
    }
    out += '\n';
}

// A dn's value with RFC 4514's escapes: the specials, and a space or "#"
// where it would be taken off or read as hex.
std::string dn_value(std::string_view text) {
    std::string out;
    for (size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        bool special = c == ',' || c == '+' || c == '"' || c == '\\' || c == '<' || c == '>' ||
                       c == ';' || c == '=';
        bool edge = (k == 0 && (c == ' ' || c == '#')) || (k + 1 == text.size() && c == ' ');
        if (special || edge) out += '\\';
        out += c;
    }
    return out;
}

// A part of a record in UTF-8, made in `text`.
const std::string& utf8_of(std::string& text, Cp437Text part) {
    text.clear();
    platform::append_cp437_as_utf8(text, part.bytes);
    return text;
}

}  // namespace

std::string ldif_dn(const ExportedParts& parts, int earlier_duplicates) {
    std::string text;
    std::string dn = "cn=" + dn_value(utf8_of(text, parts.formatted));
    if (earlier_duplicates > 0) dn += "+uid=" + std::to_string(earlier_duplicates);
    if (parts.email_count > 0) dn += ",mail=" + dn_value(utf8_of(text, parts.emails[0]));
    return dn;
}

void append_ldif_entry(std::string& out, const ExportedParts& p, std::string_view dn) {
    append_attribute(out, "dn", dn);
    for (const char* object_class :
         {"top", "person", "organizationalPerson", "inetOrgPerson", "mozillaAbPersonAlpha"})
        append_attribute(out, "objectclass", object_class);
    std::string text;  // each part in UTF-8 in turn
    auto part = [&](const char* name, Cp437Text cp437) {
        if (!cp437.empty()) append_attribute(out, name, utf8_of(text, cp437));
    };
    part("givenName", p.given);
    part("sn", p.family);
    append_attribute(out, "cn", utf8_of(text, p.formatted));
    for (int k = 0; k < p.email_count; ++k)
        part(k == 1 ? "mozillaSecondEmail" : "mail", p.emails[k]);
    constexpr std::array<const char*, 2> kPhones = {"telephoneNumber", "homePhone"};
    for (int k = 0; k < p.phone_count && k < static_cast<int>(kPhones.size()); ++k)
        part(kPhones[k], p.phones[k]);
    part("mozillaHomeStreet", p.street);
    part("mozillaHomeLocalityName", p.locality);
    part("mozillaHomeState", p.region);
    part("mozillaHomePostalCode", p.postal_code);
    part("mozillaHomeCountryName", p.country);
    text.clear();
    for (int k = 0; k < p.note_line_count; ++k) {
        if (k > 0) text += '\n';
        platform::append_cp437_as_utf8(text, p.note_lines[k].bytes);
    }
    if (!text.empty()) append_attribute(out, "description", text);
    out += '\n';
}

void append_ldif_list(std::string& out, std::string_view name,
                      const std::vector<std::string>& member_dns) {
    append_attribute(out, "dn", "cn=" + dn_value(name));
    for (const char* object_class : {"top", "groupOfNames"})
        append_attribute(out, "objectclass", object_class);
    append_attribute(out, "cn", name);
    for (const auto& dn : member_dns)
        append_attribute(out, "member", dn);
    out += '\n';
}
