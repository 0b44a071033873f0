#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437Transliteration, KeptPlainFormsAndQuestionMarks) {
    struct Case {
        const char* utf8;
        const char* bytes;
        size_t changes;
    };
    const Case cases[] = {
        {"Café Müller", "Caf\x82 M\x81ller", 0},  // code page 437 has é and ü
        {"Cafe\xCC\x81", "Caf\x82", 0},           // e and a combining acute are é
        {"Ödön Kovács",
         "\x99"
         "d\x94n Kov\xA0"
         "cs",
         0},
        {"Erdős Pál", "Erd\x94s P\xA0l", 1},  // ő has no place in code page 437: ö
        {"Ǣ", "\x92", 1},                     // a plain form code page 437 has
        {"Dvořák", "Dvor\xA0k", 1},
        {"Łukasz Żółć", "Lukasz Z\xA2lc", 4},
        {"Nguyễn Văn", "Nguyen Van", 2},
        {"“quoted” – dash…", "\"quoted\" - dash...", 4},
        {"Straße",
         "Stra\xE1"
         "e",
         0},
        {"Œuvre", "OEuvre", 1},
        {"Иван Петров", "Ivan Petrov", 10},
        {"田中 😀", "?? ?", 3},
        {"Σωκράτης Παπαδόπουλος", "Sokratis Papadopoulos", 19},  // ELOT 743, "ου" as one
        {"ΘΕΟΔΩΡΟΣ Θεός", "THEODOROS Theos", 12},
        {"π = 3.14, 10 Ω, Σπ", "\xE3 = 3.14, 10 \xEA, \xE4\xE3", 0},  // as records hold them
        {"김민준 이", "Gimminjun I", 4},                              // Revised Romanization
        {"やまだ たろう", "Yamada Tarou", 6},                         // Hepburn
        {"キョウコ きって ジュン", "Kyouko Kitte Jun", 7},
        {"דָּוִד כהן", "dvd khn", 9},  // the points are left out
        {"مُحَمَّد", "mhmd", 8},
        {"tab\there", "tab here", 1},
        {"bad \xFF byte \xC3", "bad ? byte ?", 2},
        {"o\xCC\x8B", "\x94", 1},  // o and a combining double acute are ő: ö
        // Format characters go unseen, as they were unseen.
        {"\u202A+972 50-123-4567\u202C", "+972 50-123-4567", 0},  // LRE and PDF, as Android
        {"a\u200Db\u200Fc\u200Ed\u2066e\u2069f\u00ADg", "abcdefg", 0},
        {"Jo\uFEFFhn", "John", 0},  // a byte-order mark inside the text
        {"\u200E\u200F", "", 0},    // nothing but marks
        {"\u2764\uFE0F", "?", 1},   // a variation selector
        // Halfwidth and fullwidth forms as the usual ones (NFKC), then NFC.
        {"\uFF76\uFF80\uFF76\uFF85", "Katakana", 4},
        {"\uFF80\uFF9E\uFF72\uFF7D\uFF79 \uFF77\uFF6E\uFF73\uFF7A", "Daisuke Kyouko", 7},
        {"\uFF21\uFF22\uFF23\uFF11\uFF12\uFF13", "ABC123", 0},
        {"\u5C71\u7530\u3000\u592A\u90CE", "?? ??", 4},          // an ideographic space
        {"\u305F\u3099\u306F\u309A", "Dapa", 2},                 // combining voicing marks
        {"\u1112\u1161\u11AB\u1100\u1173\u11AF", "Hangeul", 2},  // conjoining jamo
        {"\uAC00\u11A8", "Gak", 1},                              // a syllable and a final consonant
        {"\u0421\u0435\u0440\u0433\u0435\u0438\u0306", "Sergey", 6},  // и and a breve: й
        {"a\u0302\u0323 e\u0323\u0302", "a e", 2},  // the marks in either order: ậ, ệ
        // A letter known only by its parts: its letter, the marks dropped.
        {"\u1F08\u03B8\u1FC6\u03BD\u03B1\u03B9", "Athinai", 8},  // polytonic Greek
        {"\uFB2A", "sh", 2},                                     // a Hebrew presentation form
        // Marks with no letter of their own are not lost without a trace.
        {"\u30FC, \u30C3", "-, Tsu", 2},
        {"\u30B3\u30FC\u30D2\u30FC", "Kohi", 4},
    };
    for (const auto& c : cases) {
        platform::Cp437Conversion out = platform::utf8_to_cp437_transliterated(c.utf8);
        EXPECT_EQ(out.bytes, c.bytes) << c.utf8;
        EXPECT_EQ(out.changes.size(), c.changes) << c.utf8;
    }
    platform::Cp437Conversion out = platform::utf8_to_cp437_transliterated("Erdős");
    ASSERT_EQ(out.changes.size(), 1u);
    EXPECT_EQ(out.changes[0].original, "ő");
    EXPECT_EQ(out.changes[0].written, "\x94");
}

TEST(Cp437Transliteration, DecoderRejectsMalformedUtf8) {
    EXPECT_TRUE(platform::is_utf8("plain ascii, é, €, 😀"));
    for (const char* bad :
         {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE2\x82"}) {
        EXPECT_FALSE(platform::is_utf8(bad)) << bad;
    }
    EXPECT_EQ(platform::utf8_to_cp437("é\xC0\xAF?"), "\x82?");
}

}  // namespace

namespace {

// Every byte at every place of texts as long as a field and more: only 20
// to 7E are printable ASCII, whether the byte falls in a whole eight or in
// the last few.
TEST(Cp437Transliteration, PrintableAsciiIsTwentyToSeventyE) {
    const unsigned char bytes[] = {0x00, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x41,
                                   0x7E, 0x7F, 0x80, 0xA0, 0xC3, 0xDF, 0xFF};
    EXPECT_TRUE(platform::is_printable_ascii(""));
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (unsigned char b : bytes) {
                std::string text(length, '~');
                text[at] = static_cast<char>(b);
                bool printable = b >= 0x20 && b <= 0x7E;
                EXPECT_EQ(platform::is_printable_ascii(text), printable)
                    << "byte " << int(b) << " at " << at << " of " << length;
            }
        }
    }
}

}  // namespace
