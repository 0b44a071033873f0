#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace platform {
namespace {

// The position of an entry is its byte value, so an entry added or dropped in the middle shifts
// all that follow. The control range holds the symbols shown on screen, not control codes.
constexpr std::array<char16_t, 256> kGlyphs = {
    // 0x00
    u' ',
    u'☺',
    u'☻',
    u'♥',
    u'♦',
    u'♣',
    u'♠',
    u'•',
    u'◘',
    u'○',
    u'◙',
    u'♂',
    u'♀',
    u'♪',
    u'♫',
    u'☼',
    // 0x10
    u'►',
    u'◄',
    u'↕',
    u'‼',
    u'¶',
    u'§',
    u'▬',
    u'↨',
    u'↑',
    u'↓',
    u'→',
    u'←',
    u'∟',
    u'↔',
    u'▲',
    u'▼',
    // 0x20
    u' ',
    u'!',
    u'"',
    u'#',
    u'$',
    u'%',
    u'&',
    u'\'',
    u'(',
    u')',
    u'*',
    u'+',
    u',',
    u'-',
    u'.',
    u'/',
    u'0',
    u'1',
    u'2',
    u'3',
    u'4',
    u'5',
    u'6',
    u'7',
    u'8',
    u'9',
    u':',
    u';',
    u'<',
    u'=',
    u'>',
    u'?',
    u'@',
    u'A',
    u'B',
    u'C',
    u'D',
    u'E',
    u'F',
    u'G',
    u'H',
    u'I',
    u'J',
    u'K',
    u'L',
    u'M',
    u'N',
    u'O',
    u'P',
    u'Q',
    u'R',
    u'S',
    u'T',
    u'U',
    u'V',
    u'W',
    u'X',
    u'Y',
    u'Z',
    u'[',
    u'\\',
    u']',
    u'^',
    u'_',
    u'`',
    u'a',
    u'b',
    u'c',
    u'd',
    u'e',
    u'f',
    u'g',
    u'h',
    u'i',
    u'j',
    u'k',
    u'l',
    u'm',
    u'n',
    u'o',
    u'p',
    u'q',
    u'r',
    u's',
    u't',
    u'u',
    u'v',
    u'w',
    u'x',
    u'y',
    u'z',
    u'{',
    u'|',
    u'}',
    u'~',
    u'⌂',
    // 0x80
    u'Ç',
    u'ü',
    u'é',
    u'â',
    u'ä',
    u'à',
    u'å',
    u'ç',
    u'ê',
    u'ë',
    u'è',
    u'ï',
    u'î',
    u'ì',
    u'Ä',
    u'Å',
    u'É',
    u'æ',
    u'Æ',
    u'ô',
    u'ö',
    u'ò',
    u'û',
    u'ù',
    u'ÿ',
    u'Ö',
    u'Ü',
    u'¢',
    u'£',
    u'¥',
    u'₧',
    u'ƒ',
    u'á',
    u'í',
    u'ó',
    u'ú',
    u'ñ',
    u'Ñ',
    u'ª',
    u'º',
    u'¿',
    u'⌐',
    u'¬',
    u'½',
    u'¼',
    u'¡',
    u'«',
    u'»',
    // 0xB0
    u'░',
    u'▒',
    u'▓',
    u'│',
    u'┤',
    u'╡',
    u'╢',
    u'╖',
    u'╕',
    u'╣',
    u'║',
    u'╗',
    u'╝',
    u'╜',
    u'╛',
    u'┐',
    u'└',
    u'┴',
    u'┬',
    u'├',
    u'─',
    u'┼',
    u'╞',
    u'╟',
    u'╚',
    u'╔',
    u'╩',
    u'╦',
    u'╠',
    u'═',
    u'╬',
    u'╧',
    u'╨',
    u'╤',
    u'╥',
    u'╙',
    u'╘',
    u'╒',
    u'╓',
    u'╫',
    u'╪',
    u'┘',
    u'┌',
    u'█',
    u'▄',
    u'▌',
    u'▐',
    u'▀',
    // 0xE0
    u'α',
    u'ß',
    u'Γ',
    u'π',
    u'Σ',
    u'σ',
    u'µ',
    u'τ',
    u'Φ',
    u'Θ',
    u'Ω',
    u'δ',
    u'∞',
    u'φ',
    u'ε',
    u'∩',
    u'≡',
    u'±',
    u'≥',
    u'≤',
    u'⌠',
    u'⌡',
    u'÷',
    u'≈',
    u'°',
    u'∙',
    u'·',
    u'√',
    u'ⁿ',
    u'²',
    u'■',
    u'\u00A0',
};

// Typed characters that code page 437 shows with a look-alike glyph.
constexpr std::pair<char16_t, uint8_t> kAliases[] = {
    {u'β', 0xE1}, {u'μ', 0xE6}, {u'∑', 0xE4}, {u'Ω', 0xEA}, {u'∈', 0xEE}, {u'⋅', 0xF9},
};

// Pairs of code point and byte for the upper half of the table plus the aliases, sorted by code
// point for the binary search in unicode_to_cp437. Bytes below 80 are left out.
struct Reverse {
    std::array<std::pair<char16_t, uint8_t>, 128 + std::size(kAliases)> entries{};
    Reverse() {
        size_t n = 0;
        for (int b = 0x80; b < 0x100; ++b)
            entries[n++] = {kGlyphs[b], static_cast<uint8_t>(b)};
        for (auto alias : kAliases)
            entries[n++] = alias;
        std::sort(entries.begin(), entries.end());
    }
};

// Built at the first call and shared by all later ones; the language makes this initialisation
// happen once even with several threads.
const Reverse& reverse() {
    static const Reverse table;
    return table;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) {
    return kGlyphs[byte];
}

// ASCII from 20 to 7E maps to itself. Control codes have no result, and neither do the symbols of
// the control range: ☺ is refused although byte 01 shows it.
std::optional<uint8_t> unicode_to_cp437(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
    if (cp < 0xA0 || cp > 0xFFFF) return std::nullopt;
    const auto& entries = reverse().entries;
    // With 0 as the byte, the search lands on the first pair of this code point, whatever its
    // byte.
    auto it = std::lower_bound(entries.begin(), entries.end(),
                               std::pair<char16_t, uint8_t>{static_cast<char16_t>(cp), 0});
    if (it == entries.end() || it->first != cp) return std::nullopt;
    return it->second;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // For é, E9, the top bits give C0 | 3 = C3 and the low six give 80 | 29 = A9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// `at` must lie inside the text. A malformed or cut-off sequence gives a default Utf8Char, which
// callers must recognise by `valid`.
Utf8Char decode_utf8(std::string_view text, size_t at) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1, true};
    // Lead bytes C2..F4 only: C0, C1 and F5 up can start nothing but an
    // overlong or out-of-range form.
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || at + length > text.size()) return {};
    // The mask keeps the payload of the lead byte: 1F for two bytes, 0F for three, 07 for four.
    char32_t cp = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (next & 0x3F);
    }
    // Indexed by length, the smallest code point that needs that many bytes. E0 80 80 decodes to
    // 0, below 800, and is refused as overlong; surrogates and values past 10FFFF are refused as
    // well.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, length, true};
}

bool is_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        Utf8Char c = decode_utf8(text, i);
        if (!c.valid) return false;
        i += c.length;
    }
    return true;
}

void append_cp437_as_utf8(std::string& out, std::string_view bytes) {
    // Each byte's glyph in UTF-8, made once: the exports turn every field
    // through here. Printable ASCII stands for itself and goes in runs.
    struct Encoded {
        // Three bytes are enough because the glyphs are 16-bit code points without surrogates.
        char bytes[3];
        unsigned char length;
    };
    static const std::array<Encoded, 256> kEncoded = [] {
        std::array<Encoded, 256> table{};
        for (int b = 0; b < 256; ++b) {
            std::string utf8;
            append_utf8(utf8, kGlyphs[b]);
            std::copy(utf8.begin(), utf8.end(), table[b].bytes);
            table[b].length = static_cast<unsigned char>(utf8.size());
        }
        return table;
    }();
    size_t run = 0;  // where the printable ASCII not yet appended begins
    for (size_t at = 0; at < bytes.size(); ++at) {
        at = printable_ascii_end(bytes, at);
        if (at == bytes.size()) break;
        auto b = static_cast<unsigned char>(bytes[at]);
        // For the bytes 41 82 42 this appends "A", the next line appends é as C3 A9, and the final
        // append after the loop adds "B".
        out.append(bytes.substr(run, at - run));
        out.append(kEncoded[b].bytes, kEncoded[b].length);
        run = at + 1;
    }
    out.append(bytes.substr(run));
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    append_cp437_as_utf8(out, bytes);
    return out;
}

// Lossy: malformed input and characters without a byte are dropped with no substitute, and so are
// control codes such as tab and line feed.
std::string utf8_to_cp437(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        Utf8Char c = decode_utf8(utf8, i);
        // The step comes before the validity test, so the loop needs a non-zero length in an
        // invalid result too in order to move on.
        i += c.length;
        if (!c.valid) continue;
        if (auto b = unicode_to_cp437(c.code_point)) out += static_cast<char>(*b);
    }
    return out;
}

}  // namespace platform
