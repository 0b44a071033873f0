// PH.DAT: any bytes read without a crash; what the writer writes of the
// table, the reader reads back to the same table (category names are kept
// without their trailing spaces). The records read from the file a batch at
// a time, as the exports read them, are the table's.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text.h"
#include "data/data_file.h"
#include "platform/platform.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

// More than one batch of the streamed reader, and fewer than the longest
// input's records.
constexpr int kStreamedHighest = 600;

void compare_streamed(std::string_view bytes) {
    static RecordTable whole;
    whole = RecordTable{};
    allocate_record_table(whole, kStreamedHighest);
    CategoryTable whole_categories, streamed_categories;
    bool all = parse_data_file(bytes, whole, whole_categories);
    platform::replace_file(kDataFileName, bytes);
    int next = 0;
    bool streamed_all = read_data_file_records(
        kDataFileName, streamed_categories, kStreamedHighest,
        [&](std::span<const Record> records, int first) {
            if (first != next) abort();
            // The categories are whole before the first record comes.
            for (int c = 0; c < kCategoryCount; ++c) {
                if (streamed_categories.names[c] != whole_categories.names[c]) abort();
            }
            for (const Record& r : records) {
                const Record& w = whole.records[next++];
                if (r.fields != w.fields || r.category != w.category) abort();
            }
        });
    if (streamed_all != all) abort();
    if (all && next != whole.last + 1) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RecordTable first, second;
    static CategoryTable first_categories, second_categories;
    first = second = RecordTable{};
    allocate_record_table(first, 150);
    allocate_record_table(second, 150);
    first_categories = second_categories = CategoryTable{};
    parse_data_file(std::string_view(reinterpret_cast<const char*>(data), size), first,
                    first_categories);
    std::string written = data_file_bytes(first, first_categories);
    parse_data_file(written, second, second_categories);
    if (second.last != first.last) abort();
    // Category 0 is always written as "uncategorized".
    for (int c = 1; c < kCategoryCount; ++c) {
        if (trim_right(second_categories.names[c]) != trim_right(first_categories.names[c]))
            abort();
    }
    for (int p = 0; p <= first.last; ++p) {
        const Record &a = first.records[p], &b = second.records[p];
        if (a.fields != b.fields || a.category != b.category || a.selection != b.selection) abort();
    }
    if (data_file_bytes(second, second_categories) != written) abort();
    start_in_scratch_folder();
    compare_streamed(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
