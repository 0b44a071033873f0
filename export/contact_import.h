// Moving a phone book in and out from the command line: contacts from vCard
// and CSV files added to PH.DAT in the current directory, and PH.DAT
// written as vCards or CSV. Nothing here touches the screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/categories.h"
#include "data/records.h"
#include "export/contact.h"
#include "export/import_report.h"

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
// into the record `contact.record` points to: the contact's room is used
// again.
void store_contact(const RecordViews& texts, StoredContact& contact);
// A contact whose Name is blank (spaces only) is no contact.
bool has_name(const StoredContact& contact);

// The records of a phone book by content, to tell a contact the phone book
// already holds: their positions in an open-addressed table by a hash of
// the fields, each record found compared in full, its category too.
struct RecordIndex {
    const RecordTable* table = nullptr;
    std::array<std::string, kCategoryCount> category_keys;  // each name as records compare by it
    std::vector<uint64_t> hashes;                           // by slot
    std::vector<int> positions;                             // by slot, -1 for a free one
    std::vector<bool> matched;                              // by position
};
RecordIndex index_records(const RecordTable& table, const CategoryTable& categories);
// Whether the index holds a record equal to one stored with the category
// of that name (every field, and a category of the same name) that no
// earlier contact matched; that record then counts as matched.
bool take_equal_record(RecordIndex& index, const Record& record, std::string_view category);

// Adds the contacts after the last record: texts made code page 437 and cut
// to the field, the category found by its name or given the first free
// category; a contact equal to a record the phone book held before is not
// added again. Every contact that lost something, was skipped or found no
// room gets a line in `report`, "<source>: contact <number>...".
ImportCounts add_contacts(RecordTable& table, CategoryTable& categories,
                          const std::vector<RecordTexts>& contacts, const std::string& source,
                          std::vector<std::string>& report);

// The phone book of the current directory, sized by the start-up rule.
// False, with the reason on `err`, when PH.DAT cannot be read or holds more
// records than that: the conversion is then refused, nothing `refused`.
bool load_phone_book(RecordTable& table, CategoryTable& categories, std::ostream& err,
                     std::string_view refused);

// The contacts of a file's content, vCards or CSV by what it starts with;
// false when it is neither.
bool read_contacts(const std::string& text, std::vector<RecordTexts>& contacts);

enum class ExportFormat { kVcard, kCsv, kLdif };
// The phone book as a vCard or CSV file, handed to `write` a piece at a time
// as it is made; records without a name are left out and named in `report`.
using ExportWriter = std::function<void(std::string_view)>;
void write_exported(const RecordTable& table, const CategoryTable& categories, ExportFormat format,
                    const ExportWriter& write, std::vector<std::string>& report);
// The same text whole.
std::string exported_text(const RecordTable& table, const CategoryTable& categories,
                          ExportFormat format, std::vector<std::string>& report);

// The commands: "-" reads standard input or writes standard output; the
// report goes to `err`. The import reads each file a piece at a time and
// tells each contact's losses for the first 20 contacts, then a count of
// each kind of loss; `verbose` tells every contact. They return one of the
// exit statuses above.
int import_contact_files(const std::vector<std::string>& files, std::istream& in, std::ostream& err,
                         bool verbose = false);
int export_phone_book(ExportFormat format, const std::string& file, std::ostream& out,
                      std::ostream& err);
