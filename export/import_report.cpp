#include "export/import_report.h"

#include <cstdio>
#include <ostream>

#include "platform/cp437.h"

namespace {

constexpr char kProgram[] = "telbinder: ";

// The buffer holds a backslash, an x, two digits and the closing zero, so `value` must not exceed
// 0xFF.
void append_hex(std::string& out, unsigned value) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", value);
    out += text;
}

}  // namespace

std::string visible_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        platform::Utf8Char c = platform::decode_utf8(text, i);
        char32_t cp = c.code_point;
        if (!c.valid) {
            append_hex(out, static_cast<unsigned char>(text[i]));
        } else if (cp < 0x20) {
            out += '^';
            // Adding 0x40 gives the caret letter: ESC, 0x1B, becomes 0x5B, "[". A line feed
            // becomes ^J, so text from a file cannot break a report line in two.
            out += static_cast<char>('@' + cp);
        } else if (cp == 0x7F) {
            out += "^?";
        } else if (cp >= 0x80 && cp < 0xA0) {
            append_hex(out, static_cast<unsigned>(cp));
        } else {
            out.append(text.substr(i, c.length));
        }
        i += c.length;
    }
    return out;
}

void write_report_line(std::ostream& err, std::string_view text) {
    err << kProgram << visible_text(text) << '\n';
}
