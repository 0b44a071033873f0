#include "dial/phone_number.h"

#include "core/text.h"

namespace {

constexpr char kEmergency[] = "911";
constexpr size_t kLocalDigits = 7;
constexpr size_t kWithAreaCode = 10;
constexpr size_t kLongDistanceDigits = 11;
constexpr size_t kShortestGlobal = 7;
constexpr size_t kLongestGlobal = 15;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Where an extension starts at the end of a field ("555-1234 x12": the
// space before "x"), or the field's length when it has none.
size_t extension_start(std::string_view field) {
    size_t end = field.size();
    while (end > 0 && is_blank(field[end - 1]))
        --end;
    size_t digits = end;
    while (digits > 0 && is_digit(field[digits - 1]))
        --digits;
    if (digits == end) return field.size();
    size_t at = digits;
    while (at > 0 && (is_blank(field[at - 1]) || field[at - 1] == '.'))
        --at;
    for (std::string_view marker : {"extension", "ext", "x"}) {
        if (at < marker.size()) continue;
        std::string_view word = field.substr(at - marker.size(), marker.size());
        if (!same_ignoring_case(word, marker)) continue;
        size_t start = at - marker.size();
        // "x" must stand apart from the number ("555-1234 x12", "555-1234x12").
        if (start > 0 && !is_blank(field[start - 1]) && !is_digit(field[start - 1])) continue;
        while (start > 0 && is_blank(field[start - 1]))
            --start;
        return start;
    }
    return field.size();
}

std::string only_digits(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (is_digit(c)) digits += c;
    return digits;
}

}  // namespace

PhoneNumber normalise_phone_number(std::string_view field, std::string_view local_area_code) {
    PhoneNumber number;
    number.phone_text = trim(field);
    number.digits = only_digits(number.phone_text);
    if (number.digits == kEmergency || number.digits.size() == kLocalDigits) {
        number.local = true;
        number.valid = true;
        return number;
    }
    if (number.digits.size() == kWithAreaCode) {
        number.phone_text = "1-" + number.phone_text;
        number.digits = "1" + number.digits;
        number.completed = true;
    }
    if (number.digits.size() != kLongDistanceDigits || number.digits[0] != '1') return number;
    number.valid = true;
    if (number.digits.substr(1, 3) == trim(local_area_code)) {
        number.local = true;
        number.digits = number.digits.substr(kLongDistanceDigits - kLocalDigits);
    }
    return number;
}

PhoneNumber tel_number(std::string_view field, std::string_view local_area_code) {
    std::string text = trim(field);
    size_t cut = extension_start(text);
    std::string main = trim(std::string_view(text).substr(0, cut));
    std::string extension = only_digits(std::string_view(text).substr(cut));
    PhoneNumber number;
    if (main.starts_with('+')) {
        number.phone_text = text;
        number.digits = only_digits(main);
        number.valid =
            number.digits.size() >= kShortestGlobal && number.digits.size() <= kLongestGlobal;
        number.uri = "tel:+" + number.digits;
    } else {
        number = normalise_phone_number(main, local_area_code);
        number.phone_text += text.substr(main.size());
        number.uri = "tel:" + number.digits;
    }
    if (!extension.empty()) number.uri += ";ext=" + extension;
    return number;
}
