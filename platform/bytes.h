// Fast byte work: the scans and byte classes that the file readers and
// writers run over every byte they handle. Each fast routine works sixteen
// bytes at a time with SSE2 or eight at a time in a 64-bit word, and has a
// plain twin in `platform::plain` that does the same one byte at a time;
// tests/bytes_test.cpp holds every fast routine to its twin. Built with
// TELBINDER_PORTABLE the fast routines are their twins, and so are the SSE2
// ones on a machine without SSE2.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if !defined(TELBINDER_PORTABLE)
#define TELBINDER_WORDS 1
#if defined(__SSE2__)
#define TELBINDER_SSE2 1
#include <emmintrin.h>
#endif
#endif

namespace platform {

// Eight bytes in a 64-bit word, for the tests made on all of them at once.
namespace words {

constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighBits = 0x8080808080808080ULL;

inline uint64_t load(const char* p) {
    uint64_t eight;
    std::memcpy(&eight, p, sizeof eight);
    return eight;
}

// The high bit of each byte that is printable ASCII (20 to 7E), clear in
// every byte that is not. In a byte below 80, adding 60 sets the high bit
// from 20 on and adding 01 from 7F on; a byte from 80 on fails by its own
// high bit, and a carry out of it can only clear bits above it.
constexpr uint64_t printable_bits(uint64_t eight) {
    return (eight + 0x60 * kOnes) & ~(eight + kOnes) & ~eight & kHighBits;
}

}  // namespace words

namespace plain {

bool is_ascii(std::string_view text);
bool is_printable_ascii(std::string_view text);
size_t printable_ascii_end(std::string_view text, size_t at);
const char* line_end(const char* p, const char* end);
const char* line_separators(const char* p, const char* end, char separator, const char** found,
                            int most, int& count);
// The separators from p on to the line's end, added to the `count` found before.
const char* more_line_separators(const char* p, const char* end, char separator, const char** found,
                                 int most, int& count);
size_t find_first_of_four(std::string_view text, size_t at, char a, char b, char c, char d);
size_t unpadded_length(const std::array<char, 32>& text);
void copy_padded(std::array<char, 32>& out, std::string_view text, size_t readable);
bool holds_byte_below_0e(std::string_view text);
bool holds_one_of_three(std::string_view text, size_t readable, char a, char b, char c);
void upper_case_ascii(char* text, size_t length);
void put_hex(char* at, uint64_t value);
uint64_t fnv1a_spaces(uint64_t hash, size_t count);

}  // namespace plain

// Whether every byte is below 80.
bool is_ascii(std::string_view text);

// Whether a byte is below 0E, as the line breaks CR (0D) and LF (0A) are.
inline bool holds_byte_below_0e(std::string_view text) {
#if defined(TELBINDER_WORDS)
    // Subtracting 0E from each byte borrows into its high bit only from a
    // byte below 0E, or from one that such a borrow reached. The last eight
    // bytes of a longer text overlap the ones before.
    if (text.size() < 8) return plain::holds_byte_below_0e(text);
    auto below = [&](size_t at) {
        uint64_t eight = words::load(text.data() + at);
        return ((eight - 0x0E * words::kOnes) & ~eight & words::kHighBits) != 0;
    };
    for (size_t at = 0; at + 8 < text.size(); at += 8) {
        if (below(at)) return true;
    }
    return below(text.size() - 8);
#else
    return plain::holds_byte_below_0e(text);
#endif
}

// Whether the text holds one of the bytes `a` to `c`. `readable` is how
// many bytes may be read from text.data() on, at least text.size(): with
// eight a short text is read as one word.
inline bool holds_one_of_three(std::string_view text, size_t readable, char a, char b, char c) {
#if defined(TELBINDER_WORDS)
    // A byte equal to `a` is zero in eight ^ a, and subtracting one from it
    // borrows into its high bit; the borrow can reach the bytes above, but
    // only after a zero byte, which holds one already. The last eight bytes
    // of a longer text overlap the ones before.
    auto equal = [](uint64_t eight, char byte) {
        uint64_t x = eight ^ (static_cast<unsigned char>(byte) * words::kOnes);
        return (x - words::kOnes) & ~x & words::kHighBits;
    };
    auto found = [&](uint64_t eight) {
        return equal(eight, a) | equal(eight, b) | equal(eight, c);
    };
    const size_t n = text.size();
    if (n >= 8) {
        uint64_t any = found(words::load(text.data() + n - 8));
        for (size_t at = 0; at + 8 < n; at += 8)
            any |= found(words::load(text.data() + at));
        return any != 0;
    }
    if (readable >= 8) {
        // The text's bytes are the lowest of the word on a little-endian
        // machine, the highest on a big-endian one.
        uint64_t in_text = n == 0                                       ? 0
                           : std::endian::native == std::endian::little ? ~0ULL >> (64 - 8 * n)
                                                                        : ~0ULL << (64 - 8 * n);
        return (found(words::load(text.data())) & in_text) != 0;
    }
#endif
    return plain::holds_one_of_three(text, readable, a, b, c);
}

// a to z made A to Z, in place; every other byte stays as it is.
void upper_case_ascii(char* text, size_t length);

// The 16 lower-case hex digits of `value`, the highest first.
void put_hex(char* at, uint64_t value);

// Whether every byte is printable ASCII (20 to 7E), which code page 437 and
// UTF-8 write alike.
bool is_printable_ascii(std::string_view text);

// The same for 32 bytes, four words, inline: the import and the
// exports test every field they store or write.
inline bool is_printable_ascii(const std::array<char, 32>& text) {
#if defined(TELBINDER_WORDS)
    uint64_t printable = words::kHighBits;
    for (size_t at = 0; at < text.size(); at += 8)
        printable &= words::printable_bits(words::load(text.data() + at));
    return printable == words::kHighBits;
#else
    return plain::is_printable_ascii({text.data(), text.size()});
#endif
}

// Where the printable ASCII from `at` on ends.
inline size_t printable_ascii_end(std::string_view text, size_t at) {
#if defined(TELBINDER_WORDS)
    auto printable = [&](size_t from) {
        return words::printable_bits(words::load(text.data() + from)) == words::kHighBits;
    };
    for (; at + 8 <= text.size(); at += 8) {
        if (!printable(at)) break;
    }
    // Fewer than eight bytes left: the text's last eight hold them.
    if (at + 8 > text.size() && text.size() >= 8 && printable(text.size() - 8)) return text.size();
#endif
    return plain::printable_ascii_end(text, at);
}

// Where the line at p ends: the first CR or LF in [p, end), or end.
const char* line_end(const char* p, const char* end);

// The line from p to its end (the first CR or LF, or `end`) and in it the
// first `most` places of `separator`, in order: they go to `found`, their
// number to `count`. Returns the line's end.
inline const char* line_separators(const char* p, const char* end, char separator,
                                   const char** found, int most, int& count) {
    count = 0;
#if defined(TELBINDER_SSE2)
    // 64 bytes at a time: where the separators are, and where the line ends.
    // Only the separators before the line's end are kept.
    const __m128i separators_of = _mm_set1_epi8(separator), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    for (; end - p >= 64; p += 64) {
        uint64_t separators = 0, ends = 0;
        for (int k = 0; k < 4; ++k) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            auto bits = [&](__m128i hits) {
                return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)))
                       << (16 * k);
            };
            separators |= bits(_mm_cmpeq_epi8(v, separators_of));
            ends |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        }
        if (ends != 0) separators &= (ends & -ends) - 1;  // those before the first end
        for (; separators && count < most; separators &= separators - 1)
            found[count++] = p + std::countr_zero(separators);
        if (ends != 0) return p + std::countr_zero(ends);
    }
#endif
    return plain::more_line_separators(p, end, separator, found, most, count);
}

// Where the first of the bytes `a` to `d` is from `at` on, or the text's end.
inline size_t find_first_of_four(std::string_view text, size_t at, char a, char b, char c, char d) {
#if defined(TELBINDER_SSE2)
    const __m128i sa = _mm_set1_epi8(a), sb = _mm_set1_epi8(b), sc = _mm_set1_epi8(c),
                  sd = _mm_set1_epi8(d);
    for (; at + 16 <= text.size(); at += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sa), _mm_cmpeq_epi8(v, sb)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, sc), _mm_cmpeq_epi8(v, sd)));
        if (int mask = _mm_movemask_epi8(stops))
            return at + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
#endif
    return plain::find_first_of_four(text, at, a, b, c, d);
}

// The length of a 32-byte text without the spaces that pad it.
size_t unpadded_length(const std::array<char, 32>& text);

// The text cut to 32 bytes and padded with spaces. `readable` is how many
// bytes may be read from text.data() on, at least text.size(): with 32 the
// copy reads them all and keeps those of the text.
inline void copy_padded(std::array<char, 32>& out, std::string_view text, size_t readable) {
#if defined(TELBINDER_SSE2)
    // With 32 bytes to read, the copy is two blends of sixteen: bytes of the
    // text where the mask is set, spaces after them. The mask's 32 set bytes
    // are followed by 32 clear ones, so that a window into it at 32 - length
    // sets the first `length`.
    if (readable >= 32) {
        static constexpr std::array<char, 64> kKeep = [] {
            std::array<char, 64> keep{};
            std::fill_n(keep.begin(), 32, static_cast<char>(-1));
            return keep;
        }();
        const size_t length = std::min<size_t>(text.size(), 32);
        const __m128i spaces = _mm_set1_epi8(' ');
        for (int half = 0; half < 2; ++half) {
            const char* keep_at = kKeep.data() + 32 - length + 16 * half;
            __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep_at));
            __m128i src =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + 16 * half));
            __m128i blend = _mm_or_si128(_mm_and_si128(keep, src), _mm_andnot_si128(keep, spaces));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + 16 * half), blend);
        }
        return;
    }
#endif
    plain::copy_padded(out, text, readable);
}

// The program's hash: FNV-1a of 64 bits. PH.SYN keeps it of each card
// file, and the UIDs of the exported vCards are made of it, so its figures
// never change.
constexpr uint64_t kFnvStart = 0xcbf29ce484222325ULL, kFnvPrime = 0x100000001b3ULL;

constexpr uint64_t fnv1a(uint64_t hash, unsigned char byte) {
    return (hash ^ byte) * kFnvPrime;
}

inline uint64_t fnv1a(std::string_view bytes, uint64_t hash = kFnvStart) {
    for (unsigned char b : bytes)
        hash = fnv1a(hash, b);
    return hash;
}

// The most spaces fnv1a_spaces() hashes in one step: a field's width.
constexpr size_t kMostSpaces = 32;

// Hashing a space is h = (h ^ 20) * p, and h ^ 20 is h + 20 or h - 20 as
// bit 5 of h is clear or set; the low six bits of the product depend on
// those of h alone. So after n spaces h is h * p^n + added[h & 63][n],
// whatever the rest of h: the value n steps give, bit for bit.
struct FnvSpaceRuns {
    uint64_t power[kMostSpaces + 1];
    uint64_t added[64][kMostSpaces + 1];
};

inline constexpr FnvSpaceRuns kFnvSpaceRuns = [] {
    FnvSpaceRuns runs{};
    runs.power[0] = 1;
    for (size_t n = 1; n <= kMostSpaces; ++n)
        runs.power[n] = runs.power[n - 1] * kFnvPrime;
    for (uint64_t low = 0; low < 64; ++low) {
        uint64_t h = low;
        for (size_t n = 0; n <= kMostSpaces; ++n) {
            runs.added[low][n] = h - low * runs.power[n];
            h = fnv1a(h, ' ');
        }
    }
    return runs;
}();

// The hash after `count` spaces (at most kMostSpaces), which pad every
// field, in one step.
inline uint64_t fnv1a_spaces(uint64_t hash, size_t count) {
#if defined(TELBINDER_WORDS)
    return hash * kFnvSpaceRuns.power[count] + kFnvSpaceRuns.added[hash & 63][count];
#else
    return plain::fnv1a_spaces(hash, count);
#endif
}

// A flat index: values (0 and up) by a 64-bit hash, in open-addressed
// slots, a power of two of them, kept at most half full. It keeps every
// value added; the values of one hash are told apart by what they stand for.
// A slot keeps 32 bits of the spread hash, which also give its number, so
// that a slot takes 8 bytes.
struct FlatIndex {
    struct Slot {
        uint32_t tag;
        int value;  // -1 for a free slot
    };
    std::vector<Slot> slots;
    int shift = 32;  // 32 less the bits of a slot's number
    size_t used = 0;
};

// Room for `count` values without growing.
void reserve_flat_index(FlatIndex& index, size_t count);
void add_to_flat_index(FlatIndex& index, uint64_t hash, int value);

// What a slot keeps of `hash`: the multiplication spreads every bit of the
// hash into the top ones.
inline uint32_t flat_index_tag(uint64_t hash) {
    return static_cast<uint32_t>((hash * 0x9E3779B97F4A7C15ULL) >> 32);
}
// Where the look-up of `hash` starts.
inline size_t first_slot(const FlatIndex& index, uint64_t hash) {
    return flat_index_tag(hash) >> index.shift;
}

// The values added with `hash`, in turn, until `is(value)` is true: that
// value, or -1. A value of another hash with the same tag may come too, so
// `is` compares what the value stands for in full.
template <typename Is>
int find_in_flat_index(const FlatIndex& index, uint64_t hash, Is&& is) {
    if (index.slots.empty()) return -1;
    const size_t mask = index.slots.size() - 1;
    const uint32_t tag = flat_index_tag(hash);
    for (size_t at = tag >> index.shift; index.slots[at].value >= 0; at = (at + 1) & mask) {
        const FlatIndex::Slot& slot = index.slots[at];
        if (slot.tag == tag && is(slot.value)) return slot.value;
    }
    return -1;
}

}  // namespace platform
