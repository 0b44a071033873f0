#include "help/help_viewer.h"

#include <algorithm>
#include <string_view>

#include "core/app_state.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr int kLineLength = 60;
constexpr int kWindowRows = 16;
constexpr int kFirstRow = 5;
constexpr int kTextColumn = 11;
constexpr int kScrollBarColumn = 72;
constexpr int kScrollBarLength = 13;
constexpr char kHeadingMark = '\x10';  // ►
constexpr std::string_view kTopicMark = "\x10 ";
// Lines read from the file at a time: a window and many steps of PgUp or
// PgDn come from one read.
constexpr int kLinesPerRead = 256;
constexpr std::string_view kBlankLine =
    "                                                            ";
static_assert(kBlankLine.size() == kLineLength);

// The help file's lines, read a block at a time while the viewer runs.
struct HelpFile {
    std::string path;
    int lines = 0;
    int block_first = 0;  // the number of the block's first line; 0 = nothing read
    std::string block;

    // Line k, 1 to `lines`; blank when the file has shrunk meanwhile.
    std::string_view line(int k) {
        if (block_first == 0 || k < block_first || k >= block_first + kLinesPerRead) {
            // Moving back, the block ends a window below k: PgUp steps back
            // through it, and the window shown there is in it too.
            block_first = block_first != 0 && k < block_first
                              ? std::max(1, k - kLinesPerRead + kWindowRows)
                              : k;
            block = platform::read_file_range(path,
                                              static_cast<long long>(block_first - 1) * kLineLength,
                                              static_cast<size_t>(kLinesPerRead) * kLineLength);
        }
        size_t at = static_cast<size_t>(k - block_first) * kLineLength;
        if (at + kLineLength > block.size()) return kBlankLine;
        return std::string_view(block).substr(at, kLineLength);
    }

    bool is_topic(int k) { return line(k).find(kTopicMark) != std::string_view::npos; }
};

int clamped_top(int top, int lines) {
    if (top > lines - (kWindowRows - 1)) top = lines - (kWindowRows - 1);
    return top < 1 ? 1 : top;
}

void show_window_lines(HelpFile& file, int top) {
    for (int i = 0; i < kWindowRows && top + i <= file.lines; ++i) {
        std::string_view text = file.line(top + i);
        int row = kFirstRow + i;
        if (text[0] == kHeadingMark) {
            ui::set_colour(ui::kRed, ui::kWhite);
            ui::write_at(row, kTextColumn, text.substr(0, 1));
            ui::set_colour(ui::kBrightWhite, ui::kWhite);
            ui::write_text(text.substr(1));
        } else {
            ui::set_colour(ui::kBlack, ui::kWhite);
            ui::write_at(row, kTextColumn, text);
        }
    }
    ui::set_colour(ui::kBlack, ui::kWhite);
    ui::draw_scroll_bar(8 + top, file.lines, kScrollBarLength, kFirstRow, kScrollBarColumn);
}

// The top line after a key; Esc is handled by the caller.
int moved_top(HelpFile& file, int top, const std::string& key) {
    int last_top = file.lines - (kWindowRows - 1);
    if (key == keys::kUp) return top - 1;
    if (key == keys::kDown) return top + 1;
    if (key == keys::kHome) return 1;
    if (key == keys::kEnd) return last_top;
    if (key == keys::kPgUp) {
        do {
            --top;
        } while (top >= 1 && !file.is_topic(top));
    } else if (key == keys::kPgDn) {
        do {
            ++top;
        } while (top <= last_top && !file.is_topic(top));
    }
    return top;
}

void report_missing_file(const std::string& file_name) {
    ui::show_box({"Can't find the file: " + file_name}, ui::kRed, "PRESS ANY KEY");
    ui::wait_for_key_or_alt();
    ui::close_message_box();
}

void open_help_window() {
    auto& msg = app.messages;
    msg.lines[0] = std::string(kLineLength, ' ');
    for (int i = 1; i < kWindowRows; ++i)
        msg.lines[i] = " ";
    msg.title = "OnLine HELP";
    msg.footer = "\x18\x19 view   ESC exit";
    ui::show_message_box(4, 0, ui::kBrightWhite, ui::kWhite, ui::kShadowed);
}

void run_viewer(const std::string& path) {
    HelpFile file;
    file.path = path;
    file.lines = static_cast<int>(platform::file_size(path) / kLineLength);
    int& top = app.help_top_line;
    for (;;) {
        top = clamped_top(top, file.lines);
        show_window_lines(file, top);
        platform::discard_keys();
        ui::wait_for_key();
        if (app.last_key == keys::kEsc) return;
        top = moved_top(file, top, app.last_key);
    }
}

}  // namespace

void show_help(const std::string& file_name) {
    ui::set_colour(ui::kMagenta, ui::kBlue);
    ui::clear_screen();
    ui::show_hint_line("", ui::HintStyle::kAllBright);
    std::string path = platform::find_program_file(file_name);
    if (path.empty()) {
        report_missing_file(file_name);
    } else {
        open_help_window();
        run_viewer(path);
        ui::close_message_box();
    }
    app.last_key.clear();
    platform::discard_keys();
    ui::set_colour(ui::kMagenta, ui::kBlue);
    ui::move_cursor(1, 1);
}
