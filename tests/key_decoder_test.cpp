#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/input_queue.h"
#include "platform/keys.h"

namespace {

using platform::KeyEvent;

KeyEvent key(std::string text) {
    return {KeyEvent::kKey, std::move(text)};
}
// An Alt tap carries no text; the letter typed with it follows as an event of its own.
const KeyEvent kAlt{KeyEvent::kAltTap, {}};

std::vector<KeyEvent> decode(std::string_view bytes, bool flush = true) {
    platform::KeyDecoder decoder;
    std::vector<KeyEvent> out;
    platform::feed_keys(decoder, bytes, out);
    // The flush stands for the delay running out. Without it a lone Esc would stay pending, since
    // it might be the start of a longer sequence.
    if (flush) platform::flush_keys(decoder, out);
    return out;
}

struct Case {
    const char* what;
    // A std::string and not a char pointer, so that a case can contain a NUL byte.
    std::string bytes;
    std::vector<KeyEvent> events;
};

TEST(KeyDecoder, TerminalSequencesBecomePcKeyTexts) {
    // In the modified sequences the number after the semicolon is 2 for Shift and 5 for Ctrl.
    // Shift with a function key gives code 83 + n, so F2 gives 85 and F10 gives 93, while Ctrl is
    // ignored. The smiley is dropped because its byte in code page 437 is 0x01, which as a key
    // means Ctrl+A. Some literals are split because a following letter such as e would be read as
    // part of the hex escape.
    const Case cases[] = {
        {"letter", "y", {key("y")}},
        {"Enter", "\r", {key("\r")}},
        {"Ctrl+S", "\x13", {key("\x13")}},
        {"Ctrl+C", "\x03", {key("\x03")}},
        {"Ctrl+Z", "\x1a", {key("\x1a")}},
        {"Backspace as DEL", "\x7f", {key("\b")}},
        {"Up, normal mode", "\x1b[A", {key(keys::kUp)}},
        {"Up, application mode", "\x1bOA", {key(keys::kUp)}},
        {"Down Right Left",
         "\x1b[B\x1b[C\x1b[D",
         {key(keys::kDown), key(keys::kRight), key(keys::kLeft)}},
        {"Ctrl+Up counts as Up", "\x1b[1;5A", {key(keys::kUp)}},
        {"Home xterm", "\x1bOH", {key(keys::kHome)}},
        {"Home CSI H", "\x1b[H", {key(keys::kHome)}},
        {"Home tmux", "\x1b[1~", {key(keys::kHome)}},
        {"End xterm", "\x1bOF", {key(keys::kEnd)}},
        {"End tmux", "\x1b[4~", {key(keys::kEnd)}},
        {"Home/End rxvt", "\x1b[7~\x1b[8~", {key(keys::kHome), key(keys::kEnd)}},
        {"Ins Del", "\x1b[2~\x1b[3~", {key(keys::kIns), key(keys::kDel)}},
        {"PgUp PgDn", "\x1b[5~\x1b[6~", {key(keys::kPgUp), key(keys::kPgDn)}},
        {"F1 xterm", "\x1bOP", {key(keys::function_key(1))}},
        {"F4 xterm", "\x1bOS", {key(keys::function_key(4))}},
        {"F1 Linux console", "\x1b[[A", {key(keys::function_key(1))}},
        {"F5 Linux console", "\x1b[[E", {key(keys::function_key(5))}},
        {"F1 vt220", "\x1b[11~", {key(keys::function_key(1))}},
        {"F5", "\x1b[15~", {key(keys::function_key(5))}},
        {"F6", "\x1b[17~", {key(keys::function_key(6))}},
        {"F10", "\x1b[21~", {key(keys::function_key(10))}},
        {"Shift+Tab", "\x1b[Z", {key(keys::kShiftTab)}},
        {"Shift+F2 xterm", "\x1b[1;2Q", {key(keys::extended(85))}},
        {"Shift+F4 xterm", "\x1b[1;2S", {key(keys::extended(87))}},
        {"Shift+F10 xterm", "\x1b[21;2~", {key(keys::extended(93))}},
        {"Shift+F2 Linux console", "\x1b[24~", {key(keys::extended(85))}},
        {"Shift+F4 Linux console", "\x1b[26~", {key(keys::extended(87))}},
        {"Ctrl+F2 counts as F2", "\x1b[1;5Q", {key(keys::function_key(2))}},
        {"Ctrl+Home counts as Home, not code 119", "\x1b[1;5H", {key(keys::kHome)}},
        {"Ctrl+End counts as End, not code 117", "\x1b[1;5F", {key(keys::kEnd)}},
        {"Shift+Tab Linux console", "\x1b\t", {key(keys::kShiftTab)}},
        {"Alt+e is Alt, then e",
         "\x1b"
         "e",
         {kAlt, key("e")}},
        {"Alt+F",
         "\x1b"
         "F",
         {kAlt, key("F")}},
        {"lone Esc after the delay", "\x1b", {key("\x1b")}},
        {"Esc Esc", "\x1b\x1b", {key("\x1b"), key("\x1b")}},
        {"unknown CSI dropped", "\x1b[99~x", {key("x")}},
        {"UTF-8 box drawing", "\xe2\x94\x80", {key("\xC4")}},
        {"UTF-8 e acute", "\xc3\xa9", {key("\x82")}},
        {"UTF-8 outside code page 437 dropped",
         "\xe2\x82\xac"
         "a",
         {key("a")}},
        {"UTF-8 smiley is not Ctrl+A", "\xe2\x98\xba", {}},
        {"letters code page 437 lacks in their plain form: \xC5\x82 \xC5\x91 \xC8\x98",
         "\xC5\x82\xC5\x91\xC8\x98",
         {key("l"), key("\x94"), key("S")}},
        {"a Cyrillic letter of two Latin ones", "\xD0\x96", {key("Z"), key("h")}},
        {"a letter with no plain form dropped",
         "\xE7\x94\xB0"
         "a",
         {key("a")}},
        {"invalid byte dropped",
         "\xff"
         "b",
         {key("b")}},
        {"NUL dropped", std::string("\0c", 2), {key("c")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes), c.events) << c.what;
}

TEST(KeyDecoder, IncompleteSequencesWaitForTheirRest) {
    platform::KeyDecoder decoder;
    std::vector<KeyEvent> out;
    // No flush here: the same decoder has to keep the partial sequence from one call to the next,
    // as a read may end anywhere.
    platform::feed_keys(decoder, "\x1b[", out);
    EXPECT_TRUE(out.empty());
    platform::feed_keys(decoder, "6~", out);
    EXPECT_EQ(out, std::vector<KeyEvent>{key(keys::kPgDn)});
    out.clear();
    // The same holds for UTF-8: E2 94 82 is one character, and its first two bytes alone must give
    // no event.
    platform::feed_keys(decoder, "\xe2\x94", out);
    EXPECT_TRUE(out.empty());
    platform::feed_keys(decoder, "\x82", out);
    EXPECT_EQ(out, std::vector<KeyEvent>{key("\xB3")});
}

TEST(KeyDecoder, PastedTextNeverActsAsKeys) {
    // Between 200~ and 201~ the text is taken character by character. The escape character, Enter
    // and Ctrl+S are dropped, so the cursor sequence leaves only "[" and "A". The c after the end
    // mark is an ordinary key again.
    EXPECT_EQ(decode("\x1b[200~a\x1b[Ab\r\x13\x1b[201~c"),
              (std::vector<KeyEvent>{key("a"), key("["), key("A"), key("b"), key("c")}));
}

// ISO 8859-1's bytes from 80h up are their code points (80h to 9Fh the C1
// controls); ISO 8859-15 differs in eight of them.
std::array<char32_t, 128> latin1_set() {
    std::array<char32_t, 128> set;
    for (int b = 0x80; b < 0x100; ++b)
        set[b - 0x80] = static_cast<char32_t>(b);
    return set;
}
std::array<char32_t, 128> latin9_set() {
    std::array<char32_t, 128> set = latin1_set();
    const std::pair<int, char32_t> changed[] = {
        {0xA4, U'€'}, {0xA6, U'Š'}, {0xA8, U'š'}, {0xB4, U'Ž'},
        {0xB8, U'ž'}, {0xBC, U'Œ'}, {0xBD, U'œ'}, {0xBE, U'Ÿ'},
    };
    for (auto [byte, cp] : changed)
        set[byte - 0x80] = cp;
    return set;
}

TEST(KeyDecoder, SingleByteLocalesAreReadInTheirSet) {
    const auto latin1 = latin1_set();
    const auto latin9 = latin9_set();
    struct SetCase {
        const char* what;
        const std::array<char32_t, 128>* set;
        std::string bytes;
        std::vector<KeyEvent> events;
    };
    const SetCase cases[] = {
        {"e acute as its code page 437 byte", &latin1, "\xE9", {key("\x82")}},
        {"letters code page 437 has",
         &latin1,
         "M\xFCller \xD1",
         {key("M"), key("\x81"), key("l"), key("l"), key("e"), key("r"), key(" "), key("\xA5")}},
        {"a letter code page 437 lacks, in its plain form", &latin1, "\xF5", {key("o")}},
        {"a sign code page 437 lacks, dropped", &latin1, "\xA9x", {key("x")}},
        {"a C1 control byte dropped", &latin1, "\x85x", {key("x")}},
        {"UTF-8 bytes are two characters here", &latin1, "\xC3\xA9", {key("A")}},
        {"Alt with a letter", &latin1, "\x1b\xE9", {kAlt, key("\x82")}},
        {"sequences as ever", &latin1, "\x1b[A\x1b[5~", {key(keys::kUp), key(keys::kPgUp)}},
        {"pasted",
         &latin1,
         "\x1b[200~R\xE9mi\x1b[201~",
         {key("R"), key("\x82"), key("m"), key("i")}},
        {"ISO 8859-15: the euro sign dropped, OE", &latin9, "\xA4\xBC", {key("O"), key("E")}},
        {"ISO 8859-15: S caron as S", &latin9, "\xA6", {key("S")}},
        {"ISO 8859-15: letters it shares with ISO 8859-1",
         &latin9,
         "\xE4\xDF",
         {key("\x84"), key("\xE1")}},
    };
    for (const SetCase& c : cases) {
        platform::KeyDecoder decoder;
        decoder.single_byte_set = c.set;
        std::vector<KeyEvent> out;
        platform::feed_keys(decoder, c.bytes, out);
        platform::flush_keys(decoder, out);
        EXPECT_EQ(out, c.events) << c.what;
    }
}

TEST(Cp437, EveryByteHasAPrintableGlyph) {
    for (int b = 0; b < 256; ++b) {
        char32_t cp = platform::cp437_to_unicode(static_cast<uint8_t>(b));
        // Control codes, DEL and the C1 range are ruled out, as a terminal would act on them and
        // not draw them.
        EXPECT_TRUE(cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) << b;
    }
    EXPECT_EQ(platform::cp437_to_unicode(0x01), U'☺');
    EXPECT_EQ(platform::cp437_to_unicode(0x10), U'►');
    EXPECT_EQ(platform::cp437_to_unicode(0x7F), U'⌂');
    EXPECT_EQ(platform::cp437_to_unicode(0xB0), U'░');
    EXPECT_EQ(platform::cp437_to_unicode(0xFE), U'■');
    // Only the upper half is checked both ways. Below 0x20 the glyphs share their bytes with
    // control keys.
    for (int b = 0x80; b < 0x100; ++b) {
        EXPECT_EQ(platform::unicode_to_cp437(platform::cp437_to_unicode(static_cast<uint8_t>(b))),
                  b);
    }
}

TEST(InputQueue, AnAltTapHoldsAltBrieflyAndKeepsItsLetterBack) {
    platform::InputQueue q;
    platform::push_event(q, kAlt);
    platform::push_event(q, key("e"));
    // Taking the tap returns no key and starts the hold at 10.0.
    EXPECT_EQ(platform::take_key(q, 10.0), "");
    EXPECT_TRUE(platform::alt_tap_held(q, 10.0));
    EXPECT_TRUE(platform::alt_tap_held(q, 10.1));
    // The end of the hold does not belong to it: at exactly kAltTapSeconds Alt is up again.
    EXPECT_FALSE(platform::alt_tap_held(q, 10.0 + platform::kAltTapSeconds));
    // Alt was asked about during the hold, so the letter now comes plain and not as an Alt code.
    EXPECT_EQ(platform::take_key(q, 10.2), "e");
    EXPECT_EQ(platform::take_key(q, 10.2), "");
}

TEST(InputQueue, ATapNobodyWatchesGivesThePcAltKey) {
    // Here nobody calls alt_tap_held, so the letter becomes the code of Alt with that key, the
    // same for either case. Digits run from 120 for 1 to 129 for 0. The comma has no such code and
    // comes as itself.
    const std::pair<const char*, std::string> cases[] = {
        {"f", keys::extended(33)},  {"E", keys::extended(18)},  {"x", keys::extended(45)},
        {"1", keys::extended(120)}, {"0", keys::extended(129)}, {",", ","},
    };
    for (const auto& [typed, expected] : cases) {
        platform::InputQueue q;
        platform::push_event(q, kAlt);
        platform::push_event(q, key(typed));
        EXPECT_EQ(platform::take_key(q, 0.0), "");
        EXPECT_EQ(platform::take_key(q, 1.0), expected) << typed;
    }
}

TEST(InputQueue, DiscardingDropsKeysButNotAHeldAlt) {
    platform::InputQueue q;
    platform::push_event(q, key("a"));
    platform::push_event(q, kAlt);
    platform::push_event(q, key("b"));
    // Drops a and b on both sides of the tap, but the tap stays and still starts its hold at the
    // next take_key.
    platform::discard_queued_keys(q);
    EXPECT_EQ(platform::take_key(q, 0), "");
    EXPECT_TRUE(platform::alt_tap_held(q, 0));
    EXPECT_FALSE(platform::alt_tap_held(q, 1));
    EXPECT_FALSE(platform::has_key_ready(q));
}

}  // namespace
