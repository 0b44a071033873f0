// Latin letters for the scripts code page 437 lacks whole: Greek (ELOT 743),
// Korean Hangul (Revised Romanization, computed from the syllable), Japanese
// kana (Hepburn), Hebrew and Arabic (a letter each). Used by the
// transliteration to code page 437 (platform/cp437_transliteration.cpp).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Reads the character of `utf8` at `at`, with what follows it where the
// spelling depends on it (Greek "ου", kana "きゃ", "っ"). Returns how many
// bytes it read, 0 when the character is of none of these scripts; the
// letters go to `latin` ("" for a mark that is only dropped). Hangul and
// kana, which have no capitals, start a word with one when `word_start`.
size_t romanized(std::string_view utf8, size_t at, bool word_start, std::string& latin);

// Whether the text holds a letter of a script other than Latin: a name in
// it is best replaced by the Latin spelling its card gives, where it gives one.
bool has_non_latin_letters(std::string_view utf8);

}  // namespace platform
