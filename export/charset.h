// The text of a value from another program, made UTF-8.
#pragma once

#include <string>
#include <string_view>

// UTF-8 text stays as it is; text in Windows-1252 (and so ISO 8859-1), as
// older programs write it, is converted.
std::string as_utf8(std::string_view text);
// Text in the character set a vCard names: UTF-8, US-ASCII, ISO-8859-1 or
// Windows-1252 are known; other names are read as as_utf8() reads.
std::string as_utf8(std::string_view text, std::string_view charset);
