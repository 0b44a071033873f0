#include "cards/contact.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <tuple>

#include "core/text.h"
#include "data/categories.h"
#include "platform/bytes.h"
#include "platform/cp437.h"
#include "platform/script_transliteration.h"
#include "platform/unicode_normalisation.h"

namespace {

std::string joined(std::initializer_list<std::string_view> parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

// "Jane Q Doe" as "Doe, Jane Q"; names that are not a person's as they are.
void set_name_from_formatted(std::string& out, const Contact& contact) {
    std::string joined;
    std::string_view name = one_line(contact.formatted, joined);
    size_t last_space = name.find_last_of(' ');
    bool firm = contact.company || name == contact.organisation;
    if (firm || name.find(',') != std::string_view::npos || last_space == std::string_view::npos) {
        out.assign(name);
        return;
    }
    set_joined_name(out, name.substr(last_space + 1), trim_blanks_view(name.substr(0, last_space)));
}

// The numbers in the order they fill the phone fields: preferred ones first
// (by their preference), then voice numbers, each group in file order. The
// order is of their positions, in a list kept from card to card.
void put_phones_in_order(std::vector<size_t>& order, const std::vector<ContactPhone>& phones) {
    order.resize(phones.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    auto rank = [&](size_t k) {
        const ContactPhone& p = phones[k];
        return std::tuple(p.preferred ? p.preference : 1000, p.voice ? 0 : 1, k);
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank(a) < rank(b); });
}

std::string address_text(const ContactAddress& a) {
    std::string city, buffer[3];
    set_joined_city(city, a.locality, a.region, a.postal_code);
    return joined(
        {one_line(a.street, buffer[0]), one_line(city, buffer[1]), one_line(a.country, buffer[2])},
        ", ");
}

// Calls `use` with each line of the notes, leading empty lines kept so that
// a record's Notes come back where they were; trailing blank ones go.
template <typename Use>
void for_each_note_line(std::string_view note, Use use) {
    // The lines kept end where the line of the last byte that is neither
    // blank nor a line end ends.
    size_t last = note.find_last_not_of(" \t\r\n");
    const char* kept_end = last == std::string_view::npos
                               ? note.data()
                               : line_end(&note[last], note.data() + note.size());
    LineReader kept_lines{note.substr(0, static_cast<size_t>(kept_end - note.data()))};
    std::string_view line;
    while (kept_lines.next(line))
        use(line);
}

// What the Notes fields take, in the order they stand there: the e-mails,
// the firm, the numbers after the first two, the lines of the note. When
// not all fit, the most useful are kept: the first e-mail, the first line
// of the note (what the user wrote), the other e-mails, the firm, the
// further numbers, the further note lines, in that order; blank note lines
// then go, as they hold nothing. The kept ones stand in the usual order, so
// that an export, e-mails first and the rest as the note, reads back as the
// same record.
enum class NoteKind : uint8_t { kEmail, kFirm, kNumber, kNoteLine };
constexpr const char* kNoteKindNames[] = {"e-mail", "firm", "number", "note"};
// The values of the items, the most useful first.
constexpr int kFirstEmail = 0, kFirstNoteLine = 1, kFurtherEmail = 2, kFirm = 3, kFurtherNumber = 4,
              kFurtherNoteLines = 5;

struct NoteItem {
    NoteKind kind;
    int value;  // the lower, the sooner it is kept
    bool blank;
    bool kept;
    bool is_made;           // the text is `made`, else `view`
    std::string_view view;  // into the contact, which outlives the record's views
    std::string made;
    std::string_view text() const { return is_made ? std::string_view(made) : view; }
};

// The items of one contact, kept from contact to contact with the buffers
// of their made texts.
struct NoteItems {
    std::vector<NoteItem> items;
    size_t count = 0;

    NoteItem& add(NoteKind kind, int value) {
        if (count == items.size()) items.emplace_back();
        NoteItem& item = items[count++];
        item.kind = kind;
        item.value = value;
        item.blank = false;
        item.kept = false;
        item.is_made = false;
        item.view = {};
        return item;
    }
    void add_view(NoteKind kind, int value, std::string_view text) { add(kind, value).view = text; }
    void add_made(NoteKind kind, int value, std::string_view text) {
        NoteItem& item = add(kind, value);
        item.is_made = true;
        item.made.assign(text);
    }
};

// Fills Notes1 to Notes4 from the items; what finds no field goes in the
// report.
void fill_notes(RecordTexts& r, NoteItems& notes) {
    std::span<NoteItem> items(notes.items.data(), notes.count);
    size_t free_fields = kNotes4 - kNotes1 + 1;
    bool all_fit = items.size() <= free_fields;
    bool first_line = true;
    for (NoteItem& item : items) {
        if (all_fit || item.kind != NoteKind::kNoteLine) continue;
        item.blank = trim_blanks_view(item.view).empty();
        if (first_line && !item.blank) item.value = kFirstNoteLine;
        first_line = first_line && item.blank;
    }
    for (int value = 0; !all_fit && free_fields > 0 && value <= kFurtherNoteLines; ++value) {
        for (size_t k = 0; k < items.size() && free_fields > 0; ++k) {
            if (items[k].value == value && !items[k].blank) {
                items[k].kept = true;
                --free_fields;
            }
        }
    }
    int field = kNotes1;
    for (NoteItem& item : items) {
        if (all_fit || item.kept) {
            if (item.is_made) {
                r.buffers[field].swap(item.made);
                r.fields[field] = r.buffers[field];
            } else {
                r.fields[field] = item.view;
            }
            ++field;
        } else if (!item.blank) {
            r.not_kept.push_back(std::string(kNoteKindNames[static_cast<int>(item.kind)]) + " " +
                                 quoted_lost_text(item.text()));
        }
    }
}

}  // namespace

std::string_view dialable(std::string_view number, std::string& buffer) {
    if (!platform::is_normalised(number)) {
        buffer = platform::normalised_text(number);
        number = buffer;
    }
    auto scheme = [](std::string_view s) {
        return s.size() >= 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'e' &&
               (s[2] | 0x20) == 'l' && s[3] == ':';
    };
    while (scheme(number))
        number.remove_prefix(4);
    return number;
}

// Google Contacts puts every contact in groups of its own ("* myContacts"
// in its CSV, "myContacts" in its vCards); they are no one's category.
constexpr const char* kAddressBookGroups[] = {"myContacts", "starred"};

bool is_address_book_group(std::string_view name) {
    if (name.starts_with("* ")) return true;
    return std::any_of(std::begin(kAddressBookGroups), std::end(kAddressBookGroups),
                       [&](const char* group) { return name == group; });
}

namespace {

// The lines of a text that holds a control byte, joined; the text itself
// when none of them is a line break (a tab).
[[gnu::noinline]] std::string_view joined_lines(std::string_view text, std::string& joined) {
    auto holds = [&](char c) { return std::memchr(text.data(), c, text.size()) != nullptr; };
    if (!holds('\n') && !holds('\r')) return text;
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

}  // namespace

std::string_view one_line(std::string_view text, std::string& joined) {
    // Most texts are one line already: they are not copied. Most hold no
    // control byte at all, which one look tells.
    return platform::holds_byte_below_0e(text) ? joined_lines(text, joined) : text;
}

std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    LineReader reader{text};
    std::string_view line;
    while (reader.next(line))
        lines.emplace_back(line);
    return lines;
}

std::vector<std::string> note_lines(std::string_view note) {
    std::vector<std::string> lines;
    for_each_note_line(note, [&](std::string_view line) { lines.emplace_back(line); });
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

void set_joined_name(std::string& out, std::string_view family, std::string_view given) {
    out.assign(family);
    if (!family.empty() && !given.empty()) out += ", ";
    out.append(given);
}

NameViews name_views(std::string_view name) {
    size_t comma = name.find(',');
    if (comma != std::string_view::npos && !names_a_firm(name)) {
        std::string_view family = trim_blanks_view(name.substr(0, comma));
        std::string_view given = trim_blanks_view(name.substr(comma + 1));
        // Only a Name that joining the parts gives again is taken apart.
        bool joins_again = !family.empty() && !given.empty() &&
                           name.size() == family.size() + 2 + given.size() &&
                           name.starts_with(family) && name.substr(family.size(), 2) == ", " &&
                           name.ends_with(given);
        if (joins_again) return {family, given};
    }
    return {name, {}};
}

void set_joined_city(std::string& out, std::string_view locality, std::string_view region,
                     std::string_view postal_code) {
    out.assign(locality);
    bool has_rest = !region.empty() || !postal_code.empty();
    if (!locality.empty() && has_rest) out += ", ";
    out.append(region);
    if (!region.empty() && !postal_code.empty()) out += ' ';
    out.append(postal_code);
}

namespace {

// Whether set_joined_city() gives `city` from these parts.
bool joins_to(std::string_view city, std::string_view locality, std::string_view region,
              std::string_view postal_code) {
    auto take = [&](std::string_view chunk) {
        if (!city.starts_with(chunk)) return false;
        city.remove_prefix(chunk.size());
        return true;
    };
    bool has_rest = !region.empty() || !postal_code.empty();
    return take(locality) && (locality.empty() || !has_rest || take(", ")) && take(region) &&
           (region.empty() || postal_code.empty() || take(" ")) && take(postal_code) &&
           city.empty();
}

}  // namespace

namespace {

bool has_digit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "City, ST Zip" without a country.
CityViews city_parts(std::string_view city) {
    CityViews whole{city, {}, {}, {}};
    size_t comma = city.rfind(", ");
    if (comma == std::string_view::npos || comma == 0) return whole;
    std::string_view rest = city.substr(comma + 2);
    size_t space = rest.find(' ');
    std::string_view first_word = rest.substr(0, space);
    CityViews split{city.substr(0, comma), {}, {}, {}};
    // A first word with digits is a postal code, as in "London, SW1A 1AA".
    if (!has_digit(first_word)) {
        split.region = first_word;
        if (space != std::string_view::npos) split.postal_code = rest.substr(space + 1);
    } else {
        split.postal_code = rest;
    }
    return joins_to(city, split.locality, split.region, split.postal_code) ? split : whole;
}

}  // namespace

CityViews city_views(std::string_view city) {
    // A last part without digits after a postal code ("Paris, 75001,
    // France") or after a state alone ("Austin, TX, USA") is a country.
    size_t comma = city.rfind(", ");
    if (comma != std::string_view::npos && comma > 0) {
        std::string_view country = city.substr(comma + 2);
        CityViews before = city_parts(city.substr(0, comma));
        bool after_code = has_digit(before.postal_code);
        bool after_state = !before.region.empty() && before.postal_code.empty();
        // The import puts a country without the blanks around it.
        bool trimmed = !country.empty() && trim_blanks_view(country) == country;
        if (trimmed && !has_digit(country) && (after_code || after_state)) {
            before.country = country;
            return before;
        }
    }
    return city_parts(city);
}

void clear_contact(Contact& contact) {
    // Every member by name: one added to Contact stops this from building
    // until it is cleared here too.
    auto& [family, given, formatted, phonetic_family, phonetic_given, sort_name, nickname,
           organisation, company, addresses, phones, emails, notes, categories, not_kept,
           unreadable_charset, group, uid, members] = contact;
    for (std::string* text : {&family, &given, &formatted, &phonetic_family, &phonetic_given,
                              &sort_name, &nickname, &organisation, &unreadable_charset, &uid})
        text->clear();
    for (std::vector<std::string>* list : {&emails, &notes, &categories, &not_kept, &members})
        list->clear();
    addresses.clear();
    phones.clear();
    company = false;
    group = false;
}

void clear_record_texts(RecordTexts& r) {
    // Every member by name: one added to RecordTexts stops this from
    // building until it is cleared here too.
    auto& [fields, category, not_kept, refused, group, members, uid, buffers, category_buffer,
           uid_buffer] = r;
    fields = {};
    category = {};
    not_kept.clear();
    refused.clear();
    group = false;
    members.clear();
    uid = {};
    // The buffers are filled as they are used.
}

RecordTexts& RecordTexts::operator=(const RecordTexts& other) {
    if (this == &other) return *this;
    // Every member by name, as above.
    const auto& [fields_from, category_from, not_kept_from, refused_from, group_from, members_from,
                 uid_from, buffers_from, category_buffer_from, uid_buffer_from] = other;
    for (int f = 0; f < kFieldCount; ++f) {
        buffers[f].assign(fields_from[f]);
        fields[f] = buffers[f];
    }
    category_buffer.assign(category_from);
    category = category_buffer;
    uid_buffer.assign(uid_from);
    uid = uid_buffer;
    not_kept = not_kept_from;
    refused = refused_from;
    group = group_from;
    members = members_from;
    return *this;
}

namespace {

// A text as the phone book stores it: code page 437, trailing spaces gone.
std::string stored_form(std::string_view utf8) {
    std::string bytes = platform::is_printable_ascii(utf8)
                            ? std::string(utf8)
                            : platform::utf8_to_cp437_transliterated(utf8).bytes;
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    return bytes;
}

size_t stored_length(std::string_view utf8) {
    if (platform::is_printable_ascii(utf8)) return trim_right_view(utf8).size();
    return stored_form(utf8).size();
}

// Whether code page 437 text holds a letter or a digit: an ASCII one, or
// any character beyond ASCII (accented letters, the Greek ones it has).
bool holds_letters(std::string_view cp437) {
    return std::any_of(cp437.begin(), cp437.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c >= 0x80;
    });
}

// Whether a name would be stored as question marks alone: every letter of
// it is of a script the phone book has no spelling for ("??, ??"). A
// question mark of its own is one it keeps: a record's name, exported and
// read back, is never taken for one.
bool stored_as_question_marks(std::string_view name) {
    // Most names have an ASCII letter, and are not converted to be told.
    auto ascii_letter = [](char c) {
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    };
    if (name.find('?') != std::string_view::npos ||
        std::any_of(name.begin(), name.end(), ascii_letter))
        return false;
    std::string bytes = stored_form(name);
    return bytes.find('?') != std::string::npos && !holds_letters(bytes);
}

// The name part of the first e-mail address: "taro.yamada" of
// "taro.yamada@example.jp".
std::string_view mailbox_name(const Contact& c) {
    if (c.emails.empty()) return {};
    std::string_view address = trim_blanks_view(c.emails.front());
    size_t at = address.find('@');
    return at == std::string_view::npos ? std::string_view() : address.substr(0, at);
}

// The Latin stand-ins a card offers for its name, in the order they are
// taken.
enum StandIn { kPhoneticName, kSortName, kNickname, kFirmName, kMailboxName, kStandIns };

// A name the phone book would keep as question marks alone takes the first
// stand-in the card offers that keeps letters: its phonetic name, its sort
// form, its nickname, its firm, the name part of its first e-mail address.
// Without one the name stays as it is stored, and the report shows it so. A
// name with letters of another script takes the phonetic name too, as the
// card's own Latin spelling of it.
void take_name_stand_in(RecordTexts& r, const Contact& c, bool& organisation_is_name) {
    std::string buffer[4];
    std::string phonetic;
    if (!c.phonetic_family.empty() || !c.phonetic_given.empty())
        set_joined_name(phonetic, one_line(c.phonetic_family, buffer[0]),
                        one_line(c.phonetic_given, buffer[1]));
    std::string_view nickname = trim_blanks_view(one_line(c.nickname, buffer[0]));
    std::string_view written = r.fields[kName];
    bool marks = stored_as_question_marks(written);
    bool other_script = !phonetic.empty() && platform::has_non_latin_letters(written);
    int chosen = kStandIns;
    if (marks || other_script) {
        std::string stand_ins[kStandIns] = {
            phonetic, std::string(one_line(c.sort_name, buffer[2])), std::string(nickname),
            organisation_is_name ? std::string() : std::string(one_line(c.organisation, buffer[3])),
            std::string(mailbox_name(c))};
        int last = marks ? kStandIns : kPhoneticName + 1;
        for (int k = 0; k < last && chosen == kStandIns; ++k) {
            if (holds_letters(stored_form(stand_ins[k]))) chosen = k;
        }
        if (chosen != kStandIns) {
            r.not_kept.push_back("written name " + quoted_lost_text(written));
            r.buffers[kName] = std::move(stand_ins[chosen]);
            r.fields[kName] = r.buffers[kName];
            organisation_is_name = organisation_is_name || chosen == kFirmName;
        }
    }
    if (!phonetic.empty() && chosen != kPhoneticName)
        r.not_kept.push_back("phonetic name " + quoted_lost_text(phonetic));
    if (!nickname.empty() && chosen != kNickname)
        r.not_kept.push_back("nickname " + quoted_lost_text(nickname));
}

}  // namespace

void set_record_texts(RecordTexts& r, const Contact& c) {
    clear_record_texts(r);
    if (!c.unreadable_charset.empty()) {
        r.refused = "its text is in " + c.unreadable_charset + ", a character set not read here";
        return;
    }
    r.uid = c.uid;
    // Parts made one line, where they have line breaks, before they are
    // joined into a field's buffer.
    std::string buffer[3];
    if (c.group) {
        r.group = true;
        r.members = c.members;
        std::string_view name = c.formatted;
        if (trim_blanks_view(name).empty()) {
            set_joined_name(buffer[1], c.family, c.given);
            name = buffer[1];
        }
        r.category_buffer.assign(one_line(name, buffer[0]));
        r.category = r.category_buffer;
        return;
    }
    r.not_kept = c.not_kept;
    bool organisation_is_name = false;
    std::string& name = r.buffers[kName];
    if (!c.family.empty() || !c.given.empty()) {
        set_joined_name(name, one_line(c.family, buffer[0]), one_line(c.given, buffer[1]));
        r.fields[kName] = name;
    } else if (!trim_blanks_view(c.formatted).empty()) {
        set_name_from_formatted(name, c);
        r.fields[kName] = name;
        organisation_is_name = one_line(c.formatted, buffer[0]) == c.organisation;
    } else if (!c.organisation.empty()) {
        r.fields[kName] = one_line(c.organisation, name);
        organisation_is_name = true;
    }
    take_name_stand_in(r, c, organisation_is_name);

    if (!c.addresses.empty()) {
        const ContactAddress& a = c.addresses.front();
        r.fields[kAddress] = one_line(a.street, r.buffers[kAddress]);
        std::string& city = r.buffers[kCityStateZip];
        set_joined_city(city, one_line(a.locality, buffer[0]), one_line(a.region, buffer[1]),
                        one_line(a.postal_code, buffer[2]));
        std::string_view country = trim_blanks_view(one_line(a.country, buffer[0]));
        if (!country.empty()) {
            // After the rest, where it fits: an envelope abroad needs it.
            size_t joined = city.size();
            if (!city.empty()) city += ", ";
            city += country;
            if (stored_length(city) > kFieldWidth) {
                city.resize(joined);
                r.not_kept.push_back("country " + quoted_lost_text(country));
            }
        }
        r.fields[kCityStateZip] = city;
        for (size_t k = 1; k < c.addresses.size(); ++k)
            r.not_kept.push_back("address " + quoted_lost_text(address_text(c.addresses[k])));
    }

    static thread_local NoteItems notes;  // their buffers kept from call to call
    notes.count = 0;
    for (size_t k = 0; k < c.emails.size(); ++k)
        notes.add_view(NoteKind::kEmail, k == 0 ? kFirstEmail : kFurtherEmail, c.emails[k]);
    if (!c.organisation.empty() && !organisation_is_name)
        notes.add_made(NoteKind::kFirm, kFirm, one_line(c.organisation, buffer[0]));
    static thread_local std::vector<size_t> order;  // kept from call to call
    put_phones_in_order(order, c.phones);
    for (size_t k = 0; k < order.size(); ++k) {
        const ContactPhone& phone = c.phones[order[k]];
        if (k < 2) {
            r.fields[kPhone1 + k] =
                dialable(one_line(phone.number, r.buffers[kPhone1 + k]), r.buffers[kPhone1 + k]);
            continue;
        }
        std::string_view number = dialable(one_line(phone.number, buffer[0]), buffer[0]);
        if (phone.label.empty()) {
            notes.add_made(NoteKind::kNumber, kFurtherNumber, number);
        } else {
            notes.add_made(NoteKind::kNumber, kFurtherNumber,
                           phone.label + ": " + std::string(number));
        }
    }
    for (const auto& note : c.notes)
        for_each_note_line(note, [&](std::string_view line) {
            notes.add_view(NoteKind::kNoteLine, kFurtherNoteLines, line);
        });
    fill_notes(r, notes);

    size_t categories = 0;
    for (const auto& category : c.categories) {
        std::string_view line = one_line(category, buffer[0]);
        // Printable ASCII, as most names are, stands for itself in code page 437.
        bool group =
            platform::is_printable_ascii(line)
                ? is_address_book_group(line)
                : is_address_book_group(platform::utf8_to_cp437_transliterated(line).bytes);
        if (group) continue;
        if (categories++ == 0) {
            r.category = one_line(category, r.category_buffer);
        } else {
            r.not_kept.push_back("category " + quoted_lost_text(line));
        }
    }
}

RecordTexts record_texts(const Contact& contact) {
    RecordTexts views;
    set_record_texts(views, contact);
    return RecordTexts(views);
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

std::string category_text(const Record& record, const CategoryTable& categories) {
    if (record.category < 1 || record.category >= kCategoryCount) return {};
    std::string_view name = categories.names[record.category];
    size_t begin = name.find_first_not_of(' ');
    return begin == std::string_view::npos ? std::string() : utf8_text(name.substr(begin));
}

// Two FNV-1a hashes of the content, with starts of their own, make the 128
// bits, each part of the content closed by a 0xFF byte; both are worked out
// in one pass.
using platform::fnv1a;

void mix(RecordHash& hash, std::string_view bytes) {
    uint64_t a = hash.halves[0], b = hash.halves[1];
    for (unsigned char c : bytes) {
        a = fnv1a(a, c);
        b = fnv1a(b, c);
    }
    hash.halves[0] = fnv1a(a, 0xFF);
    hash.halves[1] = fnv1a(b, 0xFF);
}

constexpr RecordHash kHashStart{{platform::kFnvStart, 0x84222325cbf29ce4ULL}};
static_assert(kFieldWidth == platform::kMostSpaces);

RecordHash record_hash(const Record& record, std::string_view category) {
    RecordHash hash = kHashStart;
    for (const auto& field : record.fields) {
        size_t length = field_length(field);
        uint64_t& a = hash.halves[0];
        uint64_t& b = hash.halves[1];
        for (size_t k = 0; k < length; ++k) {
            auto c = static_cast<unsigned char>(field[k]);
            a = fnv1a(a, c);
            b = fnv1a(b, c);
        }
        a = fnv1a(platform::fnv1a_spaces(a, kFieldWidth - length), 0xFF);
        b = fnv1a(platform::fnv1a_spaces(b, kFieldWidth - length), 0xFF);
    }
    mix(hash, category);
    return hash;
}

std::array<RecordHash, 2> record_hashes(const Record& a, std::string_view category_a,
                                        const Record& b, std::string_view category_b) {
    // Each hash waits on its last multiplication: four of them side by side
    // keep the multiplier busy, as far as both fields have text.
    uint64_t h[4] = {kHashStart.halves[0], kHashStart.halves[1], kHashStart.halves[0],
                     kHashStart.halves[1]};
    auto step = [](uint64_t& half, unsigned char c) { half = fnv1a(half, c); };
    for (int f = 0; f < kFieldCount; ++f) {
        const Field& from_a = a.fields[f];
        const Field& from_b = b.fields[f];
        size_t length_a = field_length(from_a), length_b = field_length(from_b);
        size_t k = 0;
        for (; k < length_a && k < length_b; ++k) {
            auto ca = static_cast<unsigned char>(from_a[k]);
            auto cb = static_cast<unsigned char>(from_b[k]);
            step(h[0], ca);
            step(h[1], ca);
            step(h[2], cb);
            step(h[3], cb);
        }
        for (size_t rest = k; rest < length_a; ++rest) {
            step(h[0], static_cast<unsigned char>(from_a[rest]));
            step(h[1], static_cast<unsigned char>(from_a[rest]));
        }
        for (size_t rest = k; rest < length_b; ++rest) {
            step(h[2], static_cast<unsigned char>(from_b[rest]));
            step(h[3], static_cast<unsigned char>(from_b[rest]));
        }
        for (int half = 0; half < 4; ++half) {
            size_t spaces = kFieldWidth - (half < 2 ? length_a : length_b);
            h[half] = platform::fnv1a_spaces(h[half], spaces);
            step(h[half], 0xFF);
        }
    }
    std::array<RecordHash, 2> hashes{RecordHash{{h[0], h[1]}}, RecordHash{{h[2], h[3]}}};
    mix(hashes[0], category_a);
    mix(hashes[1], category_b);
    return hashes;
}

UidBits uid_bits(RecordHash hash, int earlier_duplicates) {
    char digits[12];
    auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), earlier_duplicates);
    mix(hash, std::string_view(digits, static_cast<size_t>(end - digits)));
    // The version digit 8 and the variant bits mark a UUID made in a way of
    // its own.
    return {(hash.halves[0] & ~0xF000ULL) | 0x8000ULL,
            (hash.halves[1] & ~(3ULL << 62)) | (2ULL << 62)};
}

char* put_uid_text(char* at, UidBits bits) {
    constexpr std::string_view kLayout = "urn:uuid:xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    static_assert(kLayout.size() == kUidTextLength);
    char high[16], low[16];
    platform::put_hex(high, bits.high);
    platform::put_hex(low, bits.low);
    std::memcpy(at, kLayout.data(), kLayout.size());
    std::memcpy(at + 9, high, 8);
    std::memcpy(at + 18, high + 8, 4);
    std::memcpy(at + 23, high + 12, 4);
    std::memcpy(at + 28, low, 4);
    std::memcpy(at + 33, low + 4, 12);
    return at + kLayout.size();
}

void append_uid_text(std::string& out, UidBits bits) {
    char text[kUidTextLength];
    put_uid_text(text, bits);
    out.append(text, kUidTextLength);
}

namespace {

// A field's text as the splitting rules see it in UTF-8: the rules look at
// ASCII only, printable ASCII is itself in UTF-8, NUL shows as a space and
// every other byte becomes a character beyond ASCII. So a field of printable
// ASCII is its own likeness; another gets a copy, with the same length and
// places, where NUL is a space and the other bytes are 0x80.
struct FieldLikeness {
    std::string_view text;  // the field without its padding
    bool ascii = false;
    Field copy;
};

void set_likeness(FieldLikeness& likeness, const Field& field) {
    size_t length = field_length(field);
    likeness.ascii = is_printable_ascii(field);
    if (likeness.ascii) {
        likeness.text = {field.data(), length};
        return;
    }
    for (size_t k = 0; k < length; ++k) {
        auto b = static_cast<unsigned char>(field[k]);
        likeness.copy[k] = b == 0 ? ' ' : b < 0x20 || b >= 0x7F ? '\x80' : field[k];
    }
    likeness.text = {likeness.copy.data(), length};
}

}  // namespace

void set_exported_parts(ExportedParts& parts, const Record& record) {
    std::array<FieldLikeness, kFieldCount> f;
    for (int k = 0; k < kFieldCount; ++k)
        set_likeness(f[k], record.fields[k]);
    // A part found in the likeness is the same bytes of the field itself.
    auto in_field = [&](int k, std::string_view part) -> Cp437Text {
        if (part.empty()) return {};
        auto offset = static_cast<size_t>(part.data() - f[k].text.data());
        return {{record.fields[k].data() + offset, part.size()}, f[k].ascii, kFieldWidth - offset};
    };
    NameViews name = name_views(f[kName].text);
    parts.family = in_field(kName, name.family);
    parts.given = in_field(kName, name.given);
    // Trailing spaces go once in UTF-8, where a NUL byte shows as one too.
    parts.formatted_name = first_name_first(record.fields[kName]);
    size_t end = kFieldWidth;
    while (end > 0 && (parts.formatted_name[end - 1] == ' ' || parts.formatted_name[end - 1] == 0))
        --end;
    parts.formatted = {{parts.formatted_name.data(), end}, f[kName].ascii, kFieldWidth};
    parts.street = in_field(kAddress, f[kAddress].text);
    CityViews city = city_views(f[kCityStateZip].text);
    parts.locality = in_field(kCityStateZip, city.locality);
    parts.region = in_field(kCityStateZip, city.region);
    parts.postal_code = in_field(kCityStateZip, city.postal_code);
    parts.country = in_field(kCityStateZip, city.country);
    parts.phone_count = 0;
    for (int k : {kPhone1, kPhone2}) {
        if (!f[k].text.empty()) parts.phones[parts.phone_count++] = in_field(k, f[k].text);
    }
    // The leading Notes lines that are e-mail addresses are the e-mails; the
    // note runs from the first other one to the last that is not empty.
    int first_note = kNotes1;
    while (first_note <= kNotes4 && looks_like_email(f[first_note].text))
        ++first_note;
    parts.email_count = 0;
    for (int k = kNotes1; k < first_note; ++k)
        parts.emails[parts.email_count++] = in_field(k, f[k].text);
    int last_note = kNotes4;
    while (last_note >= first_note && f[last_note].text.empty())
        --last_note;
    parts.note_line_count = 0;
    for (int k = first_note; k <= last_note; ++k)
        parts.note_lines[parts.note_line_count++] = in_field(k, f[k].text);
}
