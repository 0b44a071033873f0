#include "cards/charset.h"

#include <algorithm>
#include <utility>

#include "cards/charset_tables.h"
#include "core/text.h"
#include "platform/bytes.h"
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
        char32_t cp = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b;
        platform::append_utf8(out, cp);
    }
    return out;
}

// The name of a set as it is looked up: upper case, without the "-", "_"
// and spaces that writers put in or leave out.
std::string charset_key(std::string_view name) {
    std::string key;
    for (char c : upper(name))
        if (c != '-' && c != '_' && c != ' ') key += c;
    return key;
}

// Other names writers give the same sets.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"LATIN1", "ISO88591"},    {"LATIN2", "ISO88592"},    {"LATIN3", "ISO88593"},
    {"LATIN4", "ISO88594"},    {"LATIN5", "ISO88599"},    {"LATIN6", "ISO885910"},
    {"LATIN7", "ISO885913"},   {"LATIN8", "ISO885914"},   {"LATIN9", "ISO885915"},
    {"LATIN10", "ISO885916"},  {"CYRILLIC", "ISO88595"},  {"GREEK", "ISO88597"},
    {"HEBREW", "ISO88598"},    {"ARABIC", "ISO88596"},    {"CP1250", "WINDOWS1250"},
    {"CP1251", "WINDOWS1251"}, {"CP1252", "WINDOWS1252"}, {"CP1253", "WINDOWS1253"},
    {"CP1254", "WINDOWS1254"}, {"CP1255", "WINDOWS1255"}, {"CP1256", "WINDOWS1256"},
    {"CP1257", "WINDOWS1257"}, {"CP1258", "WINDOWS1258"}, {"IBM437", "CP437"},
    {"IBM850", "CP850"},       {"IBM852", "CP852"},       {"IBM866", "CP866"},
    {"MAC", "MACINTOSH"},      {"MACROMAN", "MACINTOSH"}, {"XMACROMAN", "MACINTOSH"},
    {"UTF8BOM", "UTF8"},       {"ANSIX3.41968", "ASCII"},
};

}  // namespace

std::string_view as_utf8(std::string_view text, std::string& converted) {
    if (platform::is_utf8(text)) return text;
    converted = windows1252_to_utf8(text);
    return converted;
}

std::optional<std::string> text_in_charset(std::string_view text, std::string_view charset) {
    std::string key = charset_key(charset);
    std::string converted;
    if (key.empty()) return std::string(as_utf8(text, converted));
    for (const auto& [alias, name] : kAliases) {
        if (key == alias) key = name;
    }
    if (key == "UTF8" || key == "USASCII" || key == "ASCII")
        return std::string(as_utf8(text, converted));
    if (key == "ISO88591" || key == "WINDOWS1252") return windows1252_to_utf8(text);
    if (platform::is_ascii(text)) return std::string(text);
    for (size_t k = 0; k < kSingleByteSetCount; ++k) {
        const SingleByteSet& set = kSingleByteSets[k];
        if (key != set.key) continue;
        std::string out;
        out.reserve(text.size() * 2);
        for (unsigned char b : text)
            platform::append_utf8(out, b < 0x80 ? b : set.high[b - 0x80]);
        return out;
    }
    return std::nullopt;
}
