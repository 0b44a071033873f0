#include "export/charset.h"

#include "core/text.h"
#include "platform/cp437.h"

namespace {

// Windows-1252 at 80 to 9F; the bytes it leaves unassigned read as the
// ISO 8859-1 control characters.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string windows1252_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char b : text) {
        // Only 80 to 9F need the table; the other bytes equal their code points. Byte 80 gives
        // U+20AC, byte E9 gives U+00E9.
        char32_t cp = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b;
        platform::append_utf8(out, cp);
    }
    return out;
}

}  // namespace

std::string as_utf8(std::string_view text) {
    if (platform::is_utf8(text)) return std::string(text);
    return windows1252_to_utf8(text);
}

std::string as_utf8(std::string_view text, std::string_view charset) {
    std::string name = upper(charset);
    if (name == "ISO-8859-1" || name == "WINDOWS-1252" || name == "CP1252" || name == "LATIN1")
        return windows1252_to_utf8(text);
    return as_utf8(text);
}
