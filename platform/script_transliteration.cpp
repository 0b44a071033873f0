#include "platform/script_transliteration.h"

#include <algorithm>
#include <iterator>

#include "platform/cp437.h"

namespace platform {
namespace {

// One character and its spelling. An empty spelling means the character is read but yields
// nothing; a capital spelt with two letters is stored as "Th", and romanized() raises the second
// letter where needed.
struct Letter {
    char32_t code_point;
    const char* latin;
};

// Greek by ELOT 743, Hebrew and Arabic a letter each; sorted by code point.
// The pairs of Greek that read as one sound ("ου", "αυ", "ευ") are in
// kGreekPairs.
constexpr Letter kLetters[] = {
    {0x0386, "A"},
    {0x0388, "E"},
    {0x0389, "I"},
    {0x038A, "I"},
    {0x038C, "O"},
    {0x038E, "Y"},
    {0x038F, "O"},
    {0x0390, "i"},
    {0x0391, "A"},
    {0x0392, "V"},
    {0x0393, "G"},
    {0x0394, "D"},
    {0x0395, "E"},
    {0x0396, "Z"},
    {0x0397, "I"},
    {0x0398, "Th"},
    {0x0399, "I"},
    {0x039A, "K"},
    {0x039B, "L"},
    {0x039C, "M"},
    {0x039D, "N"},
    {0x039E, "X"},
    {0x039F, "O"},
    {0x03A0, "P"},
    {0x03A1, "R"},
    {0x03A3, "S"},
    {0x03A4, "T"},
    {0x03A5, "Y"},
    {0x03A6, "F"},
    {0x03A7, "Ch"},
    {0x03A8, "Ps"},
    {0x03A9, "O"},
    {0x03AA, "I"},
    {0x03AB, "Y"},
    {0x03AC, "a"},
    {0x03AD, "e"},
    {0x03AE, "i"},
    {0x03AF, "i"},
    {0x03B0, "y"},
    {0x03B1, "a"},
    {0x03B2, "v"},
    {0x03B3, "g"},
    {0x03B4, "d"},
    {0x03B5, "e"},
    {0x03B6, "z"},
    {0x03B7, "i"},
    {0x03B8, "th"},
    {0x03B9, "i"},
    {0x03BA, "k"},
    {0x03BB, "l"},
    {0x03BC, "m"},
    {0x03BD, "n"},
    {0x03BE, "x"},
    {0x03BF, "o"},
    {0x03C0, "p"},
    {0x03C1, "r"},
    {0x03C2, "s"},
    {0x03C3, "s"},
    {0x03C4, "t"},
    {0x03C5, "y"},
    {0x03C6, "f"},
    {0x03C7, "ch"},
    {0x03C8, "ps"},
    {0x03C9, "o"},
    {0x03CA, "i"},
    {0x03CB, "y"},
    {0x03CC, "o"},
    {0x03CD, "y"},
    {0x03CE, "o"},
    // Hebrew
    {0x05D0, "a"},
    {0x05D1, "b"},
    {0x05D2, "g"},
    {0x05D3, "d"},
    {0x05D4, "h"},
    {0x05D5, "v"},
    {0x05D6, "z"},
    {0x05D7, "ch"},
    {0x05D8, "t"},
    {0x05D9, "y"},
    {0x05DA, "k"},
    {0x05DB, "k"},
    {0x05DC, "l"},
    {0x05DD, "m"},
    {0x05DE, "m"},
    {0x05DF, "n"},
    {0x05E0, "n"},
    {0x05E1, "s"},
    {0x05E2, "'"},
    {0x05E3, "f"},
    {0x05E4, "p"},
    {0x05E5, "ts"},
    {0x05E6, "ts"},
    {0x05E7, "k"},
    {0x05E8, "r"},
    {0x05E9, "sh"},
    {0x05EA, "t"},
    // Arabic
    {0x0621, "'"},
    {0x0622, "a"},
    {0x0623, "a"},
    {0x0624, "'"},
    {0x0625, "i"},
    {0x0626, "'"},
    {0x0627, "a"},
    {0x0628, "b"},
    {0x0629, "a"},
    {0x062A, "t"},
    {0x062B, "th"},
    {0x062C, "j"},
    {0x062D, "h"},
    {0x062E, "kh"},
    {0x062F, "d"},
    {0x0630, "dh"},
    {0x0631, "r"},
    {0x0632, "z"},
    {0x0633, "s"},
    {0x0634, "sh"},
    {0x0635, "s"},
    {0x0636, "d"},
    {0x0637, "t"},
    {0x0638, "z"},
    {0x0639, "'"},
    {0x063A, "gh"},
    {0x0640, ""},
    {0x0641, "f"},
    {0x0642, "q"},
    {0x0643, "k"},
    {0x0644, "l"},
    {0x0645, "m"},
    {0x0646, "n"},
    {0x0647, "h"},
    {0x0648, "w"},
    {0x0649, "a"},
    {0x064A, "y"},
    {0x0660, "0"},
    {0x0661, "1"},
    {0x0662, "2"},
    {0x0663, "3"},
    {0x0664, "4"},
    {0x0665, "5"},
    {0x0666, "6"},
    {0x0667, "7"},
    {0x0668, "8"},
    {0x0669, "9"},
    {0x067E, "p"},
    {0x0686, "ch"},
    {0x06A9, "k"},
    {0x06AF, "g"},
    {0x06CC, "y"},
};

// The binary search in romanized() needs this order, so an entry put in the wrong place stops the
// build. Equal code points would pass the check, and the search would then find the first of them.
static_assert(std::is_sorted(std::begin(kLetters), std::end(kLetters),
                             [](const Letter& a, const Letter& b) {
                                 return a.code_point < b.code_point;
                             }));

struct GreekPair {
    char32_t first, second;
    const char* latin;
};
// Matching is exact, so every combination of case and accent needs its own entry. An upsilon with
// diaeresis is not listed, which keeps "αϋ" as two letters, "ay".
constexpr GreekPair kGreekPairs[] = {
    {0x03BF, 0x03C5, "ou"}, {0x039F, 0x03A5, "OU"}, {0x039F, 0x03C5, "Ou"}, {0x03BF, 0x03CD, "ou"},
    {0x03B1, 0x03C5, "av"}, {0x0391, 0x03C5, "Av"}, {0x0391, 0x03A5, "AV"}, {0x03B5, 0x03C5, "ev"},
    {0x0395, 0x03C5, "Ev"}, {0x0395, 0x03A5, "EV"}, {0x03B1, 0x03CD, "av"}, {0x03B5, 0x03CD, "ev"},
};

// Hiragana from ぁ (3041) to ゖ (3096); katakana is the same 0x60 higher.
constexpr const char* kKana[] = {
    "a",  "a",  "i",   "i",  "u",  "u",   "e",  "e",   "o",  "o",  "ka", "ga", "ki", "gi", "ku",
    "gu", "ke", "ge",  "ko", "go", "sa",  "za", "shi", "ji", "su", "zu", "se", "ze", "so", "zo",
    "ta", "da", "chi", "ji", "",   "tsu", "zu", "te",  "de", "to", "do", "na", "ni", "nu", "ne",
    "no", "ha", "ba",  "pa", "hi", "bi",  "pi", "fu",  "bu", "pu", "he", "be", "pe", "ho", "bo",
    "po", "ma", "mi",  "mu", "me", "mo",  "ya", "ya",  "yu", "yu", "yo", "yo", "ra", "ri", "ru",
    "re", "ro", "wa",  "wa", "i",  "e",   "o",  "n",   "vu", "ka", "ke",
};
constexpr char32_t kFirstKana = 0x3041, kLastKana = 0x3096, kKatakanaOffset = 0x60;
// The table is indexed by code point minus kFirstKana without a bounds check, so it must have
// 0x3096 - 0x3041 + 1 = 86 entries.
static_assert(std::size(kKana) == kLastKana - kFirstKana + 1);
// The small tsu is given as hiragana and is compared after folding. The other two lie above the
// last katakana that is_kana() accepts, so romanized() handles them itself.
constexpr char32_t kSmallTsu = 0x3063, kLongVowel = 0x30FC, kMiddleDot = 0x30FB;

// Hangul: initial consonants, vowels and final consonants of a syllable.
constexpr const char* kInitials[] = {"g",  "kk", "n", "d",  "tt", "r", "m", "b", "pp", "s",
                                     "ss", "",   "j", "jj", "ch", "k", "t", "p", "h"};
constexpr const char* kVowels[] = {"a",  "ae", "ya", "yae", "eo", "e",  "yeo",
                                   "ye", "o",  "wa", "wae", "oe", "yo", "u",
                                   "wo", "we", "wi", "yu",  "eu", "ui", "i"};
constexpr const char* kFinals[] = {"",  "k",  "k", "k", "n", "n", "n", "t", "l", "k",
                                   "m", "l",  "l", "l", "p", "l", "m", "p", "p", "t",
                                   "t", "ng", "t", "t", "k", "t", "p", "t"};
// The range holds 19 initials * 21 vowels * 28 finals = 11172 syllables, the sizes of the three
// tables; hangul() relies on that to stay within them.
constexpr char32_t kFirstSyllable = 0xAC00, kLastSyllable = 0xD7A3;

// Folds katakana onto hiragana so that one table serves both: 0x30AD becomes 0x304D, "ki".
// Anything else passes through unchanged.
char32_t hiragana_of(char32_t cp) {
    if (cp >= kFirstKana + kKatakanaOffset && cp <= kLastKana + kKatakanaOffset)
        return cp - kKatakanaOffset;
    return cp;
}

bool is_kana(char32_t cp) {
    cp = hiragana_of(cp);
    return cp >= kFirstKana && cp <= kLastKana;
}

// Expects a code point already folded by hiragana_of(). The full-sized ya, yu and yo share these
// spellings in the table but must not join the syllable before them.
bool is_small_y(char32_t hiragana) {
    return hiragana == 0x3083 || hiragana == 0x3085 || hiragana == 0x3087;
}

void capitalise(std::string& latin, bool word_start) {
    if (word_start && !latin.empty() && latin[0] >= 'a' && latin[0] <= 'z') latin[0] -= 'a' - 'A';
}

// Kana, with a small ya/yu/yo joined to the syllable before it ("kya",
// "sha") and a small tsu doubling the consonant after it ("kitte").
size_t kana(std::string_view utf8, size_t at, bool word_start, std::string& latin) {
    Utf8Char c = decode_utf8(utf8, at);
    char32_t h = hiragana_of(c.code_point);
    size_t used = c.length;
    auto next = [&](size_t from) {
        return from < utf8.size() ? decode_utf8(utf8, from) : Utf8Char{};
    };
    if (h == kSmallTsu) {
        Utf8Char after = next(at + used);
        if (after.valid && is_kana(after.code_point) &&
            hiragana_of(after.code_point) != kSmallTsu) {
            std::string rest;
            used += kana(utf8, at + used, false, rest);
            bool doubles =
                !rest.empty() && std::string_view("aeioun").find(rest[0]) == std::string_view::npos;
            latin = !doubles ? rest : rest.starts_with("ch") ? "t" + rest : rest[0] + rest;
        } else {
            latin = "tsu";  // nothing to double: the kana as it is named
        }
        capitalise(latin, word_start);
        return used;
    }
    latin = kKana[h - kFirstKana];
    Utf8Char after = next(at + used);
    if (after.valid && is_kana(after.code_point) && is_small_y(hiragana_of(after.code_point)) &&
        latin.size() >= 2 && latin.back() == 'i') {
        std::string y = kKana[hiragana_of(after.code_point) - kFirstKana];
        latin.pop_back();
        bool palatal = latin == "sh" || latin == "ch" || latin == "j";
        latin += palatal ? y.substr(1) : y;
        used += after.length;
    }
    capitalise(latin, word_start);
    return used;
}

size_t hangul(char32_t cp, size_t length, bool word_start, std::string& latin) {
    unsigned s = cp - kFirstSyllable;
    // The final changes fastest, then the vowel, then the initial. For 한 (0xD55C), s is 10588:
    // 10588 / 588 = 18 is "h", 378 % 21 = 0 is "a", and 10588 % 28 = 4 is "n", giving "han".
    // Neighbouring syllables do not affect the spelling.
    latin = std::string(kInitials[s / (21 * 28)]) + kVowels[s / 28 % 21] + kFinals[s % 28];
    capitalise(latin, word_start);
    return length;
}

}  // namespace

size_t romanized(std::string_view utf8, size_t at, bool word_start, std::string& latin) {
    latin.clear();
    Utf8Char c = decode_utf8(utf8, at);
    if (!c.valid) return 0;
    char32_t cp = c.code_point;
    if (cp >= kFirstSyllable && cp <= kLastSyllable) return hangul(cp, c.length, word_start, latin);
    if (is_kana(cp)) return kana(utf8, at, word_start, latin);
    if (cp == kMiddleDot) {
        latin = " ";
        return c.length;
    }
    if (cp == kLongVowel) {
        // It lengthens the vowel of the kana before it, which the spelling
        // leaves short; with no kana before it, it is a dash.
        size_t before = at;
        while (before > 0 && (static_cast<unsigned char>(utf8[--before]) & 0xC0) == 0x80) {
        }
        char32_t previous = at > 0 ? decode_utf8(utf8, before).code_point : 0;
        latin = is_kana(previous) || previous == kLongVowel ? "" : "-";
        return c.length;
    }
    // Hebrew points and Arabic vowel marks are left out, as Latin spelling does.
    if ((cp >= 0x0591 && cp <= 0x05C7) || (cp >= 0x064B && cp <= 0x0652)) return c.length;
    if (at + c.length < utf8.size()) {
        Utf8Char after = decode_utf8(utf8, at + c.length);
        for (const auto& pair : kGreekPairs) {
            if (pair.first == cp && pair.second == after.code_point) {
                latin = pair.latin;
                return c.length + after.length;
            }
        }
    }
    auto it = std::lower_bound(std::begin(kLetters), std::end(kLetters), cp,
                               [](const Letter& l, char32_t x) { return l.code_point < x; });
    if (it == std::end(kLetters) || it->code_point != cp) return 0;
    latin = it->latin;
    // A capital spelt with two letters is all capitals in a word of capitals.
    if (latin.size() == 2 && latin[0] >= 'A' && latin[0] <= 'Z' && at + c.length < utf8.size()) {
        Utf8Char after = decode_utf8(utf8, at + c.length);
        if (after.code_point >= 0x0391 && after.code_point <= 0x03AB) latin[1] -= 'a' - 'A';
    }
    return c.length;
}

bool has_non_latin_letters(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        Utf8Char c = decode_utf8(utf8, i);
        char32_t cp = c.code_point;
        // Whole ranges are tested, so punctuation inside them counts as well. The gap from 0x1D00
        // to 0x2E80 leaves out the additional Latin letters and general punctuation such as dashes
        // and curly quotes.
        if (c.valid &&
            ((cp >= 0x0370 && cp < 0x1D00) || (cp >= 0x2E80 && cp < 0xD800) ||
             (cp >= 0xF900 && cp < 0xFB00) || (cp >= 0xFF66 && cp < 0xFFE0) || cp >= 0x20000))
            return true;
        // Invalid bytes are stepped over by this length too, so the loop ends only if
        // decode_utf8() reports at least one byte for them.
        i += c.length;
    }
    return false;
}

}  // namespace platform
