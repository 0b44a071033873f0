#include "platform/bytes.h"

#include <algorithm>

namespace platform {

namespace plain {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_printable_ascii(std::string_view text) {
    return printable_ascii_end(text, 0) == text.size();
}

size_t printable_ascii_end(std::string_view text, size_t at) {
    while (at < text.size() && text[at] >= 0x20 && text[at] < 0x7F)
        ++at;
    return at;
}

const char* line_end(const char* p, const char* end) {
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

const char* more_line_separators(const char* p, const char* end, char separator, const char** found,
                                 int most, int& count) {
    for (; p < end && *p != '\r' && *p != '\n'; ++p) {
        if (*p == separator && count < most) found[count++] = p;
    }
    return p;
}

const char* line_separators(const char* p, const char* end, char separator, const char** found,
                            int most, int& count) {
    count = 0;
    return more_line_separators(p, end, separator, found, most, count);
}

size_t find_first_of_four(std::string_view text, size_t at, char a, char b, char c, char d) {
    while (at < text.size() && text[at] != a && text[at] != b && text[at] != c && text[at] != d)
        ++at;
    return at;
}

size_t unpadded_length(const std::array<char, 32>& text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ')
        --end;
    return end;
}

void copy_padded(std::array<char, 32>& out, std::string_view text, size_t) {
    out.fill(' ');
    std::copy_n(text.begin(), std::min(text.size(), out.size()), out.begin());
}

bool holds_byte_below_0e(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x0E; });
}

bool holds_one_of_three(std::string_view text, size_t, char a, char b, char c) {
    return std::any_of(text.begin(), text.end(),
                       [&](char x) { return x == a || x == b || x == c; });
}

void upper_case_ascii(char* text, size_t length) {
    for (size_t at = 0; at < length; ++at) {
        if (text[at] >= 'a' && text[at] <= 'z') text[at] = static_cast<char>(text[at] - 'a' + 'A');
    }
}

void put_hex(char* at, uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int k = 15; k >= 0; --k, value >>= 4)
        at[k] = kDigits[value & 15];
}

uint64_t fnv1a_spaces(uint64_t hash, size_t count) {
    for (size_t k = 0; k < count; ++k)
        hash = fnv1a(hash, ' ');
    return hash;
}

}  // namespace plain

bool is_printable_ascii(std::string_view text) {
#if defined(TELBINDER_WORDS)
    // The last eight bytes of a text overlap the ones before.
    if (text.size() < 8) return plain::is_printable_ascii(text);
    uint64_t printable = words::printable_bits(words::load(text.data() + text.size() - 8));
    for (size_t at = 0; at + 8 < text.size(); at += 8)
        printable &= words::printable_bits(words::load(text.data() + at));
    return printable == words::kHighBits;
#else
    return plain::is_printable_ascii(text);
#endif
}

bool is_ascii(std::string_view text) {
#if defined(TELBINDER_WORDS)
    uint64_t high = 0;
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8)
        high |= words::load(text.data() + at);
    for (; at < text.size(); ++at)
        high |= static_cast<unsigned char>(text[at]);
    return (high & words::kHighBits) == 0;
#else
    return plain::is_ascii(text);
#endif
}

const char* line_end(const char* p, const char* end) {
#if defined(TELBINDER_SSE2)
    // The last bytes of a text go as its last sixteen, overlapping bytes
    // that held no line end.
    if (end - p < 16) return plain::line_end(p, end);
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    auto line_ends = [&](const char* at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    };
    for (; end - p >= 16; p += 16) {
        if (unsigned found = line_ends(p)) return p + std::countr_zero(found);
    }
    if (p == end) return end;
    unsigned found = line_ends(end - 16);
    return found ? end - 16 + std::countr_zero(found) : end;
#else
    return plain::line_end(p, end);
#endif
}

size_t unpadded_length(const std::array<char, 32>& text) {
#if defined(TELBINDER_SSE2)
    // A bit for each of the 32 bytes that is no space; the text ends after
    // the last such bit.
    const __m128i spaces = _mm_set1_epi8(' ');
    auto not_spaces = [&](int from) {
        __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        return static_cast<uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, spaces)) & 0xFFFF);
    };
    uint32_t bits = not_spaces(0) | not_spaces(16) << 16;
    return 32 - static_cast<size_t>(std::countl_zero(bits));
#else
    return plain::unpadded_length(text);
#endif
}

void upper_case_ascii(char* text, size_t length) {
#if defined(TELBINDER_WORDS)
    // A byte's high bit is set in `from_a` from 'a' on and in `past_z` past
    // 'z' (its own high bit taken out first, so that no sum carries into the
    // next byte); bytes of 80 and above stay as they are.
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t eight = words::load(text + at);
        uint64_t seven_bits = eight & ~words::kHighBits;
        uint64_t from_a = seven_bits + words::kOnes * (0x80 - 'a');
        uint64_t past_z = seven_bits + words::kOnes * (0x80 - 'z' - 1);
        uint64_t lower_case = from_a & ~past_z & ~eight & words::kHighBits;
        eight ^= lower_case >> 2;  // 80 >> 2 is the case bit, 20
        std::memcpy(text + at, &eight, sizeof eight);
    }
    plain::upper_case_ascii(text + at, length - at);
#else
    plain::upper_case_ascii(text, length);
#endif
}

void put_hex(char* at, uint64_t value) {
#if defined(TELBINDER_WORDS)
    // Eight digits at a time: each nibble spread into a byte of its own and
    // made a digit ('0' to '9', or 'a' on) in every byte at once.
    for (int half = 0; half < 2; ++half) {
        uint64_t x = static_cast<uint32_t>(value >> (half == 0 ? 32 : 0));
        x = (x | x << 16) & 0x0000FFFF0000FFFFULL;
        x = (x | x << 8) & 0x00FF00FF00FF00FFULL;
        x = (x | x << 4) & 0x0F0F0F0F0F0F0F0FULL;  // byte k: nibble k
        uint64_t letters = ((x + 0x06 * words::kOnes) >> 4) & words::kOnes;
        x += 0x30 * words::kOnes + letters * ('a' - '0' - 10);
        if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
        std::memcpy(at + 8 * half, &x, sizeof x);
    }
#else
    plain::put_hex(at, value);
#endif
}

namespace {

void add_tag(FlatIndex& index, uint32_t tag, int value) {
    const size_t mask = index.slots.size() - 1;
    size_t at = tag >> index.shift;
    while (index.slots[at].value >= 0)
        at = (at + 1) & mask;
    index.slots[at] = {tag, value};
    ++index.used;
}

}  // namespace

void reserve_flat_index(FlatIndex& index, size_t count) {
    size_t slots = 16;
    int shift = 28;
    while (slots < 2 * count) {
        slots *= 2;
        --shift;
    }
    if (slots <= index.slots.size()) return;
    std::vector<FlatIndex::Slot> old(slots, FlatIndex::Slot{0, -1});
    old.swap(index.slots);
    index.shift = shift;
    index.used = 0;
    for (const FlatIndex::Slot& slot : old) {
        if (slot.value >= 0) add_tag(index, slot.tag, slot.value);
    }
}

void add_to_flat_index(FlatIndex& index, uint64_t hash, int value) {
    if (2 * (index.used + 1) > index.slots.size()) reserve_flat_index(index, 2 * (index.used + 1));
    add_tag(index, flat_index_tag(hash), value);
}

}  // namespace platform
