#include "platform/terminal_glyphs.h"

#include <algorithm>
#include <cstdint>

#include "platform/cp437.h"

namespace platform {
namespace {

// What stands in for each code page 437 character the locale's set lacks,
// sixteen characters a row. `line_drawing`: the VT100 line-drawing
// character nearest to it, by its letter in acsc (┌ is l, ─ is q, ▒ is a,
// ↑ is -), space for none; double lines are drawn as single ones.
// `plain`: the ASCII character drawn where the terminal has no such
// line-drawing character: + - | for lines, an accented letter's plain
// form, ? where nothing comes near.
struct StandInRow {
    std::string_view line_drawing;
    std::string_view plain;
};

constexpr StandInRow kStandIns[16] = {
    //  ☺☻♥♦♣♠•◘○◙♂♀♪♫☼
    {"    `  ~        ", " ???+??*?o?????*"},
    // ►◄↕‼¶§▬↨↑↓→←∟↔▲▼
    {"        -.+,m   ", "><|!??_|^v><+-^v"},
    {"                ", " !\"#$%&'()*+,-./"},
    {"                ", "0123456789:;<=>?"},
    {"                ", "@ABCDEFGHIJKLMNO"},
    {"                ", "PQRSTUVWXYZ[\\]^_"},
    {"                ", "`abcdefghijklmno"},
    // pqrstuvwxyz{|}~⌂
    {"                ", "pqrstuvwxyz{|}~?"},
    // ÇüéâäàåçêëèïîìÄÅ
    {"                ", "CueaaaaceeeiiiAA"},
    // ÉæÆôöòûùÿÖÜ¢£¥₧ƒ
    {"            }   ", "EaAooouuyOUcLYPf"},
    // áíóúñÑªº¿⌐¬½¼¡«»
    {"                ", "aiounNao????\?!<>"},
    // ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    {"aaaxuuukkuxkjjjk", "::#|++++++|+++++"},
    // └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    {"mvwtqnttmlvwtqnv", "++++-++++++++=++"},
    // ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
    {"vwwmmllnnjl00000", "+++++++++++#####"},
    // αßΓπΣσµτΦΘΩδ∞φε∩
    {"   {            ", "asGpSsutFOOd?fen"},
    // ≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ (no-break space)
    {" gzy    f~~   0 ", "=+><?\?/~o*.vn2# "},
};

constexpr bool rows_are_whole() {
    for (const StandInRow& row : kStandIns) {
        if (row.line_drawing.size() != 16 || row.plain.size() != 16) return false;
    }
    return true;
}
static_assert(rows_are_whole(), "every row of stand-ins has sixteen characters");

// A byte the terminal may be sent as a character: no C0 or C1 control, no
// DEL. Some descriptions map line drawing to such bytes (a PC console's
// control-range glyphs); they are not sent.
bool sendable(unsigned char byte) {
    return (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
}

}  // namespace

std::array<Glyph, 256> choose_glyphs(EncodeCharacter encode, std::string_view acsc) {
    // The character the terminal shows for each VT100 line-drawing letter,
    // 0 for one it lacks.
    std::array<char, 128> alternate{};
    for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
        auto letter = static_cast<unsigned char>(acsc[i]);
        if (letter < alternate.size() && sendable(static_cast<unsigned char>(acsc[i + 1])))
            alternate[letter] = acsc[i + 1];
    }
    std::array<Glyph, 256> glyphs;
    for (int ch = 0; ch < 256; ++ch) {
        Glyph& glyph = glyphs[ch];
        char bytes[sizeof glyph.bytes];
        if (size_t n = encode(cp437_to_unicode(static_cast<uint8_t>(ch)), bytes);
            n > 0 && n <= sizeof glyph.bytes) {
            std::copy_n(bytes, n, glyph.bytes);
            glyph.length = static_cast<uint8_t>(n);
            continue;
        }
        const StandInRow& row = kStandIns[ch / 16];
        auto letter = static_cast<unsigned char>(row.line_drawing[ch % 16]);
        glyph.stand_in = true;
        if (letter != ' ' && alternate[letter] != 0) {
            glyph.bytes[0] = alternate[letter];
            glyph.alternate = true;
        } else {
            glyph.bytes[0] = row.plain[ch % 16];
        }
    }
    return glyphs;
}

}  // namespace platform
