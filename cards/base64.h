// Base64 (RFC 4648), as vCards and LDIF carry values in it.
#pragma once

#include <string>
#include <string_view>

// The bytes of a base64 text; characters outside the alphabet (line breaks,
// blanks) are skipped and the text ends at its first "=".
std::string base64_decoded(std::string_view text);
std::string base64_encoded(std::string_view bytes);
