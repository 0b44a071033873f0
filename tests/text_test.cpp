#include "core/text.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(upper("aZ\x82z"), "AZ\x82Z");
    EXPECT_EQ(right_aligned(7, 4), "   7");
    EXPECT_EQ(right_aligned(12345, 4), "12345");

    LineReader lines{"a\r\nb\rc\nd\r\n\r\ne"};
    std::vector<std::string> got;
    for (std::string_view line; lines.next(line);)
        got.emplace_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
}

}  // namespace
