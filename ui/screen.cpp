#include "ui/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "ui/ui_state.h"

namespace ui {
namespace {

// Turns positions counted from 1 into array indexes, without a range check; the caller keeps them
// on the screen.
platform::Cell& cell_at(int row, int col) {
    return platform::video()[row - 1][col - 1];
}

void sync_cursor() {
    platform::set_cursor(toolkit.screen.row, toolkit.screen.col);
}

}  // namespace

void set_colour(int fg, int bg) {
    toolkit.screen.colour = attribute(fg & 15, bg & 7);
}

void move_cursor(int row, int col) {
    toolkit.screen.row = std::clamp(row, 1, platform::kRows);
    toolkit.screen.col = std::clamp(col, 1, platform::kCols);
    sync_cursor();
}

// Text runs on to the next row at the right edge; the last cell of the
// screen is written without scrolling, and text beyond it is dropped.
void write_text(std::string_view text) {
    auto& s = toolkit.screen;
    for (char c : text) {
        if (s.col > platform::kCols) {
            if (s.row == platform::kRows) break;
            s.col = 1;
            ++s.row;
        }
        cell_at(s.row, s.col) = {static_cast<uint8_t>(c), s.colour};
        ++s.col;
    }
    if (s.col > platform::kCols && s.row < platform::kRows) {
        s.col = 1;
        ++s.row;
    }
    platform::set_cursor(s.row, std::min(s.col, platform::kCols));
}

void write_at(int row, int col, std::string_view text) {
    move_cursor(row, col);
    write_text(text);
}

void write_with_hot_letter(std::string_view text, uint8_t bright) {
    size_t amp = text.find('&');
    if (amp == std::string_view::npos) {
        write_text(text);
        return;
    }
    uint8_t normal = toolkit.screen.colour;
    write_text(text.substr(0, amp));
    toolkit.screen.colour = bright;
    write_text(text.substr(amp + 1, 1));
    toolkit.screen.colour = normal;
    write_text(text.substr(std::min(text.size(), amp + 2)));
}

void clear_screen() {
    for (auto& row : platform::video())
        row.fill({' ', toolkit.screen.colour});
    move_cursor(1, 1);
}

std::vector<uint8_t> rectangle_buffer(int width, int height) {
    // Two bytes hold the size and each cell takes two more: 21 columns by 6 rows need 2 + 2 * 126
    // = 254.
    return std::vector<uint8_t>(2 + 2 * static_cast<size_t>(width) * height);
}

void save_rectangle(int first_row, int first_col, int last_row, int last_col,
                    std::vector<uint8_t>& buffer) {
    int r0 = (first_row - 1) & 0xFF, c0 = (first_col - 1) & 0xFF;
    int r1 = (last_row - 1) & 0xFF, c1 = (last_col - 1) & 0xFF;
    int width = c1 - c0 + 1;
    // Width and height are stored less one, in a byte each, and restore_rectangle adds the one
    // back. The buffer is not grown here, so it must have been made for this same rectangle.
    buffer[0] = static_cast<uint8_t>(c1 - c0);
    buffer[1] = static_cast<uint8_t>(r1 - r0);
    uint8_t* out = buffer.data() + 2;
    for (int r = r0; r <= r1; ++r) {
        // Copies a row of cells as raw bytes, which relies on a cell being exactly two bytes: the
        // character and its attribute.
        std::memcpy(out, &platform::video()[r][c0], 2 * static_cast<size_t>(width));
        out += 2 * width;
    }
}

void restore_rectangle(int row, int col, const std::vector<uint8_t>& buffer) {
    // The size comes from the buffer, so the caller gives only the top left corner. The buffer
    // must have been filled by save_rectangle.
    int width = buffer[0] + 1, height = buffer[1] + 1;
    int r0 = (row - 1) & 0xFF, c0 = (col - 1) & 0xFF;
    const uint8_t* in = buffer.data() + 2;
    for (int r = 0; r < height; ++r) {
        std::memcpy(&platform::video()[r0 + r][c0], in, 2 * static_cast<size_t>(width));
        in += 2 * width;
    }
}

// Changes colours only; the characters stay, so text under a shadow can still be read.
void paint_attribute(int first_row, int first_col, int last_row, int last_col, uint8_t attr) {
    for (int r = first_row; r <= last_row; ++r) {
        for (int c = first_col; c <= last_col; ++c)
            cell_at(r, c).attr = attr;
    }
}

uint8_t title_colour(int bg) {
    switch (bg) {
        case kBlack:
            return attribute(kBlack, kWhite);
        case kRed:
            return attribute(kRed, kWhite);
        case kMagenta:
            // Magenta needs its own case, because the default bar is magenta and would merge with
            // the box.
            return attribute(kBrightWhite, kBlue);
        case kBrown:
            return attribute(kBrightWhite, kCyan);
        default:
            return attribute(kBrightWhite, kMagenta);  // blue, green, cyan, white
    }
}

std::string centred(std::string_view text, int width) {
    int n = static_cast<int>(text.size());
    // An odd remainder goes to the right: 5 characters in 20 columns get 7 spaces before and 8
    // after. A text longer than the width starts at the left and is cut by the resize.
    int before = std::max(0, (width - n) / 2);
    std::string bar(static_cast<size_t>(before), ' ');
    bar += text;
    bar.resize(static_cast<size_t>(std::max(width, 0)), ' ');
    return bar;
}

void write_title_bar(int row, int col, int width, int fg, int bg, bool frame) {
    toolkit.screen.colour = frame ? attribute(fg, bg) : title_colour(bg);
    write_at(row, col, centred(toolkit.messages.title, width));
}

std::string top_edge(int width, bool frame) {
    // Held at 0 because a negative count would become a huge size; a frame narrower than 2 still
    // gets both corners.
    size_t inner = static_cast<size_t>(std::max(width - 2, 0));
    return frame ? kTopLeft + std::string(inner, kHorizontal) + kTopRight
                 : std::string(static_cast<size_t>(width), ' ');
}

std::string bottom_edge(int width, bool frame, bool footer) {
    size_t inner = static_cast<size_t>(std::max(width - 2, 0));
    if (frame) return kBottomLeft + std::string(inner, kHorizontal) + kBottomRight;
    return std::string(static_cast<size_t>(width), footer ? kHorizontal : ' ');
}

void paint_shadow(int first_row, int last_row, int left, int right) {
    // The shadow lies one row down and one column right of the shape. For rows 11 to 15 and
    // columns 31 to 50 it covers column 51 on rows 12 to 15, then row 16 from column 32 to 51. The
    // caller must leave room for both.
    paint_attribute(first_row + 1, right + 1, last_row, right + 1, 8);
    paint_attribute(last_row + 1, left + 1, last_row + 1, right + 1, 8);
}

void draw_box(int row, int col, int height, int width, int fg, int bg, BoxStyle style) {
    auto& msg = toolkit.messages;
    const bool frame = style.frame;
    int t = msg.title.empty() ? 0 : 1;
    int f = msg.footer.empty() ? 0 : 1;
    if (t) write_title_bar(row - 1, col, width, fg, bg, frame);
    set_colour(fg, bg);
    if (height >= 2) write_at(row, col, top_edge(width, frame));
    size_t inner = static_cast<size_t>(std::max(width - 2, 0));
    std::string middle = frame ? kVertical + std::string(inner, ' ') + kVertical
                               : std::string(static_cast<size_t>(width), ' ');
    for (int r = row + 1; r <= row + height - 2; ++r)
        write_at(r, col, middle);
    write_at(row + height - 1, col, bottom_edge(width, frame, f));
    if (f) write_at(row + height, col, centred(msg.footer, width));
    if (style.shadow) paint_shadow(row - t, row + height - 1 + f, col, col + width - 1);
    msg.title.clear();
    msg.footer.clear();
}

void beep() {
    platform::beep();
}

void delay(double seconds) {
    platform::sleep(seconds);
}

}  // namespace ui
