// The records of a phone book by content, to tell a contact the phone book
// already holds: their positions in a flat index by a hash of the fields,
// each record found compared in full, its category too.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "data/categories.h"
#include "data/records.h"
#include "platform/bytes.h"

// A field of spaces only.
bool blank(const Field& field);
// A record without category whose fields are all blank: the one an emptied
// phone book keeps.
bool empty_record(const Record& r);
// Whether a category name is no category's: blank, or uncategorized's own.
bool names_no_category(std::string_view name);

struct RecordIndex {
    const RecordTable* table = nullptr;
    std::array<std::string, kCategoryCount> category_keys;  // each name as records compare by it
    platform::FlatIndex positions;                          // by the hash of the fields
    std::vector<bool> matched;                              // by position
};
RecordIndex index_records(const RecordTable& table, const CategoryTable& categories);

// The unmatched records with the fields of `record`: the first whose
// category has the name `category` too, and the first of any category.
struct EqualRecords {
    int whole = -1, fields = -1;
};
EqualRecords equal_records(const RecordIndex& index, const Record& record,
                           std::string_view category);
// Whether the index holds a record equal to one stored with the category
// of that name (every field, and a category of the same name) that no
// earlier contact matched; that record then counts as matched.
bool take_equal_record(RecordIndex& index, const Record& record, std::string_view category);
