// Builds CARDX.HLP from its readable source: each line of the UTF-8 text
// becomes one 60-byte line of code page 437, padded with spaces. A line that
// does not fit, a character code page 437 lacks, or a topic mark ("► ")
// anywhere but at the start of a heading stops the build: the viewer's PgUp
// and PgDn stop at every line that holds the mark.
//
//   make_help_file SOURCE.txt CARDX.HLP
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/cp437.h"

namespace {

constexpr size_t kLineLength = 60;

// Every glyph of code page 437, the control-range symbols (such as the
// heading mark ►) included.
std::map<char32_t, char> glyph_bytes() {
    std::map<char32_t, char> bytes;
    for (int b = 1; b < 256; ++b)
        bytes.emplace(platform::cp437_to_unicode(static_cast<uint8_t>(b)), static_cast<char>(b));
    return bytes;
}

// The next code point of a UTF-8 text, or nothing for a malformed sequence.
std::optional<char32_t> next_code_point(const std::string& text, size_t& i) {
    auto lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (next & 0x3F);
    }
    i += static_cast<size_t>(length);
    return cp;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_help_file SOURCE.txt OUTPUT.HLP\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_help_file: cannot read %s\n", argv[1]);
        return 1;
    }
    const auto bytes = glyph_bytes();
    std::string output, line;
    bool ok = true;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string converted;
        for (size_t i = 0; i < line.size();) {
            auto cp = next_code_point(line, i);
            auto found = cp ? bytes.find(*cp) : bytes.end();
            if (found == bytes.end()) {
                std::fprintf(stderr, "%s:%d: a character that code page 437 cannot show\n", argv[1],
                             number);
                ok = false;
                break;
            }
            converted += found->second;
        }
        if (size_t mark = converted.find("\x10 "); mark != std::string::npos && mark > 0) {
            std::fprintf(stderr, "%s:%d: a topic mark inside a line; headings start with it\n",
                         argv[1], number);
            ok = false;
        }
        if (converted.size() > kLineLength) {
            std::fprintf(stderr, "%s:%d: %zu columns, more than %zu\n", argv[1], number,
                         converted.size(), kLineLength);
            ok = false;
        }
        converted.resize(kLineLength, ' ');
        output += converted;
    }
    if (!ok) {
        std::remove(argv[2]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << output;
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_help_file: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
