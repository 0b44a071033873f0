// The number the modem dials for a phone field: its digits, told apart into
// local and long-distance calls by the local area code.
#pragma once

#include <string>
#include <string_view>

struct PhoneNumber {
    bool valid = false;
    std::string digits;  // what the modem dials
    bool local = false;
    std::string phone_text;  // the field as the messages show it
    // A 10-digit number got the long-distance prefix "1-": the field should
    // become the phone text.
    bool completed = false;
};

// `field` is the phone field, `local_area_code` the setting text as typed.
PhoneNumber normalise_phone_number(std::string_view field, std::string_view local_area_code);
