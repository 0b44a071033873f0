// Key texts: one character for an ordinary key, character 0 and the PC scan
// code for an extended key.
#pragma once

#include <string>

namespace keys {

inline std::string extended(int scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

inline const std::string kTab = "\t";
inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";
inline const std::string kBackspace = "\b";
inline const std::string kShiftTab = extended(15);
inline const std::string kUp = extended(72);
inline const std::string kDown = extended(80);
inline const std::string kLeft = extended(75);
inline const std::string kRight = extended(77);
inline const std::string kPgUp = extended(73);
inline const std::string kPgDn = extended(81);
inline const std::string kHome = extended(71);
inline const std::string kEnd = extended(79);
inline const std::string kIns = extended(82);
inline const std::string kDel = extended(83);
inline std::string function_key(int n) {
    return extended(58 + n);
}  // F1 = 59
// Shift+F1 to Shift+F10, the PC's codes 84 to 93.
inline std::string shift_function_key(int n) {
    return extended(83 + n);
}

// F1 to F10 as a number 1 to 10, or 0 for any other key.
inline int function_key_number(const std::string& key) {
    if (key.size() != 2 || key[0] != '\0') return 0;
    int scan = static_cast<unsigned char>(key[1]);
    return (scan >= 59 && scan <= 68) ? scan - 58 : 0;
}

inline bool is_control_character(const std::string& key) {
    return key.size() == 1 && static_cast<unsigned char>(key[0]) < 32;
}

}  // namespace keys
