/*
 * Changes a vCard by editing its lines instead of writing it anew. The text is split into lines
 * that keep their raw bytes beside an unfolded header, name and value. The old and new record are
 * compared, and only the properties behind a field group that differs are rewritten. To find the
 * line a field came from, the vCard reader decodes it and the result is brought to the form a
 * record stores. Joining the raw bytes at the end carries the untouched lines through.
 */
#include "export/card_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "core/text.h"
#include "export/contact.h"
#include "export/vcard.h"
#include "platform/cp437.h"

namespace {

// One content line of a card: its bytes as written (folded lines and line
// end included) and, unfolded, the part before the value's colon.
struct CardLine {
    std::string raw;
    std::string header;  // "item1.TEL;TYPE=cell"
    std::string name;    // "TEL", upper case, without the group
    std::string value;   // unfolded, as written
};

struct Card {
    std::vector<CardLine> lines;
    std::string version;  // the VERSION line as written
};

// Files the line gathered so far and empties both buffers for the next one; with nothing gathered
// it does nothing. A line without a colon gets an empty header and name, so no search for a
// property finds it, but its bytes are still written back.
void finish_line(Card& card, CardLine& line, std::string& unfolded) {
    if (line.raw.empty()) return;
    size_t colon = value_colon(unfolded);
    line.header = unfolded.substr(0, colon == std::string::npos ? 0 : colon);
    if (colon != std::string::npos) line.value = unfolded.substr(colon + 1);
    std::string_view name = line.header;
    // The parameters are cut off before the group's dot is looked for, so a dot inside a parameter
    // is not mistaken for it: "item1.TEL;TYPE=cell" gives "item1.TEL", then "TEL".
    name = name.substr(0, name.find(';'));
    if (size_t dot = name.find('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
    line.name = upper(name);
    if (line.name == "VERSION") card.version = line.raw;
    card.lines.push_back(std::move(line));
    line = CardLine{};
    unfolded.clear();
}

Card parse_card(std::string_view text) {
    Card card;
    CardLine line;
    std::string unfolded;
    while (!text.empty()) {
        // Lines end as the reader ends them: CR LF, a lone CR or a lone LF.
        size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            end = text.size();
        } else {
            end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        }
        std::string_view physical = text.substr(0, end);
        text.remove_prefix(end);
        std::string_view content = physical;
        while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
            content.remove_suffix(1);
        bool continues = !content.empty() && (content[0] == ' ' || content[0] == '\t');
        // A line is known to be complete only when the next one does not start with a blank or
        // tab, so the last line needs the call after the loop.
        if (!continues) finish_line(card, line, unfolded);
        line.raw.append(physical);
        unfolded.append(continues ? content.substr(1) : content);
    }
    finish_line(card, line, unfolded);
    return card;
}

// A card's last line may lack its line end; new lines go after it.
std::string joined(const Card& card) {
    std::string out;
    for (const auto& line : card.lines) {
        out += line.raw;
        if (!out.ends_with('\n')) out += "\r\n";
    }
    return out;
}

// What the program reads from the card's lines with that name alone.
Contact decoded(const Card& card, std::string_view name) {
    std::string text = "BEGIN:VCARD\r\n" + card.version;
    for (const auto& line : card.lines) {
        if (line.name == name) text += line.raw;
    }
    if (!text.ends_with('\n')) text += "\r\n";
    text += "END:VCARD\r\n";
    // Bytes such as a NUL can end the card early: then the lines say nothing.
    std::vector<Contact> contacts = read_vcards(text);
    return contacts.empty() ? Contact{} : std::move(contacts.front());
}

// Decoding one line by itself ties the value found to the line it stands on; decoding all lines of
// a name together would lose which is which.
Contact decoded_line(const Card& card, const CardLine& line) {
    Card one{{line}, card.version};
    return decoded(one, line.name);
}

// A text as a record field holds it.
std::string stored(std::string_view utf8) {
    // Text from the card can be compared with a record's field only in this form: one line, code
    // page 437, no trailing blanks, no wider than a field.
    std::string bytes = trim_right(platform::utf8_to_cp437_transliterated(one_line(utf8)).bytes);
    if (bytes.size() > kFieldWidth) bytes.resize(kFieldWidth);
    return bytes;
}

std::string utf8(std::string_view cp437) {
    return platform::cp437_to_utf8(std::string(cp437));
}

// The header without the parameters of an encoding: a new value is plain UTF-8.
std::string plain_header(std::string_view header) {
    std::string out;
    bool first = true;
    size_t start = 0;
    // Runs one step past the end so that the last part is handled like those before a semicolon:
    // "TEL;CHARSET=ISO-8859-1;TYPE=cell" gives "TEL;TYPE=cell".
    for (size_t i = 0; i <= header.size(); ++i) {
        if (i < header.size() && header[i] != ';') continue;
        std::string_view part = header.substr(start, i - start);
        start = i + 1;
        std::string key = upper(part.substr(0, part.find('=')));
        bool encoding = key == "ENCODING" || key == "CHARSET" || key == "QUOTED-PRINTABLE" ||
                        key == "BASE64" || key == "8BIT";
        if (!first && encoding) continue;
        if (!first) out += ';';
        out.append(part);
        first = false;
    }
    return out;
}

// The value must come in escaped, as it goes into the line unchanged. The header is moved from
// only after the raw bytes have been made with it.
CardLine content_line(std::string header, std::string_view value) {
    CardLine line;
    append_content_line(line.raw, header + ":" + std::string(value));
    line.header = std::move(header);
    line.value = std::string(value);
    std::string_view name = line.header;
    name = name.substr(0, name.find(';'));
    if (size_t dot = name.find('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
    line.name = upper(name);
    return line;
}

// The components of a structured value as written, escapes and all.
std::vector<std::string> raw_components(std::string_view value) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == ';') {
            parts.emplace_back();
            continue;
        }
        parts.back() += value[i];
        // A backslash takes the next character along, so an escaped semicolon does not split:
        // "Smith\;Co;Ann" gives "Smith\;Co" and "Ann".
        if (value[i] == '\\' && i + 1 < value.size()) parts.back() += value[++i];
    }
    return parts;
}

// Replaces the line where it stands, which keeps its place in the card, its group and parameters
// such as TYPE.
void set_value(CardLine& line, std::string_view value) {
    line = content_line(plain_header(line.header), value);
}

// New properties must stand before the END line to belong to the card; without an END line they go
// after the last line.
size_t end_position(const Card& card) {
    for (size_t k = card.lines.size(); k-- > 0;) {
        if (card.lines[k].name == "END") return k;
    }
    return card.lines.size();
}

void insert_line(Card& card, CardLine line) {
    card.lines.insert(card.lines.begin() + static_cast<long>(end_position(card)), std::move(line));
}

// The pointer leads into the card's vector, and adding or removing lines can invalidate it: use it
// or turn it into an index before that.
CardLine* first_line(Card& card, std::string_view name) {
    for (auto& line : card.lines) {
        if (line.name == name) return &line;
    }
    return nullptr;
}

void remove_lines(Card& card, std::string_view name) {
    std::erase_if(card.lines, [&](const CardLine& line) { return line.name == name; });
}

void set_or_add(Card& card, std::string_view name, std::string_view value) {
    if (CardLine* line = first_line(card, name)) return set_value(*line, value);
    insert_line(card, content_line(std::string(name), value));
}

std::string structured(std::initializer_list<std::string_view> components) {
    std::string out;
    bool first = true;
    for (auto c : components) {
        if (!first) out += ';';
        out += vcard_escaped(c);
        first = false;
    }
    return out;
}

void rewrite_name(Card& card, const ExportedContact& after) {
    Contact whole = decoded(card, "N");
    Contact org = decoded(card, "ORG");
    Contact formatted = decoded(card, "FN");
    // A firm's card named by its ORG alone stays so: its ORG is the name.
    bool organisation_is_name =
        whole.family.empty() && whole.given.empty() && !org.organisation.empty() &&
        (formatted.formatted.empty() || one_line(formatted.formatted) == org.organisation);
    std::string name = join_name(after.name.family, after.name.given);
    if (organisation_is_name) {
        set_or_add(card, "ORG", vcard_escaped(name));
        set_or_add(card, "FN", vcard_escaped(name));
        return;
    }
    // The name's prefix and suffix ("Dr.", "Jr.") are no part of the record:
    // they stay as written.
    std::string prefix, suffix;
    // Raw components are reused only from a header without encoding parameters: quoted-printable
    // text would be misread in the plain line written below.
    if (CardLine* n = first_line(card, "N"); n && plain_header(n->header) == n->header) {
        std::vector<std::string> parts = raw_components(n->value);
        if (parts.size() > 3) prefix = parts[3];
        if (parts.size() > 4) suffix = parts[4];
    }
    // Prefix and suffix are appended outside structured() because they still carry their escapes.
    // With the new names Jones and John, "N:Smith;John;Q.;Dr.;Jr." becomes
    // "N:Jones;John;;Dr.;Jr.".
    set_or_add(card, "N",
               structured({after.name.family, after.name.given, ""}) + ";" + prefix + ";" + suffix);
    set_or_add(card, "FN", vcard_escaped(after.formatted));
}

void rewrite_address(Card& card, const ExportedContact& after) {
    CardLine* line = first_line(card, "ADR");
    std::string country;
    if (line) {
        Contact c = decoded_line(card, *line);
        if (!c.addresses.empty()) country = c.addresses.front().country;
    }
    bool empty = after.street.empty() && after.city.locality.empty() && after.city.region.empty() &&
                 after.city.postal_code.empty();
    // The country is carried over from the card, so an address emptied in the record can still
    // leave ";;;;;;USA"; the line is removed only when there is no country either.
    if (empty && country.empty()) {
        if (line) card.lines.erase(card.lines.begin() + (line - card.lines.data()));
        return;
    }
    std::string value = structured({"", "", after.street, after.city.locality, after.city.region,
                                    after.city.postal_code, country});
    if (line) return set_value(*line, value);
    insert_line(card, content_line("ADR", value));
}

// Looks for the TEL line whose number, in stored form, is the old one. That line is erased when
// the new number is empty, and otherwise keeps its place and its TYPE. Without a match, a new
// number gets a line of its own.
void rewrite_phone(Card& card, const std::string& before, const std::string& after) {
    for (auto& line : card.lines) {
        if (line.name != "TEL") continue;
        Contact c = decoded_line(card, line);
        if (c.phones.empty() || stored(c.phones.front().number) != before) continue;
        if (after.empty()) {
            // The loop must not go on after this: erasing shifts the lines it walks over.
            card.lines.erase(card.lines.begin() + (&line - card.lines.data()));
            return;
        }
        bool uri = upper(line.header).find("VALUE=URI") != std::string::npos;
        set_value(line, (uri ? "tel:" : "") + vcard_escaped(utf8(after)));
        return;
    }
    if (!after.empty())
        insert_line(card, content_line("TEL;TYPE=voice", vcard_escaped(utf8(after))));
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The Notes are made of e-mails, the firm (when it is not the name), the
// numbers beyond the second and the note's lines, in this order, cut at four.
// E-mails and the note are rewritten; what did not fit into the Notes stays.
void rewrite_notes(Card& card, const std::array<std::string, 4>& before,
                   const ExportedContact& after) {
    std::vector<std::string> notes_before(before.begin(), before.end());
    std::vector<std::string> emails_after;
    for (const auto& e : after.emails)
        emails_after.push_back(stored(e));

    std::vector<std::string> email_lines, note_lines;
    for (const auto& line : card.lines) {
        if (line.name == "EMAIL") {
            Contact c = decoded_line(card, line);
            // One entry for each EMAIL line, empty when the reader finds no address, so that the
            // later loop can pair entries with lines by counting.
            email_lines.push_back(c.emails.empty() ? "" : stored(c.emails.front()));
        }
    }
    std::vector<std::string> note_texts;  // UTF-8, every line of every NOTE
    for (const auto& note : decoded(card, "NOTE").notes) {
        for (const auto& line : text_lines(note)) {
            note_texts.push_back(line);
            note_lines.push_back(stored(line));
        }
    }
    // Lines of the Notes that come from the firm or a further number.
    std::vector<std::string> other_lines;
    for (const auto& line : notes_before) {
        if (!line.empty() && !holds(email_lines, line) && !holds(note_lines, line))
            other_lines.push_back(line);
    }

    // E-mails: the ones the record no longer holds go; the new ones come.
    std::vector<std::string> kept;
    for (size_t k = 0, e = 0; k < card.lines.size(); ++k) {
        if (card.lines[k].name != "EMAIL") continue;
        const std::string& line = email_lines[e++];
        // Only an address that stood in the Notes can have been deleted there; one that the
        // four-line limit cut off stays in the card.
        if (holds(notes_before, line) && !holds(emails_after, line)) {
            // Stepping back makes the next round look at the line that moved into this place. At
            // index 0 the unsigned value wraps, and the loop's increment brings it back to 0.
            card.lines.erase(card.lines.begin() + static_cast<long>(k--));
        } else {
            kept.push_back(line);
        }
    }
    for (const auto& e : after.emails) {
        if (holds(kept, stored(e))) continue;
        insert_line(card, content_line("EMAIL", vcard_escaped(e)));
    }

    // The firm's line taken out of the Notes takes the firm out of the card.
    if (CardLine* org = first_line(card, "ORG")) {
        std::string line = stored(decoded_line(card, *org).organisation);
        std::vector<std::string> after_lines = text_lines(after.note);
        bool still = std::any_of(after_lines.begin(), after_lines.end(),
                                 [&](const std::string& l) { return stored(l) == line; });
        // A firm that had no room in the Notes is not among the other lines; its absence now says
        // nothing, and ORG stays.
        if (holds(other_lines, line) && !still)
            card.lines.erase(card.lines.begin() + (org - card.lines.data()));
    }

    // The note: the record's note lines, then the lines that did not fit.
    std::string note;
    auto add_line = [&](const std::string& line) {
        if (!note.empty()) note += '\n';
        note += line;
    };
    // Each match is struck off this copy once. With "Acme" as the firm's line and "Acme", "Call
    // Monday", "Acme" as the record's lines, the first "Acme" is skipped and the other two lines
    // form the note.
    std::vector<std::string> unused_others = other_lines;
    for (const auto& line : text_lines(after.note)) {
        auto other = std::find(unused_others.begin(), unused_others.end(), stored(line));
        if (other != unused_others.end()) {
            unused_others.erase(other);
            continue;
        }
        add_line(line);
    }
    // Counts the note lines the Notes had room for. With two e-mails and a note of five different
    // lines, the Notes hold two of the five, so the third to fifth are added again from the card
    // in full length.
    size_t notes_held = static_cast<size_t>(
        std::count_if(notes_before.begin(), notes_before.end(),
                      [&](const std::string& l) { return !l.empty() && holds(note_lines, l); }));
    for (size_t k = notes_held; k < note_texts.size(); ++k)
        add_line(note_texts[k]);
    while (note.ends_with('\n'))
        note.pop_back();
    CardLine* first_note = first_line(card, "NOTE");
    // Turned into an index before the NOTE lines are removed, since the pointer does not survive
    // that. All removed lines stand at or after this index, so it still marks the same place; the
    // minimum below keeps the new line in front of END.
    size_t at =
        first_note ? static_cast<size_t>(first_note - card.lines.data()) : end_position(card);
    remove_lines(card, "NOTE");
    if (!note.empty())
        card.lines.insert(card.lines.begin() + static_cast<long>(std::min(at, end_position(card))),
                          content_line("NOTE", vcard_escaped(note)));
}

// Takes the old category out of the card's list and puts the new one first, leaving the others.
// "Friends,Work" changed from "FRIENDS" to "Family" gives "Family,Work"; without a new category it
// gives "Work".
void rewrite_categories(Card& card, const std::string& before, const std::string& after) {
    std::vector<std::string> names = decoded(card, "CATEGORIES").categories;
    // The record holds the first category, cut to its width, found whatever its case.
    auto as_held = [](const std::string& name) {
        return upper(
            stored(name).substr(0, std::min<size_t>(stored(name).size(), kCategoryNameWidth)));
    };
    auto old = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
        return !before.empty() && as_held(n) == as_held(before);
    });
    if (old != names.end()) names.erase(old);
    if (!after.empty()) {
        std::erase_if(names, [&](const std::string& n) { return as_held(n) == as_held(after); });
        names.insert(names.begin(), after);
    }
    CardLine* first = first_line(card, "CATEGORIES");
    size_t at = first ? static_cast<size_t>(first - card.lines.data()) : end_position(card);
    remove_lines(card, "CATEGORIES");
    if (names.empty()) return;
    std::string value;
    for (const auto& n : names) {
        if (!value.empty()) value += ',';
        value += vcard_escaped(n);
    }
    card.lines.insert(card.lines.begin() + static_cast<long>(std::min(at, end_position(card))),
                      content_line("CATEGORIES", value));
}

// Trailing blanks are cut so that padding alone is no difference and the fields can be matched
// with what stored() returns.
std::array<std::string, kFieldCount> stored_fields(const Record& record) {
    std::array<std::string, kFieldCount> f;
    for (int k = 0; k < kFieldCount; ++k)
        f[k] = trim_right(field_text(record.fields[k]));
    return f;
}

std::string category_name(const Record& record, const CategoryTable& categories) {
    if (record.category < 1 || record.category >= kCategoryCount) return {};
    return trim(categories.names[record.category]);
}

}  // namespace

std::string random_uuid() {
    // The machine's random source seeds a generator once: asking it for
    // every byte of tens of thousands of UUIDs takes seconds.
    static std::mt19937_64 random = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    unsigned char b[16];
    for (int half = 0; half < 2; ++half) {
        uint64_t bits = random();
        for (int k = 0; k < 8; ++k)
            b[half * 8 + k] = static_cast<unsigned char>(bits >> (8 * k));
    }
    // These bits mark the UUID as random: the high half of byte 6 becomes 4 and the top two bits
    // of byte 8 become binary 10, so A7 turns into 47 and E3 into A3.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::string new_card(const Record& record, const CategoryTable& categories,
                     const std::string& uid) {
    std::string out;
    append_vcard(out, record, category_text(record, categories), uid);
    return out;
}

std::string rewritten_card(std::string_view text, const Record& before,
                           const std::string& before_category, const Record& after,
                           const CategoryTable& categories) {
    Card card = parse_card(text);
    std::array<std::string, kFieldCount> b = stored_fields(before), a = stored_fields(after);
    ExportedContact contact = exported_contact(after, categories, 0);
    if (a[kName] != b[kName]) rewrite_name(card, contact);
    if (a[kAddress] != b[kAddress] || a[kCityStateZip] != b[kCityStateZip])
        rewrite_address(card, contact);
    for (int p : {kPhone1, kPhone2}) {
        if (a[p] != b[p]) rewrite_phone(card, b[p], a[p]);
    }
    // Relies on the Notes being the last fields of a record. A change in one passes all four on,
    // as each line's source is worked out from the whole group.
    if (!std::equal(a.begin() + kNotes1, a.end(), b.begin() + kNotes1))
        rewrite_notes(card, {b[kNotes1], b[kNotes1 + 1], b[kNotes1 + 2], b[kNotes4]}, contact);
    const std::string& category_before = before_category;
    std::string category_after = category_name(after, categories);
    // Names are compared, not numbers: a category renamed in the table counts as a change even
    // when the record keeps its number.
    if (category_before != category_after)
        rewrite_categories(card, utf8(category_before), utf8(category_after));
    return joined(card);
}
