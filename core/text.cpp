#include "core/text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

std::string pad(std::string_view text, size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

std::string_view trim_view(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && text[begin] == ' ')
        ++begin;
    return trim_right_view(text.substr(begin));
}

std::string trim_right(std::string_view text) {
    return std::string(trim_right_view(text));
}

std::string trim(std::string_view text) {
    return std::string(trim_view(text));
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = upper(c);
    return out;
}

std::string number_with_sign(int number) {
    return (number < 0 ? "-" : " ") +
           std::to_string(number < 0 ? -static_cast<long long>(number) : number) + " ";
}

std::string right_aligned(long long number, size_t width) {
    std::string digits = std::to_string(number);
    return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

long long round_half_even(double value) {
    // Follows the floating-point rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
    return std::llrint(value);
}

int numeric_value(std::string_view text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    // The longest prefix of the form [sign] digits [. digits] [E [sign] digits].
    std::string number;
    auto digits = [&] {
        size_t n = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            number += text[i++];
            ++n;
        }
        return n;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        mantissa += digits();
    }
    // Counts the digits on both sides of the point, so ".5" is a number while "-" and "." give 0.
    if (mantissa == 0) return 0;
    if (i + 1 < text.size() && (upper(text[i]) == 'E' || upper(text[i]) == 'D')) {
        size_t mark = i, kept = number.size();
        // A D is written as e, the mark strtod() knows, so "1D2" gives 100. When no digit follows,
        // as in "1E+X", the mark and sign are taken off again and the value is 1.
        number += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
        if (digits() == 0) {
            i = mark;
            number.resize(kept);
        }
    }
    double value = std::strtod(number.c_str(), nullptr);
    if (!(value > -32768.5)) return -32768;  // also catches NaN
    // The limits are tested before rounding, as 32767.5 would go to the even 32768, and an
    // exponent such as 1E999 gives an infinity that no integer can hold.
    if (value >= 32767.5) return 32767;
    return static_cast<int>(round_half_even(value));
}

const char* skip_line_end(const char* p, const char* end) {
    if (p < end && *p == '\r') {
        ++p;
    } else if (p < end && *p == '\n') {
        // Returns at once, or the test below would take the second LF of "\n\n" too and lose an
        // empty line.
        return p + 1;
    }
    if (p < end && *p == '\n') ++p;
    return p;
}

// "a\n\nb" gives "a", an empty line and "b". A line end at the very end of the text adds no
// further empty line, and when false is returned `line` is left as it was.
bool LineReader::next(std::string_view& line) {
    if (rest.empty()) return false;
    const char* begin = rest.data();
    const char* end = begin + rest.size();
    const char* eol = line_end(begin, end);
    line = std::string_view(begin, static_cast<size_t>(eol - begin));
    const char* next = skip_line_end(eol, end);
    rest = std::string_view(next, static_cast<size_t>(end - next));
    return true;
}
