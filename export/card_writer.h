// The cards the sync writes into a folder of cards: new ones for records, and
// a record's changes written into the card it came from, which keeps every
// property the record does not hold (photo, birthday, further addresses...).
#pragma once

#include <string>
#include <string_view>

#include "data/categories.h"
#include "data/records.h"

// "1b4e28ba-2fa1-41d2-883f-0016d3cca427": a random UUID (version 4).
std::string random_uuid();

// A vCard 4.0 of the record with the UID given.
std::string new_card(const Record& record, const CategoryTable& categories, const std::string& uid);

// The card with the properties that give the fields in which `after`
// differs from `before` (whose category is named `before_category`, code
// page 437) rewritten to give `after`'s; every other line stays byte for
// byte, the UID and the order of the lines too.
std::string rewritten_card(std::string_view card, const Record& before,
                           const std::string& before_category, const Record& after,
                           const CategoryTable& categories);
