// Text helpers shared by every subsystem. Texts are code page 437 bytes in
// std::string; fixed-width texts are padded with spaces.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/bytes.h"

// The text followed by spaces, cut to exactly `width` characters.
std::string pad(std::string_view text, size_t width);
std::string trim_right(std::string_view text);
std::string trim(std::string_view text);
// The same as views into the text; trim_right_view() is inline, as it runs
// for every field an import stores.
inline std::string_view trim_right_view(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ')
        --end;
    return text.substr(0, end);
}
std::string_view trim_view(std::string_view text);
// Without the spaces and tabs around it, as address-book files pad a value;
// inline, as it runs for every property an import reads.
inline std::string_view trim_blanks_view(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
// Upper case for the letters a to z only, as the keyboard and the file
// formats know it.
std::string upper(std::string_view text);
char upper(char c);
// Whether two texts are the same but for the case of a to z. Made in
// place: the import matches names and words in every line it reads, mostly
// written as they are looked for, so equal bytes are compared at once.
inline bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a == b) return true;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}
// " 5 ", "-3 ": a sign position, the digits and a trailing space, as
// numbers are written in PH.CFG and on the setup screen.
std::string number_with_sign(int number);
// Text of `width` characters with the number right-aligned; a wider number
// is shown whole.
std::string right_aligned(long long number, size_t width);

// Halves go to the even neighbour, as every rounding of the program does.
long long round_half_even(double value);

// The numeric value of a text: leading spaces skipped, reading stops at the
// first character that cannot belong to a number, empty or non-numeric text
// gives 0; rounded half to even and kept within the 16-bit range.
int numeric_value(std::string_view text);

// The places of a few marked bytes in a text: the readers of address-book
// files look in each value they read for the bytes that mean something
// there ("\\;," of a structured value). Whether each byte is one of `Marks`:
template <char... Marks>
constexpr auto kMarkedBytes = [] {
    std::array<bool, 256> marked{};
    ((marked[static_cast<unsigned char>(Marks)] = true), ...);
    return marked;
}();

// Calls `at(i)` for each i, in order, where text[i] is one of `Marks`. What
// `at` returns is where the looking goes on: i + 1 as a rule, further on to
// pass bytes over (those an escape takes), std::string_view::npos to stop.
template <char... Marks, typename At>
inline void for_each_marked_byte(std::string_view text, At&& at) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (!kMarkedBytes<Marks...>[static_cast<unsigned char>(text[i])]) continue;
        size_t next = at(i);
        if (next == std::string_view::npos) return;
        i = next - 1;
    }
}

// Where the line at p ends: the first CR or LF in [p, end), or end; from
// the byte module, which the readers of every file format share.
using platform::line_end;
// Past the line end at p: CR LF, a lone CR or a lone LF.
const char* skip_line_end(const char* p, const char* end);

// The lines of a text file one at a time. A line ends at CR LF, at a lone CR
// or at a lone LF; a last line without an end still counts.
struct LineReader {
    std::string_view rest;
    bool next(std::string_view& line);
};
