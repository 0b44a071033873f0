// The text printer targets' filter: any printer bytes, in any chunks, become
// valid UTF-8 with no control character but CR, LF and form feed (none of
// C0, DEL or C1, which a spooler or terminal printer would obey), every
// line ending in CR LF, and the chunks the bytes arrive in change nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/escp_text.h"

namespace {

std::string as_text(std::string_view bytes, size_t piece, int page_lines) {
    platform::EscpText text = platform::start_escp_text(page_lines);
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += piece)
        platform::escp_to_text(text, bytes.substr(at, piece), out);
    platform::end_escp_text(text, out);
    return out;
}

bool control_character(char32_t c) {
    return c < U' ' || (c >= U'\x7f' && c <= U'\x9f');
}

// The text's characters are printable, form feeds, or CR LF pairs.
bool only_line_ends_and_form_feeds(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        platform::Utf8Char c = platform::decode_utf8(text, at);
        if (c.code_point == U'\r') {
            if (at + 1 >= text.size() || text[at + 1] != '\n') return false;
            at += 2;
            continue;
        }
        if (c.code_point != U'\x0c' && control_character(c.code_point)) return false;
        at += c.length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t piece = 1 + data[0] % 8;
    int page_lines = data[1] % 70;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string whole = as_text(bytes, bytes.size() + 1, page_lines);
    if (!platform::is_utf8(whole)) abort();
    if (!only_line_ends_and_form_feeds(whole)) abort();
    if (as_text(bytes, piece, page_lines) != whole) abort();
    return 0;
}
