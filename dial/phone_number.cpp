/*
 * Sorts a phone field by its number of digits: 911, seven digits, or eleven starting with 1 (ten
 * are completed to that) make it valid.
 */
#include "dial/phone_number.h"

#include "core/text.h"

namespace {

constexpr char kEmergency[] = "911";
constexpr size_t kLocalDigits = 7;
constexpr size_t kWithAreaCode = 10;
constexpr size_t kLongDistanceDigits = 11;

}  // namespace

PhoneNumber normalise_phone_number(std::string_view field, std::string_view local_area_code) {
    PhoneNumber number;
    number.phone_text = trim(field);
    for (char c : number.phone_text) {
        if (c >= '0' && c <= '9') number.digits += c;
    }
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
    // Inside the local area only the last seven digits are dialed: with area code 212, "(212)
    // 555-0123" becomes 12125550123, then 5550123, and is still shown with "1-".
    if (number.digits.substr(1, 3) == trim(local_area_code)) {
        number.local = true;
        number.digits = number.digits.substr(kLongDistanceDigits - kLocalDigits);
    }
    return number;
}
