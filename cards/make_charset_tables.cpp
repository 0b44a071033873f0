// Builds the tables of the single-byte character sets an imported file may
// name, from the iconv of the build system: each byte from 80 to FF as its
// Unicode code point. The program itself links statically and so carries
// the tables, needing no converter modules where it runs. A set iconv does
// not know, or a byte it cannot convert in a set that defines every byte,
// stops the build.
//
//   make_charset_tables OUTPUT.cpp
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Set {
    const char* key;    // the name as the program looks it up
    const char* iconv;  // the name iconv knows it by
};

constexpr Set kSets[] = {
    {"ISO88592", "ISO-8859-2"},   {"ISO88593", "ISO-8859-3"},   {"ISO88594", "ISO-8859-4"},
    {"ISO88595", "ISO-8859-5"},   {"ISO88596", "ISO-8859-6"},   {"ISO88597", "ISO-8859-7"},
    {"ISO88598", "ISO-8859-8"},   {"ISO88599", "ISO-8859-9"},   {"ISO885910", "ISO-8859-10"},
    {"ISO885911", "ISO-8859-11"}, {"ISO885913", "ISO-8859-13"}, {"ISO885914", "ISO-8859-14"},
    {"ISO885915", "ISO-8859-15"}, {"ISO885916", "ISO-8859-16"}, {"WINDOWS1250", "CP1250"},
    {"WINDOWS1251", "CP1251"},    {"WINDOWS1253", "CP1253"},    {"WINDOWS1254", "CP1254"},
    {"WINDOWS1255", "CP1255"},    {"WINDOWS1256", "CP1256"},    {"WINDOWS1257", "CP1257"},
    {"WINDOWS1258", "CP1258"},    {"KOI8R", "KOI8-R"},          {"KOI8U", "KOI8-U"},
    {"CP437", "IBM437"},          {"CP850", "IBM850"},          {"CP852", "IBM852"},
    {"CP866", "IBM866"},          {"MACINTOSH", "MACINTOSH"},
};

// The code point of one byte of the set, or U+FFFD where the set leaves the
// byte unassigned.
long code_point(iconv_t cd, unsigned char byte) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[16] = {};
    char* in_at = in;
    char* out_at = reinterpret_cast<char*>(out);
    size_t in_left = 1, out_left = sizeof out;
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) return 0xFFFD;
    // Sets that combine letters with a following accent hold the letter back.
    iconv(cd, nullptr, nullptr, &out_at, &out_left);
    if (sizeof out - out_left < 4) return 0xFFFD;
    return out[0] | out[1] << 8 | out[2] << 16 | static_cast<long>(out[3]) << 24;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_charset_tables OUTPUT.cpp\n");
        return 2;
    }
    std::string text =
        "// Made by make_charset_tables from the system's iconv at build time.\n"
        "#include \"cards/charset_tables.h\"\n\n"
        "const SingleByteSet kSingleByteSets[] = {\n";
    for (const auto& set : kSets) {
        iconv_t cd = iconv_open("UTF-32LE", set.iconv);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            std::fprintf(stderr, "make_charset_tables: iconv does not know %s\n", set.iconv);
            return 1;
        }
        text += "    {\"" + std::string(set.key) + "\", {";
        for (int b = 0x80; b <= 0xFF; ++b) {
            long cp = code_point(cd, static_cast<unsigned char>(b));
            if (cp > 0xFFFF) {
                std::fprintf(stderr, "make_charset_tables: %s has U+%lX\n", set.iconv, cp);
                return 1;
            }
            char hex[32];
            std::snprintf(hex, sizeof hex, "%s0x%04lX", b % 8 == 0 ? "\n        " : " ", cp);
            text += hex;
            if (b < 0xFF) text += ",";
        }
        text += "}},\n";
        iconv_close(cd);
    }
    text += "};\nconst size_t kSingleByteSetCount = " + std::to_string(std::size(kSets)) + ";\n";
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        std::fprintf(stderr, "make_charset_tables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
