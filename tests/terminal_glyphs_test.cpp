#include "platform/terminal_glyphs.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

using platform::Glyph;

size_t encode_utf8(char32_t cp, char* bytes) {
    std::string utf8;
    platform::append_utf8(utf8, cp);
    std::copy(utf8.begin(), utf8.end(), bytes);
    return utf8.size();
}

// ISO 8859-1: the code points below 100h, less the C1 controls.
size_t encode_latin1(char32_t cp, char* bytes) {
    if (cp >= 0x100 || (cp >= 0x80 && cp < 0xA0)) return 0;
    bytes[0] = static_cast<char>(cp);
    return 1;
}

size_t encode_ascii(char32_t cp, char* bytes) {
    if (cp >= 0x80) return 0;
    bytes[0] = static_cast<char>(cp);
    return 1;
}

// tmux's and the Linux console's: the VT100 set, arrows and a block.
constexpr std::string_view kTmuxAcsc =
    "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
// xterm's: the VT100 set alone.
constexpr std::string_view kXtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

std::string bytes_of(const Glyph& glyph) {
    return std::string(glyph.bytes, glyph.length);
}

// How a glyph goes out, "ACS x" for the alternate set's x.
std::string drawn(const Glyph& glyph) {
    return glyph.alternate ? "ACS " + bytes_of(glyph) : bytes_of(glyph);
}

TEST(TerminalGlyphs, EachKindOfCharacterOnThreeKindsOfTerminal) {
    const auto utf8 = platform::choose_glyphs(encode_utf8, kXtermAcsc);
    const auto latin1 = platform::choose_glyphs(encode_latin1, kTmuxAcsc);
    const auto ascii = platform::choose_glyphs(encode_ascii, "");
    struct Case {
        const char* what;
        uint8_t byte;
        const char* in_utf8;
        const char* in_latin1_with_acsc;
        const char* in_ascii_without_acsc;
    };
    const Case cases[] = {
        {"line", 0xC4, "─", "ACS q", "-"},
        {"line", 0xB3, "│", "ACS x", "|"},
        {"corner", 0xDA, "┌", "ACS l", "+"},
        {"corner", 0xD9, "┘", "ACS j", "+"},
        {"tee", 0xC3, "├", "ACS t", "+"},
        {"cross", 0xC5, "┼", "ACS n", "+"},
        {"double line as a single one", 0xCD, "═", "ACS q", "="},
        {"double line as a single one", 0xBA, "║", "ACS x", "|"},
        {"double corner as a single one", 0xC9, "╔", "ACS l", "+"},
        {"mixed tee", 0xB5, "╡", "ACS u", "+"},
        {"light shade as the checkerboard", 0xB0, "░", "ACS a", ":"},
        {"medium shade", 0xB1, "▒", "ACS a", ":"},
        {"dark shade", 0xB2, "▓", "ACS a", "#"},
        {"block", 0xDB, "█", "ACS 0", "#"},
        {"square", 0xFE, "■", "ACS 0", "#"},
        {"arrow up", 0x18, "↑", "ACS -", "^"},
        {"arrow down", 0x19, "↓", "ACS .", "v"},
        {"arrow right", 0x1A, "→", "ACS +", ">"},
        {"arrow left", 0x1B, "←", "ACS ,", "<"},
        {"pointer", 0x10, "►", ">", ">"},
        {"bullet", 0xF9, "∙", "ACS ~", "*"},
        {"letter in ISO 8859-1", 0x82, "é", "\xE9", "e"},
        {"letter in ISO 8859-1", 0x81, "ü", "\xFC", "u"},
        {"letter in ISO 8859-1", 0xA5, "Ñ", "\xD1", "N"},
        {"letter in ISO 8859-1", 0xE1, "ß", "\xDF", "s"},
        {"sign in ISO 8859-1, not in line drawing", 0x9C, "£", "\xA3", "L"},
        {"Greek letter", 0xE0, "α", "a", "a"},
        {"Greek letter", 0xE4, "Σ", "S", "S"},
        {"symbol", 0x01, "☺", "?", "?"},
        {"symbol", 0x0D, "♪", "?", "?"},
        {"symbol", 0xEC, "∞", "?", "?"},
        {"house", 0x7F, "⌂", "?", "?"},
        {"letter", 'A', "A", "A", "A"},
        {"byte 0", 0x00, " ", " ", " "},
    };
    for (const Case& c : cases) {
        std::string what = c.what + (" " + std::to_string(c.byte));
        EXPECT_EQ(drawn(utf8[c.byte]), c.in_utf8) << what;
        EXPECT_EQ(drawn(latin1[c.byte]), c.in_latin1_with_acsc) << what;
        EXPECT_EQ(drawn(ascii[c.byte]), c.in_ascii_without_acsc) << what;
    }
}

TEST(TerminalGlyphs, EveryByteIsDrawnAsItselfOrByAPrintableStandIn) {
    const auto utf8 = platform::choose_glyphs(encode_utf8, kXtermAcsc);
    const auto latin1 = platform::choose_glyphs(encode_latin1, kTmuxAcsc);
    const auto ascii = platform::choose_glyphs(encode_ascii, "");
    for (int ch = 0; ch < 256; ++ch) {
        const auto byte = static_cast<uint8_t>(ch);
        const char32_t cp = platform::cp437_to_unicode(byte);
        EXPECT_EQ(bytes_of(utf8[ch]),
                  platform::cp437_to_utf8(std::string(1, static_cast<char>(ch))))
            << ch;
        EXPECT_FALSE(utf8[ch].stand_in) << ch;
        for (const auto* glyphs : {&latin1, &ascii}) {
            const Glyph& glyph = (*glyphs)[ch];
            ASSERT_EQ(glyph.length, 1) << ch;
            auto b = static_cast<unsigned char>(glyph.bytes[0]);
            EXPECT_TRUE((b >= 0x20 && b < 0x7F) || b >= 0xA0) << "a control byte for " << ch;
            // Drawn as itself exactly where the set has it.
            char own[4];
            bool in_set = glyphs == &latin1 ? encode_latin1(cp, own) : encode_ascii(cp, own);
            EXPECT_EQ(glyph.stand_in, !in_set) << ch;
            if (in_set) {
                EXPECT_EQ(b, cp) << ch;
            }
            EXPECT_TRUE(!glyph.alternate || glyph.stand_in) << ch;
        }
        EXPECT_FALSE(ascii[ch].alternate) << "no alternate set on a terminal without one: " << ch;
        if (ascii[ch].stand_in) {
            EXPECT_LT(static_cast<unsigned char>(ascii[ch].bytes[0]), 0x80) << ch;
        }
    }
}

TEST(TerminalGlyphs, TheTerminalsOwnLineDrawingCharactersAreUsedUnlessControls) {
    // A PC console's description maps line drawing to code page 437 bytes,
    // some of them in the control range.
    const auto glyphs = platform::choose_glyphs(encode_ascii, "q\xC4l\xDAx\x10k\x9C");
    EXPECT_EQ(drawn(glyphs[0xC4]), "ACS \xC4");
    EXPECT_EQ(drawn(glyphs[0xDA]), "ACS \xDA");
    EXPECT_EQ(drawn(glyphs[0xB3]), "|") << "byte 10h is never sent";
    EXPECT_EQ(drawn(glyphs[0xBF]), "+") << "nor a C1 control";
    EXPECT_EQ(drawn(glyphs[0xD9]), "+") << "a letter acsc leaves out";
    EXPECT_EQ(drawn(platform::choose_glyphs(encode_ascii, "qqx")[0xB3]), "|")
        << "a letter without its pair";
}

}  // namespace
