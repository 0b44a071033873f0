#include "platform/unicode_normalisation.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/unicode_tables.h"

namespace platform {
namespace {

// A malformed byte as the normalisation carries it: above every code point.
constexpr char32_t kMalformedByte = 0x110000;

// Hangul syllables are made from their jamo by arithmetic (Unicode 3.12).
constexpr char32_t kFirstSyllable = 0xAC00, kFirstLeading = 0x1100, kFirstVowel = 0x1161,
                   kTrailingBase = 0x11A7;
constexpr char32_t kLeadingCount = 19, kVowelCount = 21, kTrailingCount = 28,
                   kSyllableCount = kLeadingCount * kVowelCount * kTrailingCount;

bool is_format_character(char32_t cp) {
    const CodePointRange* end = kFormatCharacters + kFormatCharacterCount;
    const CodePointRange* it = std::lower_bound(
        kFormatCharacters, end, cp, [](const CodePointRange& r, char32_t c) { return r.last < c; });
    return it != end && it->first <= cp;
}

char32_t usual_width(char32_t cp) {
    if (cp != 0x3000 && (cp < 0xFF00 || cp > 0xFFEF)) return cp;
    const WidthFormRun* end = kWidthForms + kWidthFormCount;
    const WidthFormRun* it = std::lower_bound(
        kWidthForms, end, cp, [](const WidthFormRun& r, char32_t c) { return r.last < c; });
    return it != end && it->first <= cp ? it->usual + (cp - it->first) : cp;
}

const CanonicalDecomposition* decomposition_of(char32_t cp) {
    const CanonicalDecomposition* end = kCanonicalDecompositions + kCanonicalDecompositionCount;
    const CanonicalDecomposition* it = std::lower_bound(
        kCanonicalDecompositions, end, cp,
        [](const CanonicalDecomposition& d, char32_t c) { return d.composite < c; });
    return it != end && it->composite == cp ? it : nullptr;
}

unsigned combining_class(char32_t cp) {
    if (cp < 0x0300) return 0;
    const CombiningClassRun* end = kCombiningClasses + kCombiningClassCount;
    const CombiningClassRun* it =
        std::lower_bound(kCombiningClasses, end, cp,
                         [](const CombiningClassRun& r, char32_t c) { return r.last < c; });
    return it != end && it->first <= cp ? it->combining_class : 0;
}

// The character `first` and `second` compose to, or 0.
char32_t composed(char32_t first, char32_t second) {
    if (first >= kFirstLeading && first < kFirstLeading + kLeadingCount && second >= kFirstVowel &&
        second < kFirstVowel + kVowelCount)
        return kFirstSyllable +
               ((first - kFirstLeading) * kVowelCount + (second - kFirstVowel)) * kTrailingCount;
    if (first >= kFirstSyllable && first < kFirstSyllable + kSyllableCount &&
        (first - kFirstSyllable) % kTrailingCount == 0 && second > kTrailingBase &&
        second < kTrailingBase + kTrailingCount)
        return first + (second - kTrailingBase);
    const uint16_t* end = kCompositionOrder + kCompositionCount;
    const uint16_t* it =
        std::lower_bound(kCompositionOrder, end, std::pair{first, second},
                         [](uint16_t k, std::pair<char32_t, char32_t> pair) {
                             const CanonicalDecomposition& d = kCanonicalDecompositions[k];
                             return std::pair<char32_t, char32_t>{d.first, d.second} < pair;
                         });
    if (it == end) return 0;
    const CanonicalDecomposition& d = kCanonicalDecompositions[*it];
    return d.first == first && d.second == second ? d.composite : 0;
}

void append_decomposed(std::u32string& out, char32_t cp) {
    if (const CanonicalDecomposition* d = decomposition_of(cp)) {
        append_decomposed(out, d->first);
        if (d->second) append_decomposed(out, d->second);
        return;
    }
    out.push_back(cp);
}

// The marks after each starter in the order of their combining classes,
// those of one class in the order they were written.
void put_marks_in_order(std::u32string& text) {
    for (size_t i = 1; i < text.size(); ++i) {
        unsigned c = combining_class(text[i]);
        if (c == 0) continue;
        for (size_t k = i; k > 0; --k) {
            unsigned before = combining_class(text[k - 1]);
            if (before == 0 || before <= c) break;
            std::swap(text[k - 1], text[k]);
        }
    }
}

// Canonical composition (Unicode 3.11): each character joins the last
// starter when they compose and nothing between them blocks it.
void compose(std::u32string& text) {
    size_t starter = std::u32string::npos, kept = 0;
    unsigned last_class = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        unsigned cls = combining_class(c);
        if (starter != std::u32string::npos && (last_class < cls || last_class == 0)) {
            if (char32_t joined = composed(text[starter], c)) {
                text[starter] = joined;
                continue;
            }
        }
        if (cls == 0) {
            starter = kept;
            last_class = 0;
        } else {
            last_class = cls;
        }
        text[kept++] = c;
    }
    text.resize(kept);
}

}  // namespace

std::string normalised_text(std::string_view utf8) {
    std::u32string text;
    text.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        Utf8Char c = decode_utf8(utf8, i);
        if (!c.valid)
            text.push_back(kMalformedByte + static_cast<unsigned char>(utf8[i]));
        else if (!is_format_character(c.code_point))
            append_decomposed(text, usual_width(c.code_point));
        i += c.length;
    }
    put_marks_in_order(text);
    compose(text);
    std::string out;
    out.reserve(utf8.size());
    for (char32_t c : text) {
        if (c >= kMalformedByte)
            out += static_cast<char>(c - kMalformedByte);
        else
            append_utf8(out, c);
    }
    return out;
}

bool is_normalised(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            continue;
        }
        Utf8Char c = decode_utf8(utf8, i);
        i += c.length;
        char32_t cp = c.code_point;
        // Latin-1 and the Latin extensions hold neither marks nor forms to
        // change, but the soft hyphen, a format character.
        if (!c.valid || (cp < 0x0300 && cp != 0x00AD)) continue;
        if (is_format_character(cp) || usual_width(cp) != cp || combining_class(cp) != 0 ||
            (cp >= kFirstLeading && cp < 0x1200))
            return false;
        // A character NFC keeps is one that its parts compose to again.
        if (const CanonicalDecomposition* d = decomposition_of(cp))
            if (d->second == 0 || composed(d->first, d->second) != cp) return false;
    }
    return true;
}

CanonicalParts canonical_parts(char32_t code_point) {
    const CanonicalDecomposition* d = decomposition_of(code_point);
    return d ? CanonicalParts{d->first, d->second} : CanonicalParts{};
}

bool is_combining_mark(char32_t code_point) {
    return (code_point >= 0x0300 && code_point <= 0x036F) || combining_class(code_point) != 0;
}

}  // namespace platform
