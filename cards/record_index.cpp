#include "cards/record_index.h"

#include <algorithm>
#include <cstring>

#include "core/text.h"

namespace {

// The category name of a record as a contact's compares with it.
std::string category_identity(std::string_view name) {
    return names_no_category(name) ? std::string() : upper(trim(name));
}

// A hash of the fields, eight bytes at a time. Records alike in their
// fields share it whatever their category, so that a contact whose category
// a later group card may still give finds them.
uint64_t fields_hash(const Record& record) {
    uint64_t h = 0x243F6A8885A308D3ULL;
    auto mix = [&](uint64_t word) {
        h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 32;
    };
    for (const auto& f : record.fields) {
        for (size_t k = 0; k < f.size(); k += 8) {
            uint64_t word;
            std::memcpy(&word, f.data() + k, 8);
            mix(word);
        }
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
    if (index.positions.empty()) return equal;
    std::string key = category_identity(category);
    uint64_t h = fields_hash(record);
    size_t mask = index.positions.size() - 1;
    for (size_t slot = h & mask; index.positions[slot] >= 0; slot = (slot + 1) & mask) {
        int p = index.positions[slot];
        if (index.hashes[slot] != h || index.matched[p]) continue;
        const Record& r = index.table->records[p];
        if (r.fields != record.fields) continue;
        if (equal.fields < 0) equal.fields = p;
        if (index.category_keys[category_of(r)] == key) {
            equal.whole = p;
            return equal;
        }
    }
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
    size_t slots = 16;
    while (slots < 2 * records)
        slots *= 2;
    index.hashes.resize(slots);
    index.positions.assign(slots, -1);
    index.matched.assign(static_cast<size_t>(table.last) + 1, false);
    for (int p = 0; p <= table.last; ++p) {
        const Record& r = table.records[p];
        if (empty_record(r)) continue;
        uint64_t h = fields_hash(r);
        size_t slot = h & (slots - 1);
        while (index.positions[slot] >= 0)
            slot = (slot + 1) & (slots - 1);
        index.hashes[slot] = h;
        index.positions[slot] = p;
    }
    return index;
}

bool take_equal_record(RecordIndex& index, const Record& record, std::string_view category) {
    int p = equal_records(index, record, category).whole;
    if (p < 0) return false;
    index.matched[p] = true;
    return true;
}
