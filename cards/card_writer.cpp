#include "cards/card_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>

#include "cards/card_lines.h"
#include "cards/contact.h"
#include "cards/vcard.h"
#include "cards/vcard_writer.h"
#include "core/text.h"
#include "platform/cp437.h"
#include "platform/script_transliteration.h"

namespace {

constexpr const char* kFieldNames[kFieldCount] = {
    "Name", "Address", "City/St/Zip", "Phone1", "Phone2", "Notes1", "Notes2", "Notes3", "Notes4"};

// Where the part of a text that a field shows ends: what follows is cut off.
size_t shown_end(std::string_view text) {
    std::string joined;
    auto shows = [&](size_t end) {
        std::string bytes =
            platform::utf8_to_cp437_transliterated(one_line(text.substr(0, end), joined)).bytes;
        return trim_right_view(bytes).size() <= static_cast<size_t>(kFieldWidth);
    };
    if (shows(text.size())) return text.size();
    std::vector<size_t> ends{0};  // of each character
    for (size_t at = 0; at < text.size();) {
        at += std::max<size_t>(1, platform::decode_utf8(text, at).length);
        ends.push_back(std::min(at, text.size()));
    }
    size_t low = 0, high = ends.size() - 1;  // shows(ends[low]), not shows(ends[high])
    while (high - low > 1) {
        size_t mid = (low + high) / 2;
        (shows(ends[mid]) ? low : high) = mid;
    }
    return ends[low];
}

// What the edits of one card changed and lost.
struct Edit {
    Card& card;
    const Contact& c;
    std::array<std::string, kFieldCount> record;  // code page 437, trailing spaces cut
    const ExportedParts& exported;                // the record's parts as the exports write them
    std::vector<std::string>& lost;
};

// The text of an edited field for its property: the record's. Where the
// card's own text went on beyond the field and the edit left the field's
// end as it was (a word changed within a long note line), the rest of the
// card's text follows it; else that rest is lost, and said so.
std::string edited_text(Edit& e, std::string_view own, std::string_view shown, std::string_view now,
                        int field) {
    std::string text = cp437_as_utf8(now);
    std::string_view rest = own.substr(shown_end(own));
    if (trim_blanks_view(rest).empty()) return text;
    size_t same_end = 0;
    while (same_end < now.size() && same_end < shown.size() &&
           now[now.size() - 1 - same_end] == shown[shown.size() - 1 - same_end])
        ++same_end;
    if (now.size() == static_cast<size_t>(kFieldWidth) && same_end >= 4)
        return text + std::string(rest);
    e.lost.push_back(std::string(kFieldNames[field]) + " " + quoted_lost_text(rest));
    return text;
}

// A text of the card as a field stores it, its lines joined as the import
// joins them for a field.
std::string stored_line(std::string_view utf8) {
    std::string joined;
    return stored_text(one_line(utf8, joined));
}

// The Name as the import joins it from the family and given names.
std::string written_name(std::string_view family, std::string_view given) {
    std::string buffer[2], name;
    set_joined_name(name, one_line(family, buffer[0]), one_line(given, buffer[1]));
    return name;
}

// Whether the phone book spells some letters of a text as "?": a name in a
// script it has no spelling for, which an edit of the name leaves as it is.
bool spelt_with_question_marks(std::string_view text) {
    std::string bytes = platform::utf8_to_cp437_transliterated(text).bytes;
    return std::count(bytes.begin(), bytes.end(), '?') > std::count(text.begin(), text.end(), '?');
}

// Whether the record's name is the card's firm, as a firm's card is named
// (no N, and FN the firm or none), or as the firm stands in for a name the
// phone book cannot spell: the firm is then no Notes line.
bool organisation_is_name(const Card& card) {
    const Contact& c = card.contact;
    if (c.organisation.empty()) return false;
    std::string joined;
    if (c.family.empty() && c.given.empty())
        return trim_blanks_view(c.formatted).empty() ||
               one_line(c.formatted, joined) == c.organisation;
    return stored_text(written_name(c.family, c.given)) != card.fields[kName] &&
           stored_line(c.organisation) == card.fields[kName];
}

// The value of an N that gives the name.
std::string name_value(const Card& card, NameViews name) {
    return card_escaped(card, cp437_as_utf8(name.family), true) + ";" +
           card_escaped(card, cp437_as_utf8(name.given), true) + ";;;";
}

// The card's name: N, unless a vCard 4.0 N says how the name is spoken.
std::optional<size_t> name_line(const Card& card) {
    for (size_t k = 0; k < card.lines.size(); ++k) {
        const CardLine& line = card.lines[k];
        if (!line.property || line.removed || line.name != "N") continue;
        std::vector<std::string_view> parts = header_parts(line.header);
        bool phonetic = std::any_of(parts.begin() + 1, parts.end(), [](std::string_view p) {
            return parameter_key(p) == "PHONETIC";
        });
        if (!phonetic) return k;
    }
    return std::nullopt;
}

// A name that N gives: the family and given names as components of their
// own, each kept as written while the record shows it unchanged; FN follows.
void rewrite_n(Edit& e, size_t n, NameViews to) {
    Card& card = e.card;
    const Contact& c = e.c;
    std::vector<std::string> parts = vcard_components(card.lines[n].value);
    parts.resize(std::max<size_t>(parts.size(), 5));
    NameViews was = name_views(card.fields[kName]);
    std::string family_shown = stored_line(c.family), given_shown = stored_line(c.given);
    bool aligned = family_shown.starts_with(was.family) && given_shown.starts_with(was.given) &&
                   (was.given.empty() || family_shown == was.family);
    bool family_changed = !aligned || to.family != was.family;
    bool given_changed = !aligned || to.given != was.given;
    std::string family = family_changed ? cp437_as_utf8(to.family) : c.family;
    std::string given = given_changed ? cp437_as_utf8(to.given) : c.given;
    if (family_changed) parts[0] = card_escaped(card, family, true);
    if (given_changed) {
        parts[1] = card_escaped(card, given, true);
        parts[2].clear();  // the middle names were part of the given name shown
    }
    set_value(card, n, joined_components(parts));
    std::optional<size_t> fn = first_line(card, "FN");
    if (!fn) return;
    std::string formatted = c.formatted;
    auto replace = [&](const std::string& from, const std::string& to_text) {
        size_t at = from.empty() ? std::string::npos : formatted.find(from);
        if (at == std::string::npos) return false;
        formatted.replace(at, from.size(), to_text);
        return true;
    };
    // "Dr. Jane Doe Jr." becomes "Dr. Jane Doe-Smith Jr."; where the old
    // parts cannot be found, the name is written first name first.
    bool followed = (!family_changed || replace(c.family, family)) &&
                    (!given_changed || replace(c.given, given));
    if (!followed)
        formatted = given.empty() ? family : family.empty() ? given : given + " " + family;
    if (formatted != c.formatted) set_value(card, *fn, card_escaped(card, formatted));
}

// A name in a script the phone book cannot spell, or one another property
// stood in for: the card keeps its written name, and the edit becomes the
// phonetic name, which a name in another script is read by.
void rewrite_phonetic_name(Edit& e, NameViews to) {
    Card& card = e.card;
    const Contact& c = e.c;
    NameViews was = name_views(card.fields[kName]);
    // The parts shown are the phonetic name's own, or all is written anew.
    std::string family = stored_line(c.phonetic_family);
    std::string given = stored_line(c.phonetic_given);
    bool aligned =
        family.starts_with(was.family) && given.starts_with(was.given) &&
        (was.given.empty() || family == was.family) &&
        stored_text(written_name(c.phonetic_family, c.phonetic_given)) == card.fields[kName];
    if (!aligned) was = {};
    struct Part {
        const char* name;
        std::string_view was, to;
    } parts[] = {{"X-PHONETIC-LAST-NAME", was.family, to.family},
                 {"X-PHONETIC-FIRST-NAME", was.given, to.given}};
    // The reader joins the lines of a part, so an edited part is written
    // as one line, the others removed.
    for (const Part& p : parts) {
        std::vector<size_t> lines = lines_named(card, p.name);
        if (aligned && !lines.empty() && p.was == p.to) continue;
        for (size_t k = 1; k < lines.size(); ++k)
            remove_line(card, lines[k]);
        std::string value = card_escaped(card, cp437_as_utf8(p.to));
        if (!lines.empty() && p.to.empty()) {
            remove_line(card, lines.front());
        } else if (!lines.empty()) {
            set_value(card, lines.front(), value);
        } else if (!p.to.empty()) {
            add_property(card, "N", p.name, value);
        }
    }
    if (!aligned || to.given != was.given) {
        for (size_t k : lines_named(card, "X-PHONETIC-MIDDLE-NAME"))
            remove_line(card, k);
    }
}

void rewrite_name(Edit& e) {
    const std::string& now = e.record[kName];
    Card& card = e.card;
    const Contact& c = e.c;
    if (now == card.fields[kName]) return;
    NameViews to = name_views(now);
    std::optional<size_t> n = name_line(card);
    if (!c.family.empty() || !c.given.empty()) {
        // The record's name is not the written one, or cannot spell it: the
        // phonetic name stands in for one in another script.
        // A phonetic name without a letter stands in for none.
        std::string written = written_name(c.family, c.given);
        bool letters = std::any_of(now.begin(), now.end(), [](char ch) {
            auto b = static_cast<unsigned char>(ch);
            return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b >= 0x80;
        });
        bool phonetic =
            stored_text(written) != card.fields[kName] ||
            (spelt_with_question_marks(written) && platform::has_non_latin_letters(written));
        if (phonetic && letters) return rewrite_phonetic_name(e, to);
        if (n) return rewrite_n(e, *n, to);
    }
    std::optional<size_t> fn = first_line(card, "FN"), org = first_line(card, "ORG");
    if (org && organisation_is_name(card)) {
        set_value(card, *org, card_escaped(card, cp437_as_utf8(now), true));
        if (fn) set_value(card, *fn, card_escaped(card, cp437_as_utf8(now)));
        return;
    }
    // A name that FN alone gave, or none: N is written, and FN follows it.
    std::string value = name_value(card, to);
    if (n) {
        set_value(card, *n, value);
    } else {
        add_property(card, "FN", "N", value);
    }
    std::string formatted = cp437_as_utf8(c.company ? now : e.exported.formatted.bytes);
    if (fn) {
        set_value(card, *fn, card_escaped(card, formatted));
    } else {
        add_property(card, "N", "FN", card_escaped(card, formatted));
    }
}

// The components of an ADR that the City/St/Zip field shows, by their place
// in its value.
std::vector<std::pair<size_t, std::string>> city_components(const ExportedParts& parts) {
    return {{3, cp437_as_utf8(parts.locality.bytes)},
            {4, cp437_as_utf8(parts.region.bytes)},
            {5, cp437_as_utf8(parts.postal_code.bytes)},
            {6, cp437_as_utf8(parts.country.bytes)}};
}

std::vector<std::pair<size_t, std::string>> city_components(std::string_view city) {
    Record record;
    set_field(record.fields[kCityStateZip], city);
    ExportedParts parts;
    set_exported_parts(parts, record);
    return city_components(parts);
}

using Changes = std::vector<std::pair<std::string, std::string>>;  // texts before and after

// A label (the address as printed) brought in step with the components
// changed: each old text found once in it is replaced. False when one is
// not found, or the new text is empty: the label then goes.
bool in_step(std::string& label, const Changes& changes) {
    for (const auto& [from, to] : changes) {
        size_t at = from.empty() ? std::string::npos : label.find(from);
        if (at == std::string::npos || label.find(from, at + 1) != std::string::npos) return false;
        if (to.empty() || to.find_first_of("\"\\^;:,\r\n") != std::string::npos) return false;
        label.replace(at, from.size(), to);
    }
    return true;
}

// The ADR's header with its LABEL parameter (vCard 4.0) in step, or without it.
std::string header_in_step(std::string_view header, const Changes& changes) {
    std::vector<std::string_view> parts = header_parts(header);
    std::string out(parts.front());
    for (size_t k = 1; k < parts.size(); ++k) {
        std::string part(parts[k]);
        if (parameter_key(part) == "LABEL") {
            size_t equals = part.find('=');
            std::string label = equals == std::string::npos ? "" : part.substr(equals + 1);
            if (!in_step(label, changes)) continue;
            part = "LABEL=" + label;
        }
        out += ';' + part;
    }
    return out;
}

// A card of one address and one LABEL property (versions 2.1 and 3.0):
// the label is that address's, and follows it the same way.
void label_in_step(Edit& e, const Changes& changes, bool address_removed) {
    Card& card = e.card;
    std::optional<size_t> label;
    int labels = 0;
    for (size_t k = 0; k < card.lines.size(); ++k) {
        if (card.lines[k].property && card.lines[k].name == "LABEL") {
            label = k;
            ++labels;
        }
    }
    if (labels != 1 || card.addresses.size() != 1) return;
    std::string text = vcard_unescaped(card.lines[*label].value);
    if (address_removed || !in_step(text, changes)) return remove_line(card, *label);
    set_value(card, *label, card_escaped(card, text));
}

// A text without the characters at its end that a field shows as blanks
// or not at all: spaces, a tab, a control character.
std::string without_end_blanks(std::string text) {
    std::string stored = stored_text(text);
    while (!text.empty()) {
        size_t last = text.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80)
            --last;
        // One that joins the character before it (an accent) is no blank.
        if (!stored_text(std::string_view(text).substr(last)).empty() ||
            stored_text(std::string_view(text).substr(0, last)) != stored)
            break;
        text.resize(last);
    }
    return text;
}

void rewrite_address(Edit& e) {
    Card& card = e.card;
    const std::string& street_now = e.record[kAddress];
    const std::string& city_now = e.record[kCityStateZip];
    bool street_changed = street_now != card.fields[kAddress];
    bool city_changed = city_now != card.fields[kCityStateZip];
    if (!street_changed && !city_changed) return;
    if (card.addresses.empty()) {
        if (street_now.empty() && city_now.empty()) return;
        std::vector<std::string> parts(7);
        parts[2] = card_escaped(card, cp437_as_utf8(e.exported.street.bytes), true);
        for (const auto& [at, text] : city_components(e.exported))
            parts[at] = card_escaped(card, text, true);
        add_property(card, "ADR", "ADR", joined_components(parts));
        return;
    }
    size_t k = card.addresses.front();
    std::vector<std::string> parts = vcard_components(card.lines[k].value);
    parts.resize(std::max<size_t>(parts.size(), 7));
    Changes changes;
    auto text_of = [&](size_t at) { return vcard_unescaped(parts[at]); };
    auto set_part = [&](size_t at, const std::string& text) {
        changes.emplace_back(text_of(at), text);
        parts[at] = card_escaped(card, text, true);
    };
    if (street_changed) {
        // The record shows the street, then the extended address and the PO
        // box after ", ", as far as they fit: those it shows as they were
        // stay, as do those it has no room for.
        std::string street = text_of(2), extended = text_of(1), box = text_of(0);
        std::string shown = stored_text(street);
        const std::string& was = card.fields[kAddress];
        std::string rest = was.starts_with(shown) ? was.substr(shown.size()) : was;
        // What follows the street after its ", ", or all of it without one.
        std::string tail = shown.empty() && !rest.empty() ? ", " + rest : rest;
        std::string now = street_now;
        if (!rest.empty() && now.ends_with(tail)) {
            now.resize(now.size() - tail.size());
        } else if (!rest.empty()) {
            bool box_shown =
                !box.empty() && (extended.empty() || stored_text(street + ", " + extended) != was);
            if (!extended.empty()) set_part(1, "");
            if (box_shown) set_part(0, "");
        }
        if (now != shown) set_part(2, edited_text(e, street, shown, now, kAddress));
    }
    if (city_changed) {
        auto was = city_components(card.fields[kCityStateZip]);
        auto now = city_components(e.exported);
        // The field's parts are the card's components when each shows as
        // much of its component as fits, and nothing after one cut short.
        bool aligned = true, cut = false;
        for (const auto& [at, view] : was) {
            std::string own = cp437_as_utf8(stored_text(text_of(at)));
            if (cut ? !view.empty() : !own.starts_with(view)) aligned = false;
            cut = cut || own != view;
        }
        for (size_t j = 0; j < was.size(); ++j) {
            const auto& [at, view] = was[j];
            const std::string& to = now[j].second;
            // Blanks that end a component (and what the field shows as
            // blanks: a tab, a control character), and what a full field cut
            // off of it, come into view once a part follows it.
            bool followed = std::any_of(now.begin() + static_cast<std::ptrdiff_t>(j) + 1, now.end(),
                                        [](const auto& part) { return !part.second.empty(); });
            // The blanks go (a label has no need to follow that); what was
            // cut off is written over.
            if (aligned && to == view && followed) {
                std::string trimmed = without_end_blanks(text_of(at));
                if (cp437_as_utf8(stored_text(trimmed)) != view)
                    set_part(at, to);
                else if (trimmed != text_of(at))
                    parts[at] = card_escaped(card, trimmed, true);
                continue;
            }
            if (aligned && to == view) continue;
            // A country the field does not show, when its parts cannot be
            // told, is one it had no room for.
            if (!aligned && at == 6 && to.empty()) continue;
            if (text_of(at) != to) set_part(at, to);
        }
    }
    if (changes.empty()) return;
    bool empty = std::all_of(parts.begin(), parts.end(),
                             [](const std::string& p) { return trim_blanks_view(p).empty(); });
    label_in_step(e, changes, empty);
    if (empty) return remove_line(card, k);
    set_header_and_value(card, k, header_in_step(card.lines[k].header, changes),
                         joined_components(parts));
}

// A number written into its TEL, as a "tel:" URI where the card writes it so.
void set_number(Card& card, size_t k, std::string_view number) {
    const CardLine& line = card.lines[k];
    bool uri = same_ignoring_case(trim_blanks_view(line.value).substr(0, 4), "tel:") ||
               upper(line.header).find("VALUE=URI") != std::string::npos;
    set_value(card, k, (uri ? "tel:" : "") + card_escaped(card, cp437_as_utf8(number)));
}

// The card's numbers in the order the record takes them (Phone1, Phone2,
// then the further ones in the Notes), each with its text there: found by
// the import's mapping itself, of a contact with those numbers marked.
struct PlacedNumber {
    size_t phone;        // of the contact
    std::string text;    // as the Notes show it: "Mobile: 555-0100"
    std::string prefix;  // what comes before the number there: "Mobile: "
};
std::vector<PlacedNumber> numbers_in_order(const Contact& c) {
    Contact marked;
    marked.family = "x";
    marked.phones = c.phones;
    auto mark = [](size_t k) { return "\x01" + std::to_string(k) + "\x01"; };
    for (size_t k = 0; k < marked.phones.size(); ++k)
        marked.phones[k].number = mark(k);
    RecordTexts texts;
    set_record_texts(texts, marked);
    std::vector<std::string> places(texts.fields.begin() + kPhone1, texts.fields.end());
    places.insert(places.end(), texts.not_kept.begin(), texts.not_kept.end());
    std::vector<PlacedNumber> order;
    for (const std::string& place : places) {
        // The mark is the last text of its place, after the label.
        size_t end = place.rfind('\x01');
        size_t at = end == 0 || end == std::string::npos ? end : place.rfind('\x01', end - 1);
        if (at == std::string::npos || at == end) continue;
        size_t k = 0;
        auto [stop, error] = std::from_chars(place.data() + at + 1, place.data() + end, k);
        if (error != std::errc() || stop != place.data() + end || k >= c.phones.size()) continue;
        std::string text = place;
        std::string joined;
        text.replace(at, end + 1 - at, dialable(one_line(c.phones[k].number, joined), joined));
        order.push_back({k, std::move(text), place.substr(0, at)});
    }
    return order;
}

void rewrite_phones(Edit& e, const std::vector<PlacedNumber>& order) {
    Card& card = e.card;
    for (int p : {kPhone1, kPhone2}) {
        const std::string& now = e.record[p];
        if (now == card.fields[p]) continue;
        auto slot = static_cast<size_t>(p - kPhone1);
        if (slot < order.size() && slot < 2) {
            size_t k = card.phones[order[slot].phone];
            if (now.empty()) {
                remove_line(card, k);
            } else {
                set_number(card, k, now);
            }
        } else if (!now.empty()) {
            add_property(card, "TEL", card.v21 ? "TEL;VOICE" : "TEL;TYPE=voice",
                         card_escaped(card, cp437_as_utf8(now)));
        }
    }
}

// What a Notes line of the card's record shows: one of the card's items.
enum class NoteKind { kEmail, kFirm, kNumber, kNoteLine };
struct NoteSource {
    NoteKind kind;
    size_t index;        // the e-mail, the number in order, the note line
    std::string stored;  // as the Notes field holds it
};
struct NoteLine {
    size_t note;       // the NOTE it is a line of; npos for a new NOTE
    std::string text;  // UTF-8
};

// Which item each Notes line of the card's record showed, as a place in
// `sources`: found by the import's mapping itself, of a contact with its
// e-mails, numbers and note lines marked, as items that did not fit are
// left out there and two items may read the same. The firm stays as it is,
// as its text decides whether it names the card; kept, it stands right
// after the e-mails. Blank note lines stay blank where `blank_lines_marked`
// is false, as the import leaves them out when not all items fit.
std::array<std::optional<size_t>, 4> marked_note_origins(const Contact& c,
                                                         const std::vector<PlacedNumber>& numbers,
                                                         const std::vector<NoteSource>& sources,
                                                         bool blank_lines_marked) {
    std::string joined;
    // A firm never reads as a mark: the marks end with a byte its text does
    // not end with.
    char end = one_line(c.organisation, joined).ends_with('\x01') ? '\x02' : '\x01';
    auto mark = [&](char kind, size_t k) { return end + (kind + std::to_string(k)) + end; };
    Contact marked = c;
    for (size_t k = 0; k < marked.emails.size(); ++k)
        marked.emails[k] = mark('e', k);
    for (size_t k = 0; k < marked.phones.size(); ++k)
        marked.phones[k].number = mark('p', k);
    size_t line_count = 0;
    for (std::string& note : marked.notes) {
        std::vector<std::string> lines = note_lines(note);
        for (std::string& line : lines) {
            if (blank_lines_marked || !trim_blanks_view(line).empty()) line = mark('n', line_count);
            ++line_count;
        }
        note = joined_parts(lines, "\n");
    }
    RecordTexts texts;
    set_record_texts(texts, marked);

    auto place_of = [&](NoteKind kind, size_t index) -> std::optional<size_t> {
        for (size_t k = 0; k < sources.size(); ++k)
            if (sources[k].kind == kind && sources[k].index == index) return k;
        return std::nullopt;
    };
    std::array<std::optional<size_t>, 4> origin;
    for (size_t s = 0; s < 4; ++s) {
        std::string_view place = texts.fields[kNotes1 + s];
        // The mark is the last text of its place, after a number's label.
        size_t close = place.ends_with(end) ? place.size() - 1 : std::string_view::npos;
        size_t open = close == std::string_view::npos || close == 0 ? std::string_view::npos
                                                                    : place.rfind(end, close - 1);
        if (open == std::string_view::npos || close - open < 3) {
            std::optional<size_t> firm = place_of(NoteKind::kFirm, 0);
            if (s == c.emails.size() && firm && sources[*firm].stored == stored_text(place))
                origin[s] = firm;
            continue;
        }
        char kind = place[open + 1];
        size_t k = 0;
        auto [stop, error] = std::from_chars(place.data() + open + 2, place.data() + close, k);
        if (error != std::errc() || stop != place.data() + close) continue;
        if (kind == 'e' && open == 0) origin[s] = place_of(NoteKind::kEmail, k);
        if (kind == 'n' && open == 0) origin[s] = place_of(NoteKind::kNoteLine, k);
        if (kind != 'p') continue;
        for (size_t n = 2; n < numbers.size(); ++n)
            if (numbers[n].phone == k) origin[s] = place_of(NoteKind::kNumber, n);
    }
    return origin;
}

// Where all items fit, blank note lines stand among them, each in its
// place: marked, they are found there. Where not all fit, they are left
// out, and marked they would not be.
std::array<std::optional<size_t>, 4> note_origins(const Contact& c,
                                                  const std::vector<PlacedNumber>& numbers,
                                                  const std::vector<NoteSource>& sources) {
    std::array<std::optional<size_t>, 4> all = marked_note_origins(c, numbers, sources, true);
    size_t found = static_cast<size_t>(
        std::count_if(all.begin(), all.end(), [](auto& o) { return o.has_value(); }));
    if (found == sources.size()) return all;
    return marked_note_origins(c, numbers, sources, false);
}

void rewrite_notes(Edit& e, const std::vector<PlacedNumber>& numbers) {
    Card& card = e.card;
    const Contact& c = e.c;
    std::array<std::string, 4> was, now;
    bool changed = false;
    for (int s = 0; s < 4; ++s) {
        was[s] = card.fields[kNotes1 + s];
        now[s] = e.record[kNotes1 + s];
        changed = changed || was[s] != now[s];
    }
    if (!changed) return;

    // The items in the order the import fills the Notes with them: each kind
    // after the one before, in file order within it.
    std::vector<NoteSource> sources;
    for (size_t k = 0; k < c.emails.size(); ++k)
        sources.push_back({NoteKind::kEmail, k, stored_text(c.emails[k])});
    if (!c.organisation.empty() && !organisation_is_name(card))
        sources.push_back({NoteKind::kFirm, 0, stored_line(c.organisation)});
    for (size_t k = 2; k < numbers.size(); ++k)
        sources.push_back({NoteKind::kNumber, k, stored_text(numbers[k].text)});
    std::vector<NoteLine> lines;  // every line of every NOTE
    std::vector<std::string> lines_stored;
    for (size_t n = 0; n < c.notes.size(); ++n) {
        for (auto& line : note_lines(c.notes[n])) {
            lines_stored.push_back(stored_text(line));
            sources.push_back({NoteKind::kNoteLine, lines.size(), lines_stored.back()});
            lines.push_back({n, std::move(line)});
        }
    }
    std::array<std::optional<size_t>, 4> origin = note_origins(c, numbers, sources);

    // The note lines the record showed: each keeps its place in the note.
    std::vector<size_t> places;
    std::vector<bool> claimed(lines.size());
    for (size_t s = 0; s < 4; ++s) {
        if (!origin[s] || sources[*origin[s]].kind != NoteKind::kNoteLine) continue;
        size_t line = sources[*origin[s]].index;
        places.push_back(line);
        if (was[s] == now[s]) claimed[line] = true;
    }
    std::vector<std::string> placed;  // the record's note lines, in order
    std::vector<bool> own;            // whether each is a line of the card as it was
    for (size_t s = 0; s < 4; ++s) {
        const std::string& to = now[s];
        const NoteSource* source = origin[s] ? &sources[*origin[s]] : nullptr;
        NoteKind kind = source ? source->kind : NoteKind::kNoteLine;
        bool edited = to != was[s];
        if (kind == NoteKind::kEmail) {
            if (!edited) continue;
            size_t k = card.emails[source->index];
            if (to.empty()) {
                remove_line(card, k);
            } else {
                std::string text =
                    edited_text(e, c.emails[source->index], was[s], to, kNotes1 + int(s));
                set_value(card, k, card_escaped(card, text));
            }
            continue;
        }
        if (kind == NoteKind::kFirm) {
            if (!edited) continue;
            std::optional<size_t> org = first_line(card, "ORG");
            if (to.empty()) {
                remove_line(card, *org);
            } else {
                std::string joined;
                std::string text =
                    edited_text(e, one_line(c.organisation, joined), was[s], to, kNotes1 + int(s));
                set_value(card, *org, card_escaped(card, text, true));
                // A card without N whose FN is its firm is the firm's own
                // card: an N keeps the name FN gave.
                std::string formatted;
                bool firm_named = c.family.empty() && c.given.empty() &&
                                  one_line(c.formatted, formatted) == text && !name_line(card);
                if (firm_named)
                    add_property(card, "FN", "N", name_value(card, name_views(e.record[kName])));
            }
            continue;
        }
        if (kind == NoteKind::kNumber) {
            if (!edited) continue;
            const PlacedNumber& number = numbers[source->index];
            size_t k = card.phones[number.phone];
            // "Mobile: 555-0100": the number follows its label, unless the
            // label was edited too.
            std::string prefix = stored_text(number.prefix + "#");
            // A label that fills the field leaves no number to edit there.
            if (!prefix.ends_with('#') && !to.empty()) continue;
            if (!prefix.empty()) prefix.pop_back();
            std::string_view text = to;
            if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
            if (to.empty()) {
                remove_line(card, k);
            } else {
                set_number(card, k, text);
            }
            continue;
        }
        if (!source && was[s].empty() && looks_like_email(to)) {
            add_property(card, "EMAIL", card.v21 ? "EMAIL;INTERNET" : "EMAIL",
                         card_escaped(card, cp437_as_utf8(to)));
            continue;
        }
        if (!edited) {
            // A line the card's items do not explain is left to the card.
            if (!source) continue;
            placed.push_back(lines[source->index].text);
            own.push_back(true);
            continue;
        }
        // A line moved keeps the card's text of it.
        std::optional<size_t> moved;
        for (size_t line : places) {
            if (to.empty() || claimed[line] || lines_stored[line] != to) continue;
            moved = line;
            claimed[line] = true;
            break;
        }
        if (moved) {
            placed.push_back(lines[*moved].text);
            own.push_back(true);
        } else if (source) {
            placed.push_back(
                edited_text(e, lines[source->index].text, was[s], to, kNotes1 + int(s)));
            own.push_back(false);
        } else {
            placed.push_back(cp437_as_utf8(to));
            own.push_back(false);
        }
    }
    // Empty lines after the last the record shows are no lines of the note.
    while (!placed.empty() && placed.back().empty() && !own.back()) {
        placed.pop_back();
        own.pop_back();
    }

    // The record's lines take the places of the lines it showed, in order:
    // more follow the last of them, fewer leave the last places empty. The
    // lines it had no room for stay where they are.
    std::vector<NoteLine> result;
    size_t n = 0;
    if (places.empty()) {
        size_t note = card.notes.empty() ? std::string::npos : 0;
        for (const auto& text : placed)
            result.push_back({note, text});
        n = placed.size();
    }
    for (size_t line = 0; line < lines.size(); ++line) {
        auto place = std::find(places.begin(), places.end(), line);
        if (place == places.end()) {
            result.push_back(lines[line]);
            continue;
        }
        auto j = static_cast<size_t>(place - places.begin());
        size_t last = j + 1 == places.size() ? placed.size() : j + 1;
        for (; n < last && n < placed.size(); ++n)
            result.push_back({lines[line].note, placed[n]});
    }

    std::string separator = card.v21 ? "\r\n" : "\n";
    for (size_t note = 0; note < card.notes.size(); ++note) {
        std::vector<std::string> before, after;
        for (const auto& line : lines)
            if (line.note == note) before.push_back(line.text);
        for (const auto& line : result)
            if (line.note == note) after.push_back(line.text);
        while (!after.empty() && trim_blanks_view(after.back()).empty())
            after.pop_back();
        if (after == before) continue;
        if (after.empty()) {
            remove_line(card, card.notes[note]);
        } else {
            set_value(card, card.notes[note], card_escaped(card, joined_parts(after, separator)));
        }
    }
    std::vector<std::string> added;
    for (const auto& line : result)
        if (line.note == std::string::npos) added.push_back(line.text);
    if (!added.empty())
        add_property(card, "NOTE", "NOTE", card_escaped(card, joined_parts(added, separator)));
}

void rewrite_category(Edit& e, const std::string& now) {
    Card& card = e.card;
    if (upper(now) == upper(card.category)) return;
    // The record holds the first category, cut to its width, found whatever its case.
    auto as_held = [](const std::string& name) {
        std::string text = stored_text(name);
        return upper(trim_right(text.substr(0, std::min<size_t>(text.size(), kCategoryNameWidth))));
    };
    std::vector<std::string> names = e.c.categories;
    auto own = std::find_if(names.begin(), names.end(), [](const std::string& n) {
        return !is_address_book_group(stored_text(n));
    });
    if (own != names.end()) names.erase(own);
    if (!now.empty()) {
        std::erase_if(names, [&](const std::string& n) { return as_held(n) == upper(now); });
        names.insert(names.begin(), cp437_as_utf8(now));
    }
    std::string value;
    for (const auto& name : names) {
        if (!value.empty()) value += ',';
        value += card_escaped(card, name);
    }
    std::optional<size_t> first = first_line(card, "CATEGORIES");
    for (size_t k = 0; k < card.lines.size(); ++k) {
        const CardLine& line = card.lines[k];
        if (line.property && line.name == "CATEGORIES" && k != first) remove_line(card, k);
    }
    if (names.empty()) {
        if (first) remove_line(card, *first);
    } else if (first) {
        set_value(card, *first, value);
    } else {
        add_property(card, "CATEGORIES", "CATEGORIES", value);
    }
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

RewrittenCard rewritten_card(std::string_view text, const Record& synced,
                             std::string_view synced_category, const Record& record,
                             const CategoryTable& categories) {
    RewrittenCard out;
    Card card = read_card(text);
    // A field as it was synced is no edit, though the card may read
    // otherwise now (a newer mapping): it stays as the card has it.
    std::array<std::string, kFieldCount> now = record_fields(record), last = record_fields(synced);
    for (int f = 0; f < kFieldCount; ++f) {
        if (now[f] == last[f]) now[f] = card.fields[f];
    }
    std::string category = category_name(record, categories);
    if (category == synced_category) category = card.category;
    ExportedParts exported;
    set_exported_parts(exported, record);
    Edit e{card, card.contact, now, exported, out.lost};
    std::vector<PlacedNumber> numbers = numbers_in_order(card.contact);
    rewrite_name(e);
    rewrite_address(e);
    rewrite_phones(e, numbers);
    rewrite_notes(e, numbers);
    rewrite_category(e, category);
    // A property rewritten from what the reader kept of it loses the rest.
    for (const CardLine& line : card.lines) {
        if (line.cut && line.rewritten)
            out.lost.push_back(line.name + " beyond its first " + std::to_string(kLongestValue) +
                               " bytes");
    }
    out.bytes = card_bytes(card);
    return out;
}
