// Sorting the phone book by one or two chosen key parts.
#pragma once

#include <string>
#include <vector>

#include "data/table_column.h"

enum SortField : int {
    kSortLastName = 0,
    kSortFirstName = 1,
    kSortAddress = 2,
    kSortCity = 3,
    kSortState = 4,
    kSortZip = 5,
    kSortAreaCode = 6,
    kSortCategory = 7,
};

// The selection dialog, then the sort on Enter.
void sort_records();
// Sorts the table by the two sort fields; the current record stays current.
void sort_table(int first, int second);
// The key of the record at a position for the two choices.
std::string sort_key(int position, int first, int second);
// The order that the Shell sort over the keys of positions 0 to count - 1
// gives: order[k] is the position whose record goes to position k.
std::vector<int> shell_sort_order(const TableColumn<std::string>& keys, size_t count);
