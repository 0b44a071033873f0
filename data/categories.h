// The category table: 16 named categories, each switched on or off.
#pragma once

#include <array>
#include <string>

#include "data/records.h"

struct CategoryTable {
    std::array<std::string, kCategoryCount + 1> names;  // 16 characters each
    std::array<int, kCategoryCount + 1> on{};           // 1 = ON
};

inline constexpr char kUncategorized[] = "uncategorized";
