// PH.DAT: any bytes read without a crash; what the writer writes of the
// table, the reader reads back to the same table (category names are kept
// without their trailing spaces).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text.h"
#include "data/data_file.h"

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
    return 0;
}
