#include "export/contact.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <span>

#include "core/text.h"
#include "data/categories.h"
#include "platform/cp437.h"
#include "platform/script_transliteration.h"

namespace {

std::string_view trimmed_view(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

std::string trimmed(std::string_view text) {
    return std::string(trimmed_view(text));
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

// A number as a phone field holds it: never starting with "tel:", which a
// vCard 4.0 reader takes for a URI, so that the number goes out and comes
// back as it was (a "tel:tel:" URI or a CSV cell may leave one there).
std::string dialable(std::string number) {
    auto scheme = [](std::string_view s) {
        return s.size() >= 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'e' &&
               (s[2] | 0x20) == 'l' && s[3] == ':';
    };
    size_t at = 0;
    while (scheme(std::string_view(number).substr(at)))
        at += 4;
    return number.erase(0, at);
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

std::string_view one_line(std::string_view text, std::string& joined) {
    // Most texts are one line already: they are not copied.
    const char* end = text.data() + text.size();
    if (line_end(text.data(), end) == end) return text;
    joined.clear();
    LineReader reader{text};
    std::string_view line;
    while (reader.next(line)) {
        if (line.empty()) continue;
        if (!joined.empty()) joined += ", ";
        joined += line;
    }
    return joined;
}

std::string one_line(std::string_view text) {
    std::string joined;
    return std::string(one_line(text, joined));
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

NameViews name_views(std::string_view name) {
    size_t comma = name.find(',');
    if (comma != std::string_view::npos && !names_a_firm(name)) {
        std::string_view family = trimmed_view(name.substr(0, comma));
        std::string_view given = trimmed_view(name.substr(comma + 1));
        // Only a Name that joining the parts gives again is taken apart.
        bool joins_again = !family.empty() && !given.empty() &&
                           name.size() == family.size() + 2 + given.size() &&
                           name.starts_with(family) && name.substr(family.size(), 2) == ", " &&
                           name.ends_with(given);
        if (joins_again) return {family, given};
    }
    return {name, {}};
}

NameParts split_name(std::string_view name) {
    NameViews views = name_views(name);
    return {std::string(views.family), std::string(views.given)};
}

std::string join_city(std::string_view locality, std::string_view region,
                      std::string_view postal_code) {
    std::string rest = std::string(region);
    if (!region.empty() && !postal_code.empty()) rest += ' ';
    rest += postal_code;
    if (locality.empty() || rest.empty()) return std::string(locality) + rest;
    return std::string(locality) + ", " + rest;
}

namespace {

// Whether join_city() gives `city` from these parts.
bool joins_to(std::string_view city, std::string_view locality, std::string_view region,
              std::string_view postal_code) {
    auto take = [&](std::string_view piece) {
        if (!city.starts_with(piece)) return false;
        city.remove_prefix(piece.size());
        return true;
    };
    bool has_rest = !region.empty() || !postal_code.empty();
    return take(locality) && (locality.empty() || !has_rest || take(", ")) && take(region) &&
           (region.empty() || postal_code.empty() || take(" ")) && take(postal_code) &&
           city.empty();
}

}  // namespace

CityViews city_views(std::string_view city) {
    CityViews whole{city, {}, {}};
    size_t comma = city.rfind(", ");
    if (comma == std::string_view::npos || comma == 0) return whole;
    std::string_view rest = city.substr(comma + 2);
    size_t space = rest.find(' ');
    std::string_view first_word = rest.substr(0, space);
    CityViews split{city.substr(0, comma), {}, {}};
    // A first word with digits is a postal code, as in "London, SW1A 1AA".
    if (std::none_of(first_word.begin(), first_word.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        split.region = first_word;
        if (space != std::string_view::npos) split.postal_code = rest.substr(space + 1);
    } else {
        split.postal_code = rest;
    }
    return joins_to(city, split.locality, split.region, split.postal_code) ? split : whole;
}

CityParts split_city(std::string_view city) {
    CityViews views = city_views(city);
    return {std::string(views.locality), std::string(views.region), std::string(views.postal_code)};
}

RecordTexts record_texts(const Contact& c) {
    RecordTexts r;
    if (!c.unreadable_charset.empty()) {
        r.refused = "its text is in " + c.unreadable_charset + ", a character set not read here";
        return r;
    }
    r.uid = c.uid;
    if (c.group) {
        r.group = true;
        r.members = c.members;
        r.category =
            one_line(!trimmed(c.formatted).empty() ? c.formatted : join_name(c.family, c.given));
        return r;
    }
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
    std::string phonetic = join_name(one_line(c.phonetic_family), one_line(c.phonetic_given));
    if (!phonetic.empty()) {
        // The Latin spelling the card gives for a name in another script.
        if (platform::has_non_latin_letters(r.fields[kName])) {
            r.not_kept.push_back("written name " + quoted_lost_text(r.fields[kName]));
            r.fields[kName] = phonetic;
        } else {
            r.not_kept.push_back("phonetic name " + quoted_lost_text(phonetic));
        }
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
        std::string number = dialable(one_line(phones[k].number));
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

// The UTF-8 text of code page 437 bytes without their trailing spaces.
std::string utf8_text(std::string_view cp437) {
    size_t end = cp437.find_last_not_of(' ');
    std::string out;
    if (end != std::string_view::npos)
        platform::append_cp437_as_utf8(out, cp437.substr(0, end + 1));
    return out;
}

}  // namespace

void append_field_text(std::string& out, const Field& field) {
    platform::append_cp437_as_utf8(out, std::string_view(field.data(), field_length(field)));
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

constexpr RecordHash kHashStart{{0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL}};

RecordHash record_hash(const Record& record, std::string_view category) {
    RecordHash hash = kHashStart;
    for (const auto& field : record.fields)
        mix(hash, field_text(field));
    mix(hash, category);
    return hash;
}

std::array<RecordHash, 2> record_hashes(const Record& a, std::string_view category_a,
                                        const Record& b, std::string_view category_b) {
    // Each hash waits on its last multiplication: four of them side by side
    // keep the multiplier busy. The fields are all as long in every record.
    uint64_t h[4] = {kHashStart.halves[0], kHashStart.halves[1], kHashStart.halves[0],
                     kHashStart.halves[1]};
    auto step = [&](unsigned char from_a, unsigned char from_b) {
        h[0] = (h[0] ^ from_a) * kFnvPrime;
        h[1] = (h[1] ^ from_a) * kFnvPrime;
        h[2] = (h[2] ^ from_b) * kFnvPrime;
        h[3] = (h[3] ^ from_b) * kFnvPrime;
    };
    for (int f = 0; f < kFieldCount; ++f) {
        for (int k = 0; k < kFieldWidth; ++k)
            step(static_cast<unsigned char>(a.fields[f][k]),
                 static_cast<unsigned char>(b.fields[f][k]));
        step(0xFF, 0xFF);
    }
    std::array<RecordHash, 2> hashes{RecordHash{{h[0], h[1]}}, RecordHash{{h[2], h[3]}}};
    mix(hashes[0], category_a);
    mix(hashes[1], category_b);
    return hashes;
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

void append_uid_text(std::string& out, UidBits bits) {
    static constexpr char kHex[] = "0123456789abcdef";
    constexpr std::string_view kLayout = "urn:uuid:xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    char text[kLayout.size()];
    std::memcpy(text, kLayout.data(), kLayout.size());
    // `digits` hex digits of `value`, the last at `at + digits - 1`.
    auto put = [&](size_t at, uint64_t value, int digits) {
        for (int k = digits; k-- > 0; value >>= 4)
            text[at + k] = kHex[value & 0xF];
    };
    put(9, bits.high >> 32, 8);
    put(18, bits.high >> 16, 4);
    put(23, bits.high, 4);
    put(28, bits.low >> 48, 4);
    put(33, bits.low, 12);
    out.append(text, kLayout.size());
}

std::string record_uid(const Record& record, const std::string& category, int earlier_twins) {
    std::string uid;
    append_uid_text(uid, uid_bits(record_hash(record, category), earlier_twins));
    return uid;
}

namespace {

// Copies `texts` that are not empty into `list`, whose strings keep their
// room for the next record.
template <typename Texts>
void set_list(std::vector<std::string>& list, const Texts& texts) {
    size_t n = 0;
    for (const std::string& text : texts) {
        if (text.empty()) continue;
        if (n == list.size()) list.emplace_back();
        list[n++].assign(text);
    }
    list.resize(n);
}

}  // namespace

ExportedContact exported_contact(const Record& record, const CategoryTable& categories,
                                 int earlier_twins) {
    std::string category = category_text(record, categories);
    ExportedContact e;
    set_exported_contact(e, record, category,
                         uid_bits(record_hash(record, category), earlier_twins));
    return e;
}

void set_exported_contact(ExportedContact& e, const Record& record, std::string_view category,
                          UidBits uid) {
    // Kept from call to call, so that their room is used again.
    static thread_local std::array<std::string, kFieldCount> f;
    for (int k = 0; k < kFieldCount; ++k) {
        f[k].clear();
        append_field_text(f[k], record.fields[k]);
    }
    NameViews name = name_views(f[kName]);
    e.name.family.assign(name.family);
    e.name.given.assign(name.given);
    // Trailing spaces go once in UTF-8, where a NUL byte shows as one too.
    Field first_name = first_name_first(record.fields[kName]);
    std::string_view formatted = field_text(first_name);
    e.formatted.clear();
    if (size_t end = formatted.find_last_not_of(std::string_view(" \0", 2));
        end != std::string_view::npos)
        platform::append_cp437_as_utf8(e.formatted, formatted.substr(0, end + 1));
    e.street.assign(f[kAddress]);
    CityViews city = city_views(f[kCityStateZip]);
    e.city.locality.assign(city.locality);
    e.city.region.assign(city.region);
    e.city.postal_code.assign(city.postal_code);
    set_list(e.phones, std::array{std::cref(f[kPhone1]), std::cref(f[kPhone2])});
    int first_note = kNotes1;
    while (first_note <= kNotes4 && looks_like_email(f[first_note]))
        ++first_note;
    set_list(e.emails, std::span(f.begin() + kNotes1, f.begin() + first_note));
    int last_note = kNotes4;
    while (last_note >= first_note && f[last_note].empty())
        --last_note;
    e.note.clear();
    for (int n = first_note; n <= last_note; ++n) {
        if (n > first_note) e.note += '\n';
        e.note += f[n];
    }
    e.category.assign(category);
    e.uid.clear();
    append_uid_text(e.uid, uid);
}
