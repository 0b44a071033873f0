// Contacts added to a phone book: their texts made code page 437 and cut to
// the fields, their categories placed, a contact the phone book already
// holds not added again. The import and the sync both add this way.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/contact.h"
#include "cards/import_report.h"
#include "data/categories.h"
#include "data/records.h"

// Exit statuses of a conversion.
constexpr int kConversionExact = 0;    // everything went over as it was
constexpr int kConversionLossy = 1;    // done; some text was lost or contacts were skipped
constexpr int kConversionRefused = 2;  // nothing changed, nothing written

struct ImportCounts {
    int added = 0;
    int with_losses = 0;    // added, with text lost
    int skipped = 0;        // no name
    int not_written = 0;    // no room left in the table
    int already_there = 0;  // an equal record is in the phone book
};

// A contact as the phone book would store it: the texts made code page 437
// and cut to the fields of `record`, the category by its name (placing it
// in the category table is the import's work).
struct StoredContact {
    Record* record = nullptr;  // where the fields are made
    std::string category;      // code page 437, "" for uncategorized
    std::vector<Loss> losses;
    std::string refused;  // why the contact is not stored at all
};
// Stores the texts into a contact that held an earlier one, the fields
// into the record `contact.record` points to: the contact's buffers are used
// again.
void store_contact(const RecordTexts& texts, StoredContact& contact);
// A contact whose Name is blank (spaces only) is no contact.
bool has_name(const StoredContact& contact);

// Adds the contacts after the last record: texts made code page 437 and cut
// to the field, the category found by its name or given the first free
// category; a contact equal to a record the phone book held before is not
// added again. Every contact that lost something, was skipped or found no
// room gets a line in `report`, "<source>: contact <number>...".
ImportCounts add_contacts(RecordTable& table, CategoryTable& categories,
                          const std::vector<RecordTexts>& contacts, const std::string& source,
                          std::vector<std::string>& report);
// The same for the contacts of one source as they are read: `read` hands
// each to `take` and returns false when the source is of no kind it knows;
// nothing is then counted (the contacts given so far stay added).
using ContactTaker = std::function<void(RecordTexts&)>;
std::optional<ImportCounts> add_read_contacts(
    RecordTable& table, CategoryTable& categories, const std::string& source, ImportReport& report,
    const std::function<bool(const ContactTaker& take)>& read);

// "PH.DAT holds more records than the N the phone book has room for here".
std::string too_many_records(int highest);
// The phone book of the current directory, sized by the start-up rule.
// False, with the reason on `err`, when PH.DAT cannot be read or holds more
// records than that: the conversion is then refused, nothing `refused`.
// `highest`, when given, is the table's highest position instead: at most
// the start-up rule's, which a caller that takes memory before it loads
// the phone book works out first.
bool load_phone_book(RecordTable& table, CategoryTable& categories, std::ostream& err,
                     std::string_view refused, int highest = -1);

// The contacts of a file's content, vCards or CSV by what it starts with;
// false when it is neither.
bool read_contacts(const std::string& text, std::vector<RecordTexts>& contacts);
