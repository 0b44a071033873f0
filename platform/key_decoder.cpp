#include "platform/key_decoder.h"

#include <optional>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace platform {
namespace {

constexpr char kEscByte = 27;

struct LetterKey {
    char final;
    const std::string& key;
};

// Final byte of "ESC [ ... x" or "ESC O x" naming a key by letter.
const LetterKey kLetterKeys[] = {
    {'A', keys::kUp},   {'B', keys::kDown}, {'C', keys::kRight},    {'D', keys::kLeft},
    {'H', keys::kHome}, {'F', keys::kEnd},  {'Z', keys::kShiftTab},
};
// "ESC O P" to "ESC O S", and the same after "ESC [": F1 to F4.
constexpr char kFirstFunctionLetter = 'P';
constexpr int kFunctionLetters = 4;

std::optional<std::string> key_for_letter(char c) {
    for (const auto& k : kLetterKeys) {
        if (k.final == c) return k.key;
    }
    if (c >= kFirstFunctionLetter && c < kFirstFunctionLetter + kFunctionLetters)
        return keys::function_key(1 + c - kFirstFunctionLetter);
    return std::nullopt;
}

struct TildeKey {
    int number;
    const std::string& key;
};

// Numbers of "ESC [ n ~", as xterm, tmux, screen and the Linux console send
// them.
const TildeKey kTildeKeys[] = {
    {1, keys::kHome}, {7, keys::kHome}, {2, keys::kIns},  {3, keys::kDel},
    {4, keys::kEnd},  {8, keys::kEnd},  {5, keys::kPgUp}, {6, keys::kPgDn},
};
// F1 to F5 are 11 to 15, F6 to F10 are 17 to 21.
struct TildeRange {
    int first, last, first_function_key;
};
constexpr TildeRange kTildeFunctionKeys[] = {{11, 15, 1}, {17, 21, 6}};

// Shift+F1 to Shift+F10 on the Linux console and in rxvt, which send them
// as F11 to F20 (xterm's F11 and F12 share 23 and 24).
constexpr TildeRange kTildeShiftedFunctionKeys[] = {{23, 26, 1}, {28, 29, 5}, {31, 34, 7}};

std::optional<std::string> key_for_tilde(int n) {
    for (const auto& k : kTildeKeys) {
        if (k.number == n) return k.key;
    }
    for (const auto& r : kTildeFunctionKeys) {
        if (n >= r.first && n <= r.last)
            return keys::function_key(r.first_function_key + n - r.first);
    }
    for (const auto& r : kTildeShiftedFunctionKeys) {
        if (n >= r.first && n <= r.last)
            return keys::shift_function_key(r.first_function_key + n - r.first);
    }
    return std::nullopt;
}

// The key with the xterm modifier parameter (2 = Shift): only Shift+F1 to
// Shift+F10 have codes of their own; other modifiers leave the key as it is.
std::string with_modifier(const std::string& key, int modifier) {
    int f = keys::function_key_number(key);
    return f != 0 && modifier == 2 ? keys::shift_function_key(f) : key;
}

int utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 6) return 2;
    if ((lead >> 4) == 14) return 3;
    if ((lead >> 3) == 30) return 4;
    return 0;  // a stray continuation byte or an invalid lead
}

struct Decoded {
    size_t used = 0;  // 0: incomplete, wait for more bytes
    std::vector<KeyEvent> events;
};

Decoded key(size_t used, std::string text) {
    return {used, {{KeyEvent::kKey, std::move(text)}}};
}
Decoded nothing(size_t used) {
    return {used, {}};
}

// Whether a character code page 437 lacks is a letter the keyboard may type
// in a plain form: accented Latin letters, Greek, Cyrillic, kana and Hangul.
// Symbols such as the euro sign are not letters, and stay untyped.
bool spelt_when_typed(char32_t cp) {
    return (cp >= 0x00C0 && cp < 0x0530) || (cp >= 0x1E00 && cp < 0x1F00) ||
           (cp >= 0x05D0 && cp < 0x0700) || (cp >= 0x3040 && cp < 0x3100) ||
           (cp >= 0xAC00 && cp <= 0xD7A3);
}

// A typed letter code page 437 lacks, as the keys of its plain form (ł as l,
// ő as ö, Ж as Z h), the same as imported text is written.
Decoded typed_letter_spelt(char32_t cp, size_t used) {
    Decoded d = nothing(used);
    if (!spelt_when_typed(cp)) return d;
    std::string utf8;
    append_utf8(utf8, cp);
    std::string plain = utf8_to_cp437_transliterated(utf8).bytes;
    if (plain.find('?') != std::string::npos) return d;
    for (char c : plain)
        d.events.push_back({KeyEvent::kKey, std::string(1, c)});
    return d;
}

// A typed character that took `used` bytes: its code page 437 byte, its
// plain form, or nothing.
Decoded typed_character(char32_t cp, size_t used) {
    if (auto byte = unicode_to_cp437(cp))
        return key(used, std::string(1, static_cast<char>(*byte)));
    return typed_letter_spelt(cp, used);
}

// A UTF-8 character.
Decoded decode_utf8(std::string_view p, bool flush) {
    int len = utf8_length(p[0]);
    if (len == 0) return nothing(1);
    if (p.size() < static_cast<size_t>(len)) return flush ? nothing(p.size()) : Decoded{};
    char32_t cp = static_cast<unsigned char>(p[0]) & (len == 1 ? 0x7F : 0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char b = p[k];
        if ((b & 0xC0) != 0x80) return nothing(k);
        cp = (cp << 6) | (b & 0x3F);
    }
    return typed_character(cp, len);
}

// A character of the terminal's set: one byte of a single-byte set, or UTF-8.
Decoded decode_character(std::string_view p, bool flush, const KeyDecoder& decoder) {
    auto b = static_cast<unsigned char>(p[0]);
    if (!decoder.single_byte_set || b < 0x80) return decode_utf8(p, flush);
    char32_t cp = (*decoder.single_byte_set)[b - 0x80];
    return cp == 0 ? nothing(1) : typed_character(cp, 1);
}

// "ESC [" followed by parameters and a final byte.
Decoded decode_csi(std::string_view p, bool flush, KeyDecoder& decoder) {
    if (p.size() < 3) return flush ? nothing(p.size()) : Decoded{};
    if (p[2] == '[') {  // Linux console F1 to F5: ESC [ [ A .. E
        if (p.size() < 4) return flush ? nothing(p.size()) : Decoded{};
        if (p[3] >= 'A' && p[3] <= 'E') return key(4, keys::function_key(1 + p[3] - 'A'));
        return nothing(4);
    }
    size_t i = 2;
    while (i < p.size() && p[i] >= 0x30 && p[i] <= 0x3F)
        ++i;  // parameters
    while (i < p.size() && p[i] >= 0x20 && p[i] <= 0x2F)
        ++i;  // intermediates
    if (i >= p.size()) return flush ? nothing(p.size()) : Decoded{};
    // The first parameter names the key, the second is the modifier.
    int first = 0, modifier = 0;
    size_t k = 2;
    for (; k < i && p[k] >= '0' && p[k] <= '9' && first < 10000; ++k) {
        first = first * 10 + (p[k] - '0');
    }
    if (k < i && p[k] == ';') {
        for (++k; k < i && p[k] >= '0' && p[k] <= '9' && modifier < 10000; ++k) {
            modifier = modifier * 10 + (p[k] - '0');
        }
    }
    char final = p[i];
    size_t used = i + 1;
    if (final == '~') {
        if (first == 200) {
            decoder.in_paste = true;
            return nothing(used);
        }
        if (auto k = key_for_tilde(first)) return key(used, with_modifier(*k, modifier));
        return nothing(used);
    }
    if (auto k = key_for_letter(final)) return key(used, with_modifier(*k, modifier));
    return nothing(used);
}

// "ESC O x": the application-mode form of arrows, Home, End and F1 to F4.
Decoded decode_ss3(std::string_view p, bool flush) {
    if (p.size() < 3) {
        if (!flush) return {};
        return {2, {{KeyEvent::kAltTap, {}}, {KeyEvent::kKey, "O"}}};  // Alt+Shift+O
    }
    if (p[2] == 'M') return key(3, keys::kEnter);  // keypad Enter
    if (auto k = key_for_letter(p[2]); k && *k != keys::kShiftTab) return key(3, *k);
    return nothing(3);
}

Decoded decode_escape(std::string_view p, bool flush, KeyDecoder& decoder) {
    if (p.size() == 1) return flush ? key(1, keys::kEsc) : Decoded{};
    unsigned char next = p[1];
    if (next == '[') return decode_csi(p, flush, decoder);
    if (next == 'O') return decode_ss3(p, flush);
    if (next == '\t') return key(2, keys::kShiftTab);  // the Linux console's Shift+Tab
    if (next >= 0x20 && next < 0x7F) {
        return {
            2,
            {{KeyEvent::kAltTap, {}}, {KeyEvent::kKey, std::string(1, static_cast<char>(next))}}};
    }
    if (next >= 0x80) return {1, {{KeyEvent::kAltTap, {}}}};  // Alt with a non-ASCII character
    return key(1, keys::kEsc);
}

// Inside a bracketed paste every byte is text: escapes and control bytes are
// dropped, so pasted data cannot act as keys.
Decoded decode_paste(std::string_view p, bool flush, KeyDecoder& decoder) {
    constexpr std::string_view kEnd = "\x1b[201~";
    if (p[0] == kEscByte) {
        std::string_view head = p.substr(0, kEnd.size());
        if (head == kEnd) {
            decoder.in_paste = false;
            return nothing(kEnd.size());
        }
        if (kEnd.substr(0, head.size()) == head && !flush) return {};
        return nothing(1);
    }
    unsigned char b = p[0];
    if (b < 0x20 || b == 0x7F) return nothing(1);
    return decode_character(p, flush, decoder);
}

Decoded decode_one(std::string_view p, bool flush, KeyDecoder& decoder) {
    if (decoder.in_paste) return decode_paste(p, flush, decoder);
    unsigned char b = p[0];
    if (b == kEscByte) return decode_escape(p, flush, decoder);
    if (b == 0x7F) return key(1, keys::kBackspace);  // terminals send DEL for Backspace
    if (b == 0) return nothing(1);
    if (b < 0x80) return key(1, std::string(1, static_cast<char>(b)));
    return decode_character(p, flush, decoder);
}

void drain(KeyDecoder& decoder, bool flush, std::vector<KeyEvent>& out) {
    size_t pos = 0;
    while (pos < decoder.pending.size()) {
        Decoded d = decode_one(std::string_view(decoder.pending).substr(pos), flush, decoder);
        if (d.used == 0) break;
        pos += d.used;
        for (auto& e : d.events)
            out.push_back(std::move(e));
    }
    decoder.pending.erase(0, pos);
}

}  // namespace

void feed_keys(KeyDecoder& decoder, std::string_view bytes, std::vector<KeyEvent>& out) {
    decoder.pending.append(bytes);
    drain(decoder, false, out);
}

void flush_keys(KeyDecoder& decoder, std::vector<KeyEvent>& out) {
    drain(decoder, true, out);
}

}  // namespace platform
