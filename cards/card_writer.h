// The cards the sync writes into a folder of cards: new ones for records, and
// a record's changes written into the card it came from, which keeps every
// property the record does not hold (photo, birthday, further addresses...).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/categories.h"
#include "data/records.h"

// "1b4e28ba-2fa1-41d2-883f-0016d3cca427": a random UUID (version 4).
inline constexpr size_t kUuidLength = 36;
std::string random_uuid();

// A vCard 4.0 of the record with the UID given.
std::string new_card(const Record& record, const CategoryTable& categories, const std::string& uid);

// A card with a record's edits written into it. One rule holds for every
// field, every component of the address and every Notes line: a text of the
// record equal to the card's own text as the phone book stores it
// (transliterated, cut to the field) is unchanged, and the card keeps its
// bytes; only what differs is written from the record, and only that part
// of its property (an ADR component, a NOTE line, one EMAIL in its place).
// What derives from a rewritten property follows it (FN from N, the LABEL
// of an ADR) or goes. A rewritten property is written as the card's version
// writes it: quoted-printable in 2.1, RFC 6350's escapes and folding in 3.0
// and 4.0. Every other line stays byte for byte, in its order.
//
// The Notes lines are matched to the card's e-mails, firm, further numbers
// and note lines by content, in the order the import fills them. A note
// line of the record is the card's own line when it equals that line's
// stored form, wherever it now stands (a line moved keeps its script), and
// takes the place of the card's line at its position: what matches no line
// is written from the record there, a line left over beyond the record's is
// deleted, and the note's lines the record had no room for stay as they are.
// The Address is the street, then the extended address and the PO box
// after ", "; the City/St/Zip the city, state, postal code (and country):
// each is matched by its position in the field.
//
// `synced` is the record as last synced, with the name of its category: a
// field it has as `record` has it was not edited, and stays as the card
// has it.
struct RewrittenCard {
    std::string bytes;
    // What the edits took the place of beyond what the record showed (the
    // end of a text longer than its field): gone on both sides.
    std::vector<std::string> lost;
};
RewrittenCard rewritten_card(std::string_view card, const Record& synced,
                             std::string_view synced_category, const Record& record,
                             const CategoryTable& categories);
