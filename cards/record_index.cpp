#include "cards/record_index.h"

#include <algorithm>

#include "core/text.h"
#include "platform/bytes.h"

namespace {

// The category name of a record as a contact's compares with it.
std::string category_identity(std::string_view name) {
    return names_no_category(name) ? std::string() : upper(trim(name));
}

// The hash of the fields. Records alike in their fields share it whatever
// their category, so that a contact whose category a later group card may
// still give finds them.
uint64_t fields_hash(const Record& record) {
    uint64_t h = platform::kFnvStart;
    for (const auto& f : record.fields) {
        size_t length = field_length(f);
        h = platform::fnv1a_spaces(platform::fnv1a({f.data(), length}, h), f.size() - length);
    }
    return h;
}

int category_of(const Record& r) {
    return r.category >= 0 && r.category < kCategoryCount ? r.category : 0;
}

}  // namespace

bool blank(const Field& field) {
    return std::all_of(field.begin(), field.end(), [](char c) { return c == ' '; });
}

bool empty_record(const Record& r) {
    return r.category == 0 &&
           std::all_of(r.fields.begin(), r.fields.end(), [](const Field& f) { return blank(f); });
}

// Whether a category name is no category's: blank, or uncategorized's own.
bool names_no_category(std::string_view name) {
    name = trim_view(name);
    return name.empty() || same_ignoring_case(name, kUncategorized);
}

EqualRecords equal_records(const RecordIndex& index, const Record& record,
                           std::string_view category) {
    EqualRecords equal;
    if (index.positions.slots.empty()) return equal;
    std::string key = category_identity(category);
    platform::find_in_flat_index(index.positions, fields_hash(record), [&](int p) {
        const Record& r = index.table->records[p];
        if (index.matched[p] || r.fields != record.fields) return false;
        if (equal.fields < 0) equal.fields = p;
        if (index.category_keys[category_of(r)] != key) return false;
        equal.whole = p;
        return true;
    });
    return equal;
}

RecordIndex index_records(const RecordTable& table, const CategoryTable& categories) {
    RecordIndex index;
    index.table = &table;
    for (int c = 1; c < kCategoryCount; ++c)
        index.category_keys[c] = category_identity(categories.names[c]);
    size_t records = 0;
    for (int p = 0; p <= table.last; ++p)
        records += !empty_record(table.records[p]);
    if (records == 0) return index;  // into an empty phone book: nothing to compare
    platform::reserve_flat_index(index.positions, records);
    index.matched.assign(static_cast<size_t>(table.last) + 1, false);
    for (int p = 0; p <= table.last; ++p) {
        const Record& r = table.records[p];
        if (!empty_record(r)) platform::add_to_flat_index(index.positions, fields_hash(r), p);
    }
    return index;
}

bool take_equal_record(RecordIndex& index, const Record& record, std::string_view category) {
    int p = equal_records(index, record, category).whole;
    if (p < 0) return false;
    index.matched[p] = true;
    return true;
}
