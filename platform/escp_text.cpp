#include "platform/escp_text.h"

#include <cstdint>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kFormFeed = '\x0c';
constexpr char kLineFeed = '\n';
constexpr std::string_view kLineEnd = "\r\n";

// The ESC/P commands that take parameter bytes, with how many: the
// program's own (ESC x for letter quality) and the common ones a printer
// could be sent. Every other command is ESC and one letter (ESC @, ESC g).
struct EscCommand {
    char letter;
    int parameters;
};
constexpr EscCommand kCommandsWithParameters[] = {
    {'x', 1}, {'!', 1}, {'-', 1}, {'3', 1}, {'A', 1}, {'C', 1}, {'J', 1},
    {'N', 1}, {'Q', 1}, {'R', 1}, {'S', 1}, {'W', 1}, {'a', 1}, {'k', 1},
    {'l', 1}, {'p', 1}, {'t', 1}, {'w', 1}, {'U', 1}, {'$', 2}, {'\\', 2},
};

bool plain_ascii(char byte) {
    return byte >= ' ' && byte < '\x7f';
}

bool blank(std::string_view line) {
    return line.find_first_not_of(' ') == std::string_view::npos;
}

void write_page_break_if_due(EscpText& t, std::string& out) {
    if (t.page_break == EscpText::Break::kNone) return;
    out += kFormFeed;
    t.page_break = EscpText::Break::kNone;
}

// A line that has text takes the page break and the blank lines before it
// along; its trailing spaces feed nothing and go.
void write_line(EscpText& t, std::string& out) {
    write_page_break_if_due(t, out);
    for (; t.blank_lines_held > 0; --t.blank_lines_held)
        out += kLineEnd;
    t.line.erase(t.line.find_last_not_of(' ') + 1);
    out += t.line;
}

void end_line(EscpText& t, std::string& out) {
    if (blank(t.line)) {
        ++t.blank_lines_held;
    } else {
        write_line(t, out);
        out += kLineEnd;
    }
    t.line.clear();
    if (t.page_lines > 0 && ++t.line_on_page >= t.page_lines) {
        t.line_on_page = 0;
        t.blank_lines_held = 0;
        if (t.page_break == EscpText::Break::kNone) t.page_break = EscpText::Break::kFull;
    }
}

void end_page(EscpText& t, std::string& out) {
    if (!blank(t.line)) end_line(t, out);
    t.line.clear();
    // A page fed out with nothing on it is still a page.
    if (t.page_break == EscpText::Break::kFed) write_page_break_if_due(t, out);
    t.line_on_page = 0;
    t.blank_lines_held = 0;
    t.page_break = EscpText::Break::kFed;
}

}  // namespace

int escp_parameters(char letter) {
    for (const auto& command : kCommandsWithParameters) {
        if (command.letter == letter) return command.parameters;
    }
    return 0;
}

EscpText start_escp_text(int page_lines) {
    EscpText t;
    t.page_lines = page_lines;
    return t;
}

void escp_to_text(EscpText& t, std::string_view bytes, std::string& out) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (t.sequence_left < 0) {
            t.sequence_left = escp_parameters(byte);
        } else if (t.sequence_left > 0) {
            --t.sequence_left;
        } else if (plain_ascii(byte)) {
            // Most of a job: ASCII text, taken a run at a time.
            size_t end = i + 1;
            while (end < bytes.size() && plain_ascii(bytes[end]))
                ++end;
            t.line.append(bytes.substr(i, end - i));
            i = end - 1;
        } else if (byte == kEscape) {
            t.sequence_left = -1;
        } else if (byte == kLineFeed) {
            end_line(t, out);
        } else if (byte == kFormFeed) {
            end_page(t, out);
        } else if (static_cast<uint8_t>(byte) > '\x7f') {
            append_utf8(t.line, cp437_to_unicode(static_cast<uint8_t>(byte)));
        }
        // Other control bytes, CR among them, move nothing a text shows.
    }
}

void end_escp_text(EscpText& t, std::string& out) {
    if (!blank(t.line)) write_line(t, out);
    t = start_escp_text(t.page_lines);
}

}  // namespace platform
