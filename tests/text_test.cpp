#include "core/text.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

TEST(Text, NumericValue) {
    const std::pair<const char*, int> cases[] = {
        {"", 0},          {"   ", 0},         {"abc", 0},       {"  42", 42}, {"42abc", 42},
        {"-7", -7},       {"+7", 7},          {"3.6", 4},       {"2.5", 2},   {"3.5", 4},
        {" 12 3", 12},    {"1e2", 100},       {"1e", 1},        {".5", 0},    {"1.5", 2},
        {"99999", 32767}, {"-99999", -32768}, {"1e400", 32767}, {"-", 0},     {"0x10", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(numeric_value(text), value) << '"' << text << '"';
}

TEST(Text, PaddingTrimmingAndLines) {
    EXPECT_EQ(pad("ab", 4), "ab  ");
    EXPECT_EQ(pad("abcdef", 4), "abcd");
    EXPECT_EQ(trim("  a b  "), "a b");
    EXPECT_EQ(trim_right("  a  "), "  a");
    EXPECT_EQ(trim_view("   "), "");
    EXPECT_EQ(trim_view(" \ta "), "\ta");
    EXPECT_TRUE(same_ignoring_case("Work Friends", "wORK fRIENDS"));
    EXPECT_FALSE(same_ignoring_case("Work", "Works"));
    EXPECT_FALSE(same_ignoring_case("\x81", "\x9A"));  // u and U umlaut: a to z only
    EXPECT_EQ(upper("aZ\x82z"), "AZ\x82Z");
    EXPECT_EQ(right_aligned(7, 4), "   7");
    EXPECT_EQ(right_aligned(12345, 4), "12345");

    LineReader lines{"a\r\nb\rc\nd\r\n\r\ne"};
    std::vector<std::string> got;
    for (std::string_view line; lines.next(line);)
        got.emplace_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
}

TEST(Text, LineEndIsTheFirstCarriageReturnOrLineFeedWherever) {
    // Bytes near CR and LF (one bit off, the same low bits above 0x80) are no line end.
    const std::string near = "\x0C\x0B\x0E\x8D\x8A\x09\x1D\x1A\x00\xFFx";
    std::string text;
    while (text.size() < 40)
        text += near;
    const char* end = text.data() + text.size();
    EXPECT_EQ(line_end(text.data(), end), end);
    for (char eol : {'\r', '\n'}) {
        for (size_t at = 0; at < text.size(); ++at) {
            for (size_t start = 0; start <= at; start += 3) {
                // Texts ending at the line end and beyond, with a second line end after it.
                for (size_t stop = at + 1; stop <= text.size(); stop += 5) {
                    std::string with = text;
                    with[at] = eol;
                    if (stop > at + 2) with[stop - 1] = '\n';
                    const char* found = line_end(with.data() + start, with.data() + stop);
                    EXPECT_EQ(found - with.data(), static_cast<ptrdiff_t>(at))
                        << "line end at " << at << ", from " << start << " to " << stop;
                }
            }
        }
    }
    for (size_t length = 0; length <= 40; ++length) {
        std::string plain = text.substr(0, length);
        EXPECT_EQ(line_end(plain.data(), plain.data() + length), plain.data() + length);
    }
}

// The marks found sixteen bytes at a time are those a byte-by-byte look
// finds, in order, with escapes passing a byte over and a stop ending the
// look, at every length about the sixteens; each text lies in a block of
// its own size, so a look past its end shows under AddressSanitizer.
TEST(Text, MarkedBytesAreFoundInOrderAsOneByOne) {
    constexpr std::string_view kAlphabet = "ab\\;,;\\x";
    std::mt19937 random(26);
    for (size_t length = 0; length <= 70; ++length) {
        for (int sample = 0; sample < 60; ++sample) {
            auto block = std::make_unique<char[]>(length);
            for (size_t k = 0; k < length; ++k)
                block[k] = kAlphabet[random() % kAlphabet.size()];
            std::string_view text(block.get(), length);
            size_t stop_at = random() % 6;  // the look stops at this many ';', 0: never
            // What the look does at a mark: passes the byte after an escape,
            // stops at the stop_at-th ';'.
            auto visit = [&](std::vector<size_t>& seen, size_t& semicolons, size_t i) {
                seen.push_back(i);
                if (text[i] == '\\') return i + 2;
                if (text[i] == ';' && ++semicolons == stop_at) return std::string_view::npos;
                return i + 1;
            };
            std::vector<size_t> expected, found;
            size_t semicolons = 0;
            for (size_t i = 0; i < length; ++i) {
                if (text[i] != '\\' && text[i] != ';' && text[i] != ',') continue;
                size_t next = visit(expected, semicolons, i);
                if (next == std::string_view::npos) break;
                i = next - 1;
            }
            semicolons = 0;
            for_each_marked_byte<'\\', ';', ','>(
                text, [&](size_t i) { return visit(found, semicolons, i); });
            EXPECT_EQ(found, expected) << "text \"" << text << "\"";
        }
    }
}

}  // namespace
