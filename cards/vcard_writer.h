// vCards written: a record's card as the export makes it, and the escaping
// and folding of single content lines for the card rewriting.
#pragma once

#include <string>
#include <string_view>

#include "cards/contact.h"
#include "data/records.h"

// One BEGIN:VCARD ... END:VCARD of a record, version 4.0, UTF-8, CR LF line
// ends, lines folded at 75 octets: its parts, the category's name in UTF-8
// ("" for none) and the UID's text (none when "").
void append_vcard(std::string& out, const Record& record, std::string_view category,
                  std::string_view uid);
// The same card written at `at`, which has space for kLongestRecordCard
// bytes; returns where it ends. A field's 32 bytes take at most 96 in UTF-8
// (escapes 64), so a card with a category's name (16 characters) and a UID
// of the export's 45 bytes takes well under this.
constexpr size_t kLongestRecordCard = 4096;
char* put_vcard(char* at, const ExportedParts& parts, std::string_view category,
                std::string_view uid);

// A text value with backslash, comma, semicolon and line breaks escaped.
std::string vcard_escaped(std::string_view text);
// One content line, folded at 75 octets, with its CR LF.
void append_content_line(std::string& out, std::string_view line);
