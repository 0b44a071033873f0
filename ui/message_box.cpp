#include "ui/message_box.h"

#include <algorithm>
#include <initializer_list>

#include "core/text.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace ui {
namespace {

void open_box(int row, int col, int fg, int bg, BoxStyle style) {
    const bool frame = style.frame;
    auto& msg = toolkit.messages;
    auto& box = toolkit.message_box;
    box.open = true;
    if (bg == kRed) beep();

    const std::string& first = msg.lines[0];
    int w = static_cast<int>(first.size()) + 4 - (first.find('&') != std::string::npos ? 1 : 0);
    if (static_cast<int>(msg.title.size()) > w - 4) w = static_cast<int>(msg.title.size()) + 4;
    int last_line = 0;
    for (int i = 0; i < kMessageLinesShown; ++i) {
        if (!msg.lines[i].empty()) last_line = i;
    }
    int h = last_line + 3;
    int t = msg.title.empty() ? 0 : 1;
    int f = msg.footer.empty() ? 0 : 1;
    int top = row == 0 ? 11 : row;
    int left = col == 0 ? (80 - w) / 2 + 1 : col;
    int bottom = top + h - 1, right = left + w - 1;

    box.background = rectangle_buffer(right + 1 - left + 1, bottom + f + 1 - (top - t) + 1);
    save_rectangle(top - t, left, bottom + f + 1, right + 1, box.background);
    box.top = top;
    box.left = left;
    box.title_flag = t;

    if (t) write_title_bar(top - 1, left, w, fg, bg, frame);
    uint8_t normal = attribute(fg, bg);
    toolkit.screen.colour = normal;
    write_at(top, left, top_edge(w, frame));
    const char edge = frame ? kVertical : ' ';
    for (int i = 0; i <= h - 3; ++i) {
        // The hot letter's "&" takes no column on screen.
        bool hot = msg.lines[i].find('&') != std::string::npos;
        std::string line = pad(msg.lines[i], static_cast<size_t>(w - 3 + hot));
        move_cursor(top + 1 + i, left);
        write_text(std::string(1, edge));
        write_with_hot_letter(" " + line, attribute(kBrightWhite, bg));
        write_text(std::string(1, edge));
    }
    write_at(bottom, left, bottom_edge(w, frame, f));
    if (f) write_at(bottom + 1, left, centred(msg.footer, w));
    if (style.shadow) paint_shadow(top - t, bottom + f, left, right);
    move_cursor(top + 1, left + 3 + static_cast<int>(trim_right(first).size()));
    for (int i = 0; i < kMessageLinesShown; ++i)
        msg.lines[i].clear();
    msg.title.clear();
    msg.footer.clear();
    toolkit.screen.colour = normal;
}

}  // namespace

void close_message_box() {
    auto& box = toolkit.message_box;
    if (box.open) {
        restore_rectangle(box.top - box.title_flag, box.left, box.background);
        box.open = false;
    }
    box.title_flag = 0;
}

void show_message_box(int row, int col, int fg, int bg, BoxStyle style) {
    if (toolkit.messages.lines[0].empty()) {
        close_message_box();
    } else {
        open_box(row, col, fg, bg, style);
    }
}

void show_box(std::initializer_list<std::string_view> lines, int bg, std::string_view footer) {
    int i = 0;
    for (std::string_view line : lines)
        toolkit.messages.lines[i++] = line;
    toolkit.messages.footer = footer;
    show_message_box(0, 0, kBrightWhite, bg, kShadowed);
    // The screen is otherwise sent only while the program waits: a box that
    // reports progress must be seen before the work it reports.
    if (bg == kCyan) platform::present();
}

std::string answer(Lines lines, int bg, std::string_view footer) {
    show_box(lines, bg, footer);
    wait_for_key();
    close_message_box();
    return toolkit.last_key;
}

bool ask(Lines lines, int bg, std::string_view footer) {
    // The key wait turns a single character to upper case, so one comparison is enough.
    return answer(lines, bg, footer) == "Y";
}

void tell(Lines lines, int bg, std::string_view footer) {
    answer(lines, bg, footer);
}

void warn(Lines lines) {
    show_box(lines, kRed);
    delay(kWarningSeconds);
    close_message_box();
}

}  // namespace ui
