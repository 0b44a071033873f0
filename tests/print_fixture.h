// What the label and envelope tests share: a phone book of full records,
// the Print menu's commands and the printer's bytes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/text.h"
#include "tests/harness.h"

inline const std::string kEsc = "\x1b";
inline const std::string kInit = "\x1b@";
inline const std::string kCompressedInit = "\x1b@\x1bg";
inline const std::string kFormFeed = "\x0c";
inline const std::string kCrLf = "\r\n";

// A PH.DAT line holding the nine fields in their order in memory (Name,
// Address, City/St/Zip, Phone1, Phone2, Notes1 to Notes4), category 0.
inline std::string full_record_line(const std::array<std::string, 9>& f) {
    const std::string s(1, '\x14');
    return "$" + s + f[0] + s + s + f[1] + s + s + f[2] + s + s + s + f[3] + s + f[4] + s + f[5] +
           s + f[6] + s + f[7] + s + f[8] + s + "0" + s + std::string(7, '\x14') + "\r\n";
}

// The 32-character field of a text.
inline std::string f32(const std::string& text) {
    return pad(text, 32);
}

// A CARDX.LBL line in the program's own format.
inline std::string layout_line(const std::string& description, const std::array<int, 9>& v) {
    std::string line = pad(description, 60);
    for (int value : v)
        line += "~" + right_aligned(value, 2);
    return line + "~\r\n";
}

inline void choose_print_item(const std::string& letter) {
    headless::alt_tap();
    headless::type("p");
    headless::type(letter);
}
