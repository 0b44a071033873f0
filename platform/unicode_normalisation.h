// Unicode text brought to one form before it becomes code page 437, so that
// text that looks the same is written the same however it was encoded.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text with its format characters dropped (direction marks and
// embeddings, joiners, a byte-order mark inside the text, variation
// selectors), the halfwidth and fullwidth forms and the ideographic space
// as the characters of the usual width they stand for (their NFKC), then in
// NFC: a letter and its combining marks as the one character Unicode has
// for them (e and U+0301 as é, た and U+3099 as だ), conjoining jamo as their
// Hangul syllable. Decompositions are known for the scripts the
// transliteration spells; malformed bytes stay as they are.
std::string normalised_text(std::string_view utf8);
// Whether normalised_text() gives the text as it is, as it does for most:
// no format character, width form, mark or jamo to join, nor a character
// NFC writes otherwise. Looked at before the text is copied.
bool is_normalised(std::string_view utf8);

// The characters a character is canonically made of (`second` 0 when it
// stands for one other character), or none (`first` 0).
struct CanonicalParts {
    char32_t first = 0, second = 0;
};
CanonicalParts canonical_parts(char32_t code_point);

// Whether the character is a combining mark: one of canonical combining
// class other than 0, or of the block of combining diacritical marks.
bool is_combining_mark(char32_t code_point);

}  // namespace platform
