#include "data/records.h"

#include <algorithm>

std::string_view field_text(const Field& field) {
    return {field.data(), field.size()};
}

void set_field(Field& field, std::string_view text) {
    field = blank_field();
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

int highest_index_for(long long free_bytes) {
    // The arrays hold positions 0 and 1 before sizing and 0 to highest + 1
    // after it: sizing adds `highest` positions. A save of a full table needs
    // a line for each of its highest + 1 records.
    int highest = kFirstHighest;
    long long left = free_bytes - kRunReserve - highest * kBytesPerPosition -
                     (highest + 1) * kSavedBytesPerRecord;
    while (left >= kSizingReserve && highest + kSizingStep <= kMaxHighest) {
        highest += kSizingStep;
        left -= kSizingStep * (kBytesPerPosition + kSavedBytesPerRecord);
    }
    return highest;
}

void allocate_record_table(RecordTable& table, int highest) {
    size_t positions = static_cast<size_t>(highest) + 2;
    table.records = TableColumn<Record>(positions);
    table.work_integer = TableColumn<int16_t>(positions);
    table.work_text = TableColumn<std::string>(positions);
    table.highest = highest;
}

void size_record_table(RecordTable& table, long long free_bytes) {
    allocate_record_table(table, highest_index_for(free_bytes));
}

void compact_table(RecordTable& table) {
    // Positions never reached are empty: nameless, with nothing to clear.
    int reached = std::min(static_cast<int>(table.records.reached()), table.highest + 1);
    int w = 0;
    for (int p = 0; p < reached; ++p) {
        const Field& name = table.records[p].fields[kName];
        bool blank = std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
        if (blank) continue;
        if (p != w) std::swap(table.records[p], table.records[w]);
        table.last = w;
        ++w;
    }
    if (w == 0) table.last = 0;
    for (int p = table.last + 1; p < reached; ++p) {
        Record& r = table.records[p];
        r.fields.fill(blank_field());
        r.category = 0;
    }
}

bool names_a_firm(std::string_view text) {
    // Capitals by hand: only a to z count, as upper() has it.
    auto is = [](char c, char capital) { return c == capital || c == capital - 'A' + 'a'; };
    // Few names hold a full stop: the search goes from one to the next.
    for (size_t dot = text.find('.', 3); dot != std::string_view::npos;
         dot = text.find('.', dot + 1)) {
        if (is(text[dot - 3], 'I') && is(text[dot - 2], 'N') && is(text[dot - 1], 'C')) return true;
    }
    return false;
}

Field first_name_first(const Field& name) {
    // The padding holds neither a comma nor a full stop: the text ends before it.
    std::string_view text(name.data(), field_length(name));
    size_t comma = text.find(',');
    // A firm's name and a name without a comma stay as they are.
    if (comma == std::string_view::npos || names_a_firm(text)) return name;
    auto trimmed = [](std::string_view part) {
        size_t begin = part.find_first_not_of(' ');
        if (begin == std::string_view::npos) return std::string_view{};
        return part.substr(begin, part.find_last_not_of(' ') - begin + 1);
    };
    std::string_view last = trimmed(text.substr(0, comma));
    std::string_view first = trimmed(text.substr(comma + 1));
    // "First Last" fits: the two parts and the space take no more than the
    // field held with its comma.
    Field out = blank_field();
    auto at = std::copy(first.begin(), first.end(), out.begin());
    ++at;
    std::copy(last.begin(), last.end(), at);
    return out;
}
