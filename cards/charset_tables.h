// The single-byte character sets an imported file may name, generated at
// build time (cards/make_charset_tables.cpp): bytes below 80 are ASCII in
// every one of them.
#pragma once

#include <cstddef>

struct SingleByteSet {
    const char* key;     // the name upper-cased, without "-", "_" or spaces: "ISO88592"
    char16_t high[128];  // the bytes 80 to FF; U+FFFD where the set assigns none
};

extern const SingleByteSet kSingleByteSets[];
extern const size_t kSingleByteSetCount;
