// Code page 437 for text that comes from elsewhere: letters with accents the
// code page lacks lose the accent, typographic punctuation becomes its plain
// form, Cyrillic is spelt in Latin letters.
#include <algorithm>
#include <iterator>

#include "platform/bytes.h"
#include "platform/cp437.h"
#include "platform/script_transliteration.h"
#include "platform/unicode_normalisation.h"

namespace platform {
namespace {

// Turns UTF-8 text into code page 437 bytes in one pass from left to right, noting each
// substitution beside the bytes it builds. Runs of printable ASCII are copied whole, and every
// other character falls through a fixed order of tests, from spelling in Latin letters to a final
// question mark. Two constant tables serve the later tests: one gives plain spellings by code
// point, the other joins a letter and a following accent into one byte. The pass carries state
// from character to character: whether the last byte may still take an accent, and how the current
// Greek run is treated.
struct PlainForm {
    char32_t code_point;
    // UTF-8, so "Ö" is two bytes here and has to be converted before it is stored. An empty text
    // means the character is dropped, as for 0x00AD; that differs from having no entry, which ends
    // in a question mark.
    const char* text;
};

// Sorted by code point.
constexpr PlainForm kPlainForms[] = {
    {0x00A6, "|"},    {0x00A8, "\""},  {0x00A9, "(C)"}, {0x00AD, ""},     {0x00AE, "(R)"},
    {0x00AF, "-"},    {0x00B3, "3"},   {0x00B4, "'"},   {0x00B8, ","},    {0x00B9, "1"},
    {0x00BE, "3/4"},  {0x00C0, "A"},   {0x00C1, "A"},   {0x00C2, "A"},    {0x00C3, "A"},
    {0x00C8, "E"},    {0x00CA, "E"},   {0x00CB, "E"},   {0x00CC, "I"},    {0x00CD, "I"},
    {0x00CE, "I"},    {0x00CF, "I"},   {0x00D0, "D"},   {0x00D2, "O"},    {0x00D3, "O"},
    {0x00D4, "O"},    {0x00D5, "O"},   {0x00D7, "x"},   {0x00D8, "O"},    {0x00D9, "U"},
    {0x00DA, "U"},    {0x00DB, "U"},   {0x00DD, "Y"},   {0x00DE, "Th"},   {0x00E3, "a"},
    {0x00F0, "d"},    {0x00F5, "o"},   {0x00F8, "o"},   {0x00FD, "y"},    {0x00FE, "th"},
    {0x0100, "A"},    {0x0101, "a"},   {0x0102, "A"},   {0x0103, "a"},    {0x0104, "A"},
    {0x0105, "a"},    {0x0106, "C"},   {0x0107, "c"},   {0x0108, "C"},    {0x0109, "c"},
    {0x010A, "C"},    {0x010B, "c"},   {0x010C, "C"},   {0x010D, "c"},    {0x010E, "D"},
    {0x010F, "d"},    {0x0110, "D"},   {0x0111, "d"},   {0x0112, "E"},    {0x0113, "e"},
    {0x0114, "E"},    {0x0115, "e"},   {0x0116, "E"},   {0x0117, "e"},    {0x0118, "E"},
    {0x0119, "e"},    {0x011A, "E"},   {0x011B, "e"},   {0x011C, "G"},    {0x011D, "g"},
    {0x011E, "G"},    {0x011F, "g"},   {0x0120, "G"},   {0x0121, "g"},    {0x0122, "G"},
    {0x0123, "g"},    {0x0124, "H"},   {0x0125, "h"},   {0x0126, "H"},    {0x0127, "h"},
    {0x0128, "I"},    {0x0129, "i"},   {0x012A, "I"},   {0x012B, "i"},    {0x012C, "I"},
    {0x012D, "i"},    {0x012E, "I"},   {0x012F, "i"},   {0x0130, "I"},    {0x0131, "i"},
    {0x0132, "IJ"},   {0x0133, "ij"},  {0x0134, "J"},   {0x0135, "j"},    {0x0136, "K"},
    {0x0137, "k"},    {0x0138, "k"},   {0x0139, "L"},   {0x013A, "l"},    {0x013B, "L"},
    {0x013C, "l"},    {0x013D, "L"},   {0x013E, "l"},   {0x013F, "L"},    {0x0140, "l"},
    {0x0141, "L"},    {0x0142, "l"},   {0x0143, "N"},   {0x0144, "n"},    {0x0145, "N"},
    {0x0146, "n"},    {0x0147, "N"},   {0x0148, "n"},   {0x0149, "'n"},   {0x014A, "N"},
    {0x014B, "n"},    {0x014C, "O"},   {0x014D, "o"},   {0x014E, "O"},    {0x014F, "o"},
    {0x0150, "Ö"},    {0x0151, "ö"},   {0x0152, "OE"},  {0x0153, "oe"},   {0x0154, "R"},
    {0x0155, "r"},    {0x0156, "R"},   {0x0157, "r"},   {0x0158, "R"},    {0x0159, "r"},
    {0x015A, "S"},    {0x015B, "s"},   {0x015C, "S"},   {0x015D, "s"},    {0x015E, "S"},
    {0x015F, "s"},    {0x0160, "S"},   {0x0161, "s"},   {0x0162, "T"},    {0x0163, "t"},
    {0x0164, "T"},    {0x0165, "t"},   {0x0166, "T"},   {0x0167, "t"},    {0x0168, "U"},
    {0x0169, "u"},    {0x016A, "U"},   {0x016B, "u"},   {0x016C, "U"},    {0x016D, "u"},
    {0x016E, "U"},    {0x016F, "u"},   {0x0170, "Ü"},   {0x0171, "ü"},    {0x0172, "U"},
    {0x0173, "u"},    {0x0174, "W"},   {0x0175, "w"},   {0x0176, "Y"},    {0x0177, "y"},
    {0x0178, "Y"},    {0x0179, "Z"},   {0x017A, "z"},   {0x017B, "Z"},    {0x017C, "z"},
    {0x017D, "Z"},    {0x017E, "z"},   {0x017F, "s"},   {0x0180, "b"},    {0x0181, "B"},
    {0x0187, "C"},    {0x0188, "c"},   {0x0189, "D"},   {0x018A, "D"},    {0x0191, "F"},
    {0x0193, "G"},    {0x0197, "I"},   {0x0198, "K"},   {0x0199, "k"},    {0x019A, "l"},
    {0x019D, "N"},    {0x019E, "n"},   {0x01A0, "O"},   {0x01A1, "o"},    {0x01A4, "P"},
    {0x01A5, "p"},    {0x01AB, "t"},   {0x01AC, "T"},   {0x01AD, "t"},    {0x01AE, "T"},
    {0x01AF, "U"},    {0x01B0, "u"},   {0x01B2, "V"},   {0x01B3, "Y"},    {0x01B4, "y"},
    {0x01B5, "Z"},    {0x01B6, "z"},   {0x01C4, "DZ"},  {0x01C5, "Dz"},   {0x01C6, "dz"},
    {0x01C7, "LJ"},   {0x01C8, "Lj"},  {0x01C9, "lj"},  {0x01CA, "NJ"},   {0x01CB, "Nj"},
    {0x01CC, "nj"},   {0x01CD, "A"},   {0x01CE, "a"},   {0x01CF, "I"},    {0x01D0, "i"},
    {0x01D1, "O"},    {0x01D2, "o"},   {0x01D3, "U"},   {0x01D4, "u"},    {0x01D5, "U"},
    {0x01D6, "u"},    {0x01D7, "U"},   {0x01D8, "u"},   {0x01D9, "U"},    {0x01DA, "u"},
    {0x01DB, "U"},    {0x01DC, "u"},   {0x01DE, "A"},   {0x01DF, "a"},    {0x01E0, "A"},
    {0x01E1, "a"},    {0x01E2, "Æ"},   {0x01E3, "æ"},   {0x01E4, "G"},    {0x01E5, "g"},
    {0x01E6, "G"},    {0x01E7, "g"},   {0x01E8, "K"},   {0x01E9, "k"},    {0x01EA, "O"},
    {0x01EB, "o"},    {0x01EC, "O"},   {0x01ED, "o"},   {0x01F0, "j"},    {0x01F1, "DZ"},
    {0x01F2, "Dz"},   {0x01F3, "dz"},  {0x01F4, "G"},   {0x01F5, "g"},    {0x01F8, "N"},
    {0x01F9, "n"},    {0x01FA, "A"},   {0x01FB, "a"},   {0x01FC, "Æ"},    {0x01FD, "æ"},
    {0x0200, "A"},    {0x0201, "a"},   {0x0202, "A"},   {0x0203, "a"},    {0x0204, "E"},
    {0x0205, "e"},    {0x0206, "E"},   {0x0207, "e"},   {0x0208, "I"},    {0x0209, "i"},
    {0x020A, "I"},    {0x020B, "i"},   {0x020C, "O"},   {0x020D, "o"},    {0x020E, "O"},
    {0x020F, "o"},    {0x0210, "R"},   {0x0211, "r"},   {0x0212, "R"},    {0x0213, "r"},
    {0x0214, "U"},    {0x0215, "u"},   {0x0216, "U"},   {0x0217, "u"},    {0x0218, "S"},
    {0x0219, "s"},    {0x021A, "T"},   {0x021B, "t"},   {0x021E, "H"},    {0x021F, "h"},
    {0x0221, "d"},    {0x0224, "Z"},   {0x0225, "z"},   {0x0226, "A"},    {0x0227, "a"},
    {0x0228, "E"},    {0x0229, "e"},   {0x022A, "O"},   {0x022B, "o"},    {0x022C, "O"},
    {0x022D, "o"},    {0x022E, "O"},   {0x022F, "o"},   {0x0230, "O"},    {0x0231, "o"},
    {0x0232, "Y"},    {0x0233, "y"},   {0x0234, "l"},   {0x0235, "n"},    {0x0236, "t"},
    {0x0237, "j"},    {0x023A, "A"},   {0x023B, "C"},   {0x023C, "c"},    {0x023D, "L"},
    {0x023E, "T"},    {0x023F, "s"},   {0x0240, "z"},   {0x0243, "B"},    {0x0244, "U"},
    {0x0246, "E"},    {0x0247, "e"},   {0x0248, "J"},   {0x0249, "j"},    {0x024C, "R"},
    {0x024D, "r"},    {0x024E, "Y"},   {0x024F, "y"},   {0x0401, "E"},    {0x0404, "Ye"},
    {0x0406, "I"},    {0x0407, "Yi"},  {0x040E, "U"},   {0x0410, "A"},    {0x0411, "B"},
    {0x0412, "V"},    {0x0413, "G"},   {0x0414, "D"},   {0x0415, "E"},    {0x0416, "Zh"},
    {0x0417, "Z"},    {0x0418, "I"},   {0x0419, "Y"},   {0x041A, "K"},    {0x041B, "L"},
    {0x041C, "M"},    {0x041D, "N"},   {0x041E, "O"},   {0x041F, "P"},    {0x0420, "R"},
    {0x0421, "S"},    {0x0422, "T"},   {0x0423, "U"},   {0x0424, "F"},    {0x0425, "Kh"},
    {0x0426, "Ts"},   {0x0427, "Ch"},  {0x0428, "Sh"},  {0x0429, "Shch"}, {0x042A, ""},
    {0x042B, "Y"},    {0x042C, ""},    {0x042D, "E"},   {0x042E, "Yu"},   {0x042F, "Ya"},
    {0x0430, "a"},    {0x0431, "b"},   {0x0432, "v"},   {0x0433, "g"},    {0x0434, "d"},
    {0x0435, "e"},    {0x0436, "zh"},  {0x0437, "z"},   {0x0438, "i"},    {0x0439, "y"},
    {0x043A, "k"},    {0x043B, "l"},   {0x043C, "m"},   {0x043D, "n"},    {0x043E, "o"},
    {0x043F, "p"},    {0x0440, "r"},   {0x0441, "s"},   {0x0442, "t"},    {0x0443, "u"},
    {0x0444, "f"},    {0x0445, "kh"},  {0x0446, "ts"},  {0x0447, "ch"},   {0x0448, "sh"},
    {0x0449, "shch"}, {0x044A, ""},    {0x044B, "y"},   {0x044C, ""},     {0x044D, "e"},
    {0x044E, "yu"},   {0x044F, "ya"},  {0x0451, "e"},   {0x0454, "ye"},   {0x0456, "i"},
    {0x0457, "yi"},   {0x045E, "u"},   {0x0490, "G"},   {0x0491, "g"},    {0x1E00, "A"},
    {0x1E01, "a"},    {0x1E02, "B"},   {0x1E03, "b"},   {0x1E04, "B"},    {0x1E05, "b"},
    {0x1E06, "B"},    {0x1E07, "b"},   {0x1E08, "C"},   {0x1E09, "c"},    {0x1E0A, "D"},
    {0x1E0B, "d"},    {0x1E0C, "D"},   {0x1E0D, "d"},   {0x1E0E, "D"},    {0x1E0F, "d"},
    {0x1E10, "D"},    {0x1E11, "d"},   {0x1E12, "D"},   {0x1E13, "d"},    {0x1E14, "E"},
    {0x1E15, "e"},    {0x1E16, "E"},   {0x1E17, "e"},   {0x1E18, "E"},    {0x1E19, "e"},
    {0x1E1A, "E"},    {0x1E1B, "e"},   {0x1E1C, "E"},   {0x1E1D, "e"},    {0x1E1E, "F"},
    {0x1E1F, "f"},    {0x1E20, "G"},   {0x1E21, "g"},   {0x1E22, "H"},    {0x1E23, "h"},
    {0x1E24, "H"},    {0x1E25, "h"},   {0x1E26, "H"},   {0x1E27, "h"},    {0x1E28, "H"},
    {0x1E29, "h"},    {0x1E2A, "H"},   {0x1E2B, "h"},   {0x1E2C, "I"},    {0x1E2D, "i"},
    {0x1E2E, "I"},    {0x1E2F, "i"},   {0x1E30, "K"},   {0x1E31, "k"},    {0x1E32, "K"},
    {0x1E33, "k"},    {0x1E34, "K"},   {0x1E35, "k"},   {0x1E36, "L"},    {0x1E37, "l"},
    {0x1E38, "L"},    {0x1E39, "l"},   {0x1E3A, "L"},   {0x1E3B, "l"},    {0x1E3C, "L"},
    {0x1E3D, "l"},    {0x1E3E, "M"},   {0x1E3F, "m"},   {0x1E40, "M"},    {0x1E41, "m"},
    {0x1E42, "M"},    {0x1E43, "m"},   {0x1E44, "N"},   {0x1E45, "n"},    {0x1E46, "N"},
    {0x1E47, "n"},    {0x1E48, "N"},   {0x1E49, "n"},   {0x1E4A, "N"},    {0x1E4B, "n"},
    {0x1E4C, "O"},    {0x1E4D, "o"},   {0x1E4E, "O"},   {0x1E4F, "o"},    {0x1E50, "O"},
    {0x1E51, "o"},    {0x1E52, "O"},   {0x1E53, "o"},   {0x1E54, "P"},    {0x1E55, "p"},
    {0x1E56, "P"},    {0x1E57, "p"},   {0x1E58, "R"},   {0x1E59, "r"},    {0x1E5A, "R"},
    {0x1E5B, "r"},    {0x1E5C, "R"},   {0x1E5D, "r"},   {0x1E5E, "R"},    {0x1E5F, "r"},
    {0x1E60, "S"},    {0x1E61, "s"},   {0x1E62, "S"},   {0x1E63, "s"},    {0x1E64, "S"},
    {0x1E65, "s"},    {0x1E66, "S"},   {0x1E67, "s"},   {0x1E68, "S"},    {0x1E69, "s"},
    {0x1E6A, "T"},    {0x1E6B, "t"},   {0x1E6C, "T"},   {0x1E6D, "t"},    {0x1E6E, "T"},
    {0x1E6F, "t"},    {0x1E70, "T"},   {0x1E71, "t"},   {0x1E72, "U"},    {0x1E73, "u"},
    {0x1E74, "U"},    {0x1E75, "u"},   {0x1E76, "U"},   {0x1E77, "u"},    {0x1E78, "U"},
    {0x1E79, "u"},    {0x1E7A, "U"},   {0x1E7B, "u"},   {0x1E7C, "V"},    {0x1E7D, "v"},
    {0x1E7E, "V"},    {0x1E7F, "v"},   {0x1E80, "W"},   {0x1E81, "w"},    {0x1E82, "W"},
    {0x1E83, "w"},    {0x1E84, "W"},   {0x1E85, "w"},   {0x1E86, "W"},    {0x1E87, "w"},
    {0x1E88, "W"},    {0x1E89, "w"},   {0x1E8A, "X"},   {0x1E8B, "x"},    {0x1E8C, "X"},
    {0x1E8D, "x"},    {0x1E8E, "Y"},   {0x1E8F, "y"},   {0x1E90, "Z"},    {0x1E91, "z"},
    {0x1E92, "Z"},    {0x1E93, "z"},   {0x1E94, "Z"},   {0x1E95, "z"},    {0x1E96, "h"},
    {0x1E97, "t"},    {0x1E98, "w"},   {0x1E99, "y"},   {0x1E9E, "SS"},   {0x1EA0, "A"},
    {0x1EA1, "a"},    {0x1EA2, "A"},   {0x1EA3, "a"},   {0x1EA4, "A"},    {0x1EA5, "a"},
    {0x1EA6, "A"},    {0x1EA7, "a"},   {0x1EA8, "A"},   {0x1EA9, "a"},    {0x1EAA, "A"},
    {0x1EAB, "a"},    {0x1EAC, "A"},   {0x1EAD, "a"},   {0x1EAE, "A"},    {0x1EAF, "a"},
    {0x1EB0, "A"},    {0x1EB1, "a"},   {0x1EB2, "A"},   {0x1EB3, "a"},    {0x1EB4, "A"},
    {0x1EB5, "a"},    {0x1EB6, "A"},   {0x1EB7, "a"},   {0x1EB8, "E"},    {0x1EB9, "e"},
    {0x1EBA, "E"},    {0x1EBB, "e"},   {0x1EBC, "E"},   {0x1EBD, "e"},    {0x1EBE, "E"},
    {0x1EBF, "e"},    {0x1EC0, "E"},   {0x1EC1, "e"},   {0x1EC2, "E"},    {0x1EC3, "e"},
    {0x1EC4, "E"},    {0x1EC5, "e"},   {0x1EC6, "E"},   {0x1EC7, "e"},    {0x1EC8, "I"},
    {0x1EC9, "i"},    {0x1ECA, "I"},   {0x1ECB, "i"},   {0x1ECC, "O"},    {0x1ECD, "o"},
    {0x1ECE, "O"},    {0x1ECF, "o"},   {0x1ED0, "O"},   {0x1ED1, "o"},    {0x1ED2, "O"},
    {0x1ED3, "o"},    {0x1ED4, "O"},   {0x1ED5, "o"},   {0x1ED6, "O"},    {0x1ED7, "o"},
    {0x1ED8, "O"},    {0x1ED9, "o"},   {0x1EDA, "O"},   {0x1EDB, "o"},    {0x1EDC, "O"},
    {0x1EDD, "o"},    {0x1EDE, "O"},   {0x1EDF, "o"},   {0x1EE0, "O"},    {0x1EE1, "o"},
    {0x1EE2, "O"},    {0x1EE3, "o"},   {0x1EE4, "U"},   {0x1EE5, "u"},    {0x1EE6, "U"},
    {0x1EE7, "u"},    {0x1EE8, "U"},   {0x1EE9, "u"},   {0x1EEA, "U"},    {0x1EEB, "u"},
    {0x1EEC, "U"},    {0x1EED, "u"},   {0x1EEE, "U"},   {0x1EEF, "u"},    {0x1EF0, "U"},
    {0x1EF1, "u"},    {0x1EF2, "Y"},   {0x1EF3, "y"},   {0x1EF4, "Y"},    {0x1EF5, "y"},
    {0x1EF6, "Y"},    {0x1EF7, "y"},   {0x1EF8, "Y"},   {0x1EF9, "y"},    {0x2002, " "},
    {0x2003, " "},    {0x2004, " "},   {0x2005, " "},   {0x2006, " "},    {0x2007, " "},
    {0x2008, " "},    {0x2009, " "},   {0x200A, " "},   {0x2010, "-"},    {0x2011, "-"},
    {0x2012, "-"},    {0x2013, "-"},   {0x2014, "-"},   {0x2015, "-"},    {0x2018, "'"},
    {0x2019, "'"},    {0x201A, "'"},   {0x201B, "'"},   {0x201C, "\""},   {0x201D, "\""},
    {0x201E, "\""},   {0x201F, "\""},  {0x2022, "*"},   {0x2023, ">"},    {0x2026, "..."},
    {0x202F, " "},    {0x2032, "'"},   {0x2033, "\""},  {0x2039, "<"},    {0x203A, ">"},
    {0x2044, "/"},    {0x20AC, "EUR"}, {0x2116, "No"},  {0x2122, "TM"},   {0x2212, "-"},
    {0xFB00, "ff"},   {0xFB01, "fi"},  {0xFB02, "fl"},  {0xFB03, "ffi"},  {0xFB04, "ffl"},
};

// plain_form searches this table by halving, so an entry out of order could make lookups miss
// entries that are there. The check turns such a slip into a compile error.
static_assert(std::is_sorted(std::begin(kPlainForms), std::end(kPlainForms),
                             [](const PlainForm& a, const PlainForm& b) {
                                 // Two equal code points in a row would still pass, and the lookup
                                 // would then use the first of them.
                                 return a.code_point < b.code_point;
                             }));

// Greek, monotonic and polytonic.
bool is_greek(char32_t cp) {
    return (cp >= 0x0370 && cp < 0x0400) || (cp >= 0x1F00 && cp < 0x2000);
}

// Bytes above 0x7F are not letters here, even where code page 437 shows an accented letter for
// them.
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Takes in 0x7F and the range 0x80 to 0x9F as well as the codes below 0x20. A tab or a line end is
// therefore one space each, and CR LF becomes two.
bool is_control(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

// Returns nullptr when the table has no entry. Callers must test for that and not for an empty
// text, which is a valid answer.
const char* plain_form(char32_t cp) {
    auto it = std::lower_bound(std::begin(kPlainForms), std::end(kPlainForms), cp,
                               [](const PlainForm& f, char32_t c) { return f.code_point < c; });
    // The search stops at the first entry not below cp, which may be a different character or the
    // end of the table. Looking up 0x00A7 stops at 0x00A8 and must give nullptr. The end is tested
    // first because it cannot be dereferenced.
    return it != std::end(kPlainForms) && it->code_point == cp ? it->text : nullptr;
}

}  // namespace

Cp437Conversion utf8_to_cp437_transliterated(std::string_view text) {
    // Read in one form, so that what looks alike is written alike (most
    // text is in it already); the form is changed further below where a
    // letter is known only by its parts.
    std::string room;
    std::string_view utf8 = text;
    if (!is_normalised(text)) {
        room = normalised_text(text);
        utf8 = room;
    }
    Cp437Conversion out;
    out.bytes.reserve(utf8.size());
    bool after_letter = false;  // the last byte written came from a plain ASCII letter
    std::string latin;
    size_t greek_run_end = 0;  // the run of Greek letters the text is in
    bool greek_run_spelt = false;
    for (size_t i = 0; i < utf8.size();) {
        // Printable ASCII, most of any text, stands for itself.
        if (size_t run = printable_ascii_end(utf8, i); run > i) {
            out.bytes.append(utf8.data() + i, run - i);
            i = run;
            after_letter = true;
            continue;
        }
        Utf8Char c = decode_utf8(utf8, i);
        std::string_view original = utf8.substr(i, c.length);
        auto change = [&](std::string_view from, std::string_view to) {
            out.changes.push_back({std::string(from), std::string(to)});
        };
        bool word_start = out.bytes.empty() || !is_ascii_letter(out.bytes.back());
        // A Greek word is spelt in Latin letters whole, not partly with the
        // few Greek letters code page 437 has; those letters alone (π, Ω, as
        // a record holds them) stay as they are.
        if (c.valid && is_greek(c.code_point) && i >= greek_run_end) {
            greek_run_end = i;
            greek_run_spelt = false;
            for (Utf8Char g;
                 greek_run_end < utf8.size() && (g = decode_utf8(utf8, greek_run_end)).valid &&
                 (is_greek(g.code_point) || is_combining_mark(g.code_point));
                 greek_run_end += g.length)
                greek_run_spelt = greek_run_spelt || !unicode_to_cp437(g.code_point);
        }
        bool spelt =
            c.valid && c.code_point >= 0x0370 && (!is_greek(c.code_point) || greek_run_spelt);
        if (size_t n = spelt ? romanized(utf8, i, word_start, latin) : 0) {
            out.bytes += latin;
            change(utf8.substr(i, n), latin);
            i += n;
            after_letter = false;
            continue;
        }
        i += c.length;
        bool letter = false;
        if (c.valid && c.code_point >= 0x20 && c.code_point < 0x7F) {
            out.bytes += static_cast<char>(c.code_point);
            letter = true;
        } else if (!c.valid) {
            out.bytes += '?';
            change(original, "?");
        } else if (is_control(c.code_point)) {
            out.bytes += ' ';
            change(original, " ");
        } else if (auto b = unicode_to_cp437(c.code_point)) {
            out.bytes += static_cast<char>(*b);
        } else if (is_combining_mark(c.code_point)) {
            // A mark that no letter before it takes with it (the text is in
            // NFC): dropped, named with the letter it went with.
            std::string base = after_letter ? std::string(1, out.bytes.back()) : "";
            change(base + std::string(original), base);
        } else if (const char* plain = plain_form(c.code_point)) {
            // A plain form may itself be a letter code page 437 has: ő as ö.
            std::string written = utf8_to_cp437(plain);
            out.bytes += written;
            change(original, written);
        } else if (CanonicalParts parts = canonical_parts(c.code_point); parts.first) {
            // A letter known only by what it is made of (ἀ, ǖ) is read again
            // as those: its letter spelt, its marks dropped as accents are.
            std::string made_of;
            append_utf8(made_of, parts.first);
            if (parts.second) append_utf8(made_of, parts.second);
            size_t at = i - c.length;
            if (utf8.data() != room.data()) room.assign(utf8);
            room.replace(at, c.length, made_of);
            utf8 = room;
            if (greek_run_end > at) greek_run_end += made_of.size() - c.length;
            i = at;
            continue;
        } else {
            out.bytes += '?';
            change(original, "?");
        }
        after_letter = letter;
    }
    return out;
}

}  // namespace platform
