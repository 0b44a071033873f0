// The Unicode data of the text normalisation (platform/unicode_normalisation.cpp),
// made by platform/make_unicode_tables.py into platform/unicode_tables.cpp.
// Each table is sorted by code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace platform {

extern const char kUnicodeVersion[];

// A character and the two it is canonically equivalent to (`second` 0 when
// it stands for one other character alone).
struct CanonicalDecomposition {
    char16_t composite, first, second;
};
extern const CanonicalDecomposition kCanonicalDecompositions[];
extern const size_t kCanonicalDecompositionCount;
// The decompositions that compose again in NFC, by their places in the
// table above, in the order of their first and second characters.
extern const uint16_t kCompositionOrder[];
extern const size_t kCompositionCount;

struct CombiningClassRun {
    char16_t first, last;
    uint8_t combining_class;
};
extern const CombiningClassRun kCombiningClasses[];
extern const size_t kCombiningClassCount;

struct CodePointRange {
    char32_t first, last;
};
extern const CodePointRange kFormatCharacters[];
extern const size_t kFormatCharacterCount;

// The forms `first` to `last` stand for `usual` and the characters after it.
struct WidthFormRun {
    char16_t first, last, usual;
};
extern const WidthFormRun kWidthForms[];
extern const size_t kWidthFormCount;

}  // namespace platform
