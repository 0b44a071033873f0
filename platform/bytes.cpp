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

}  // namespace platform
