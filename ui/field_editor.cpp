#include "ui/field_editor.h"

#include <algorithm>

#include "core/text.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace ui {
namespace {

constexpr double kBlinkHalfPeriod = 0.15;
// Less than this is no time left: it keeps rounding from asking for waits
// too short to pass.
constexpr double kTimeEpsilon = 1e-6;
constexpr char kInsertCursor = '\x16';
constexpr char kOverwriteCursor = '\xDB';

// text keeps exactly length characters, since drawing and the cursor index into it without checks.
// Key handling may leave col one step outside the window; blink_until_key puts that right before
// the next use.
struct Field {
    int row, start_col, width, length;  // length: the working length L
    std::string text;                   // L characters
    int offset = 0;
    int col;  // cursor column, 1 to width
    uint8_t colour;
};

// Position (1-based) of the character under the cursor in the working text.
int cursor_position(const Field& f) {
    return f.offset + f.col;
}

void draw_cell(const Field& f, char c) {
    toolkit.screen.colour = f.colour;
    write_at(f.row, f.start_col + f.col - 1, std::string(1, c));
}

// Waits up to `seconds` for a key; the clock tick is served meanwhile.
std::string watch_keyboard(double seconds) {
    double until = platform::monotonic_seconds() + seconds;
    for (;;) {
        // The key is read before the time is checked, so one that arrives as the wait ends is
        // still returned. The loop covers waits that end early without a key.
        std::string key = platform::read_key();
        if (!key.empty()) return key;
        double left = until - platform::monotonic_seconds();
        if (left <= kTimeEpsilon) return {};
        platform::wait_for_input(left);
    }
}

// Draws the blinking cursor until a key comes; repaints the window once per
// blink cycle.
std::string blink_until_key(Field& f) {
    for (;;) {
        if (f.col < 1) {
            f.col = 1;
            f.offset = std::max(0, f.offset - 1);
        }
        if (f.col > f.width) {
            f.col = f.width;
            f.offset = std::min(f.length - f.width, f.offset + 1);
        }
        toolkit.screen.colour = f.colour;
        write_at(f.row, f.start_col, std::string_view(f.text).substr(f.offset, f.width));
        char under = f.text[cursor_position(f) - 1];
        draw_cell(f, toolkit.field_editor.insert_mode == 1 ? kInsertCursor : kOverwriteCursor);
        std::string key = watch_keyboard(kBlinkHalfPeriod);
        if (key.empty()) {
            draw_cell(f, under);
            key = watch_keyboard(kBlinkHalfPeriod);
        }
        if (!key.empty()) {
            draw_cell(f, under);
            return key;
        }
    }
}

void delete_at_cursor(Field& f) {
    f.text.erase(static_cast<size_t>(cursor_position(f) - 1), 1);
    // The blank makes up for the erased character and keeps the length.
    f.text += ' ';
}

void move_to_end(Field& f) {
    int new_offset = f.length - f.width;
    for (int p = f.length; p >= 1 && f.text[p - 1] == ' '; --p)
        f.col = p - new_offset;
    f.offset = new_offset;
}

void type_character(Field& f, char c, int start_col_argument, int& keep_content) {
    auto& editor = toolkit.field_editor;
    if (editor.modified == 0 && keep_content == 0 && start_col_argument == 1) {
        f.text.assign(static_cast<size_t>(f.length), ' ');
        f.col = 1;
        f.offset = 0;
        keep_content = 1;
    }
    size_t at = static_cast<size_t>(cursor_position(f) - 1);
    if (editor.insert_mode == 1) {
        f.text.insert(at, 1, c);
        f.text.pop_back();
    } else {
        f.text[at] = c;
    }
    draw_cell(f, c);
    ++f.col;
    editor.modified = 1;
}

bool ends_editing(const std::string& key) {
    if (key.size() == 2) {
        return key != keys::kLeft && key != keys::kRight && key != keys::kHome &&
               key != keys::kEnd && key != keys::kIns && key != keys::kDel;
    }
    // Compared unsigned, so that characters from 0x80 up are typed and not taken for control keys.
    return static_cast<unsigned char>(key[0]) < ' ' && key != keys::kBackspace;
}

}  // namespace

void edit_field(int cursor_col, int width, int keep_content) {
    auto& editor = toolkit.field_editor;
    editor.modified = 0;
    Field f;
    f.row = toolkit.screen.row;
    f.start_col = toolkit.screen.col;
    f.width = width;
    f.length = static_cast<int>(editor.buffer.size()) > width ? kScrollingLength : width;
    f.text = pad(editor.buffer, static_cast<size_t>(f.length));
    f.col = cursor_col;
    f.colour = toolkit.screen.colour;
    std::string key;
    for (;;) {
        key = blink_until_key(f);
        if (ends_editing(key)) break;
        if (key == keys::kLeft || key == keys::kRight) {
            keep_content = 1;
            f.col += key == keys::kLeft ? -1 : 1;
        } else if (key == keys::kBackspace) {
            if (f.col >= 2) {
                --f.col;
                delete_at_cursor(f);
                keep_content = 1;
                editor.modified = 1;
            }
        } else if (key == keys::kDel) {
            delete_at_cursor(f);
            keep_content = 1;
            editor.modified = 1;
        } else if (key == keys::kIns) {
            keep_content = 1;
            editor.insert_mode = editor.insert_mode == 1 ? 0 : 1;
        } else if (key == keys::kHome) {
            keep_content = 1;
            f.col = 1;
            f.offset = 0;
        } else if (key == keys::kEnd) {
            keep_content = 1;
            move_to_end(f);
        } else {
            type_character(f, key[0], cursor_col, keep_content);
        }
    }
    toolkit.screen.colour = f.colour;
    write_at(f.row, f.start_col, std::string_view(f.text).substr(0, static_cast<size_t>(f.width)));
    move_cursor(f.row, f.start_col);
    editor.buffer = f.text;
    toolkit.last_key = key;
}

}  // namespace ui
