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
    std::string uri;  // for a phone application: "tel:+13125551234;ext=12"
};

// `field` is the phone field, `local_area_code` the setting text as typed.
PhoneNumber normalise_phone_number(std::string_view field, std::string_view local_area_code);

// The number for a phone application, as a tel: URI (RFC 3966) in `uri`: a
// field written with "+" is a global number, all of its digits (7 to 15,
// as E.164 allows); any other is normalised as for the modem and its
// digits are the ones the modem would dial. An extension at the end of the
// field (" x12", " ext. 12", as the import writes a tel: URI's) goes into
// ";ext=" rather than among the digits.
PhoneNumber tel_number(std::string_view field, std::string_view local_area_code);
