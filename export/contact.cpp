#include "export/contact.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>

#include "core/text.h"
#include "data/categories.h"
#include "platform/cp437.h"

namespace {

std::string trimmed(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

// "Jane Q Doe" as "Doe, Jane Q"; names that are not a person's as they are.
std::string name_from_formatted(const Contact& contact) {
    std::string name = one_line(contact.formatted);
    size_t last_space = name.find_last_of(' ');
    bool firm = contact.company || name == contact.organisation;
    if (firm || name.find(',') != std::string::npos || last_space == std::string::npos) return name;
    return join_name(name.substr(last_space + 1), trimmed(name.substr(0, last_space)));
}

// The numbers in the order they fill the phone fields: preferred ones first
// (by their preference), then voice numbers, each group in file order.
std::vector<ContactPhone> phones_in_order(std::vector<ContactPhone> phones) {
    std::stable_sort(
        phones.begin(), phones.end(), [](const ContactPhone& a, const ContactPhone& b) {
            auto rank = [](const ContactPhone& p) {
                return std::make_pair(p.preferred ? p.preference : 1000, p.voice ? 0 : 1);
            };
            return rank(a) < rank(b);
        });
    return phones;
}

std::string address_text(const ContactAddress& a) {
    return joined({one_line(a.street), one_line(join_city(a.locality, a.region, a.postal_code)),
                   one_line(a.country)},
                  ", ");
}

// The lines of the notes, leading empty lines kept so that a record's Notes
// come back where they were; trailing ones go.
std::vector<std::string> note_lines(std::string_view note) {
    std::vector<std::string> lines = text_lines(note);
    while (!lines.empty() && trimmed(lines.back()).empty())
        lines.pop_back();
    return lines;
}

}  // namespace

// Google Contacts puts every contact in groups of its own ("* myContacts"
// in its CSV, "myContacts" in its vCards); they are no one's category.
constexpr const char* kAddressBookGroups[] = {"myContacts", "starred"};

bool is_address_book_group(std::string_view name) {
    if (name.starts_with("* ")) return true;
    return std::any_of(std::begin(kAddressBookGroups), std::end(kAddressBookGroups),
                       [&](const char* group) { return name == group; });
}

std::string one_line(std::string_view text) {
    return joined(text_lines(text), ", ");
}

std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    LineReader reader{text};
    std::string_view line;
    while (reader.next(line))
        lines.emplace_back(line);
    return lines;
}

bool looks_like_email(std::string_view text) {
    size_t at = text.find('@');
    return at != std::string_view::npos && at > 0 &&
           text.find('@', at + 1) == std::string_view::npos &&
           text.find('.', at + 2) != std::string_view::npos && text.back() != '.' &&
           text.find_first_of(" \t,;\"<>") == std::string_view::npos;
}

// Enough of a lost text to tell which it was, with the rest of its line.
constexpr size_t kShownLostCharacters = 60;

std::string quoted_lost_text(std::string_view utf8) {
    size_t end = 0;
    for (size_t shown = 0; end < utf8.size() && shown < kShownLostCharacters; ++shown)
        end += platform::decode_utf8(utf8, end).length;
    std::string out = "\"" + std::string(utf8.substr(0, end));
    if (end < utf8.size()) out += "...";
    return out + "\"";
}

std::string join_name(std::string_view family, std::string_view given) {
    if (family.empty() || given.empty()) return std::string(family) + std::string(given);
    return std::string(family) + ", " + std::string(given);
}

NameParts split_name(std::string_view name) {
    size_t comma = name.find(',');
    if (comma != std::string_view::npos && upper(name).find("INC.") == std::string::npos) {
        NameParts parts{trimmed(name.substr(0, comma)), trimmed(name.substr(comma + 1))};
        if (!parts.family.empty() && !parts.given.empty() &&
            join_name(parts.family, parts.given) == name)
            return parts;
    }
    return {std::string(name), ""};
}

std::string join_city(std::string_view locality, std::string_view region,
                      std::string_view postal_code) {
    std::string rest = std::string(region);
    if (!region.empty() && !postal_code.empty()) rest += ' ';
    rest += postal_code;
    if (locality.empty() || rest.empty()) return std::string(locality) + rest;
    return std::string(locality) + ", " + rest;
}

CityParts split_city(std::string_view city) {
    CityParts parts{std::string(city), "", ""};
    size_t comma = city.rfind(", ");
    if (comma == std::string_view::npos || comma == 0) return parts;
    std::string_view rest = city.substr(comma + 2);
    size_t space = rest.find(' ');
    std::string_view first_word = rest.substr(0, space);
    CityParts split{std::string(city.substr(0, comma)), "", ""};
    // A first word with digits is a postal code, as in "London, SW1A 1AA".
    if (first_word.find_first_of("0123456789") == std::string_view::npos) {
        split.region = std::string(first_word);
        if (space != std::string_view::npos)
            split.postal_code = std::string(rest.substr(space + 1));
    } else {
        split.postal_code = std::string(rest);
    }
    if (join_city(split.locality, split.region, split.postal_code) == city) return split;
    return parts;
}

RecordTexts record_texts(const Contact& c) {
    RecordTexts r;
    r.not_kept = c.not_kept;
    bool organisation_is_name = false;
    if (!c.family.empty() || !c.given.empty()) {
        r.fields[kName] = join_name(one_line(c.family), one_line(c.given));
    } else if (!trimmed(c.formatted).empty()) {
        r.fields[kName] = name_from_formatted(c);
        organisation_is_name = one_line(c.formatted) == c.organisation;
    } else if (!c.organisation.empty()) {
        r.fields[kName] = one_line(c.organisation);
        organisation_is_name = true;
    }

    if (!c.addresses.empty()) {
        const ContactAddress& a = c.addresses.front();
        r.fields[kAddress] = one_line(a.street);
        r.fields[kCityStateZip] =
            join_city(one_line(a.locality), one_line(a.region), one_line(a.postal_code));
        if (!a.country.empty())
            r.not_kept.push_back("country " + quoted_lost_text(one_line(a.country)));
        for (size_t k = 1; k < c.addresses.size(); ++k)
            r.not_kept.push_back("address " + quoted_lost_text(address_text(c.addresses[k])));
    }

    std::vector<std::string> notes = c.emails;
    if (!c.organisation.empty() && !organisation_is_name) notes.push_back(one_line(c.organisation));
    std::vector<ContactPhone> phones = phones_in_order(c.phones);
    for (size_t k = 0; k < phones.size(); ++k) {
        std::string number = one_line(phones[k].number);
        if (k < 2) {
            r.fields[kPhone1 + k] = number;
        } else {
            notes.push_back(phones[k].label.empty() ? number : phones[k].label + ": " + number);
        }
    }
    for (const auto& note : c.notes) {
        for (auto& line : note_lines(note))
            notes.push_back(line);
    }
    for (size_t k = 0; k < notes.size(); ++k) {
        if (k < 4) {
            r.fields[kNotes1 + k] = notes[k];
        } else {
            r.not_kept.push_back("note " + quoted_lost_text(notes[k]));
        }
    }

    std::vector<std::string> categories;
    for (const auto& name : c.categories) {
        std::string line = one_line(name);
        if (!is_address_book_group(platform::utf8_to_cp437_transliterated(line).bytes))
            categories.push_back(line);
    }
    if (!categories.empty()) r.category = categories.front();
    for (size_t k = 1; k < categories.size(); ++k)
        r.not_kept.push_back("category " + quoted_lost_text(categories[k]));
    return r;
}

namespace {

// The UTF-8 text of code page 437 bytes without the trailing ones named.
std::string utf8_text(std::string_view cp437, std::string_view trailing = " ") {
    size_t end = cp437.find_last_not_of(trailing);
    std::string out;
    if (end != std::string_view::npos)
        platform::append_cp437_as_utf8(out, cp437.substr(0, end + 1));
    return out;
}

}  // namespace

void append_field_text(std::string& out, const Field& field) {
    std::string_view bytes = field_text(field);
    size_t end = bytes.find_last_not_of(' ');
    if (end != std::string_view::npos)
        platform::append_cp437_as_utf8(out, bytes.substr(0, end + 1));
}

std::array<std::string, kFieldCount> field_texts(const Record& record) {
    std::array<std::string, kFieldCount> texts;
    for (int f = 0; f < kFieldCount; ++f)
        append_field_text(texts[f], record.fields[f]);
    return texts;
}

std::string category_text(const Record& record, const CategoryTable& categories) {
    if (record.category < 1 || record.category >= kCategoryCount) return {};
    std::string_view name = categories.names[record.category];
    size_t begin = name.find_first_not_of(' ');
    return begin == std::string_view::npos ? std::string() : utf8_text(name.substr(begin));
}

// Two FNV-1a hashes of the content make the 128 bits, each part of the
// content closed by a 0xFF byte; both are worked out in one pass.
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

void mix(RecordHash& hash, std::string_view bytes) {
    uint64_t a = hash.halves[0], b = hash.halves[1];
    for (unsigned char c : bytes) {
        a = (a ^ c) * kFnvPrime;
        b = (b ^ c) * kFnvPrime;
    }
    hash.halves[0] = (a ^ 0xFF) * kFnvPrime;
    hash.halves[1] = (b ^ 0xFF) * kFnvPrime;
}

RecordHash record_hash(const Record& record, std::string_view category) {
    RecordHash hash{{0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL}};
    for (const auto& field : record.fields)
        mix(hash, field_text(field));
    mix(hash, category);
    return hash;
}

UidBits uid_bits(RecordHash hash, int earlier_twins) {
    char digits[12];
    auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), earlier_twins);
    mix(hash, std::string_view(digits, static_cast<size_t>(end - digits)));
    // The version digit 8 and the variant bits mark a UUID made in a way of
    // its own.
    return {(hash.halves[0] & ~0xF000ULL) | 0x8000ULL,
            (hash.halves[1] & ~(3ULL << 62)) | (2ULL << 62)};
}

std::string uid_text(UidBits bits) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "urn:uuid:xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    size_t at = text.size();
    auto put = [&](uint64_t value, int digits) {
        for (int k = 0; k < digits; ++k, value >>= 4) {
            if (text[--at] == '-') --at;
            text[at] = kHex[value & 0xF];
        }
    };
    put(bits.low, 16);
    put(bits.high, 16);
    return text;
}

std::string record_uid(const Record& record, const std::string& category, int earlier_twins) {
    return uid_text(uid_bits(record_hash(record, category), earlier_twins));
}

ExportedContact exported_contact(const Record& record, const CategoryTable& categories,
                                 int earlier_twins) {
    std::string category = category_text(record, categories);
    std::string uid = record_uid(record, category, earlier_twins);
    return exported_contact(record, std::move(category), std::move(uid));
}

ExportedContact exported_contact(const Record& record, std::string category, std::string uid) {
    std::array<std::string, kFieldCount> f = field_texts(record);
    ExportedContact e;
    e.name = split_name(f[kName]);
    // Trailing spaces go once in UTF-8, where a NUL byte shows as one too.
    e.formatted =
        utf8_text(field_text(first_name_first(record.fields[kName])), std::string_view(" \0", 2));
    e.street = std::move(f[kAddress]);
    e.city = split_city(f[kCityStateZip]);
    for (int p : {kPhone1, kPhone2}) {
        if (!f[p].empty()) e.phones.push_back(std::move(f[p]));
    }
    int first_note = kNotes1;
    while (first_note <= kNotes4 && looks_like_email(f[first_note]))
        e.emails.push_back(std::move(f[first_note++]));
    int last_note = kNotes4;
    while (last_note >= first_note && f[last_note].empty())
        --last_note;
    for (int n = first_note; n <= last_note; ++n) {
        if (n > first_note) e.note += '\n';
        e.note += f[n];
    }
    e.category = std::move(category);
    e.uid = std::move(uid);
    return e;
}
