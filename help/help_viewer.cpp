#include "help/help_viewer.h"

#include <algorithm>
#include <string_view>
#include <vector>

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
// Lines read from the file at a time: a window and many steps of Up or Down
// come from one read.
constexpr int kLinesPerRead = 256;
// A help file of more lines is taken for no help file at all: help text runs
// to a few thousand lines, and every line number of the viewer stays far
// from the limits of an int.
constexpr long long kMostHelpLines = 1'000'000;
constexpr std::string_view kBlankLine =
    "                                                            ";
static_assert(kBlankLine.size() == kLineLength);

// The help file's lines, read a block at a time while the viewer runs, and
// its topic headings, found once when it opens.
struct HelpFile {
    std::string path;
    int lines = 0;
    int block_first = 0;  // the number of the block's first line; 0 = nothing read
    std::string block;
    std::vector<int> topics;  // the numbers of the lines with a topic mark, ascending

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
};

// Reads the file once, a chunk at a time, for the lines that begin a topic:
// PgUp and PgDn then move without reading anything, however far the next
// topic is.
std::vector<int> topic_lines(const std::string& path, int lines) {
    std::vector<int> topics;
    int k = 0;
    platform::read_file_in_pieces(path, [&](std::string_view bytes, bool) {
        size_t used = 0;
        for (; used + kLineLength <= bytes.size() && k < lines; used += kLineLength) {
            ++k;
            if (bytes.substr(used, kLineLength).find(kTopicMark) != std::string_view::npos)
                topics.push_back(k);
        }
        return k < lines ? used : platform::kStopReading;
    });
    return topics;
}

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
    const std::vector<int>& topics = file.topics;
    if (key == keys::kPgUp) {
        // The nearest topic above, else before the first line.
        auto above = std::lower_bound(topics.begin(), topics.end(), top);
        return above == topics.begin() ? std::min(top - 1, 0) : *(above - 1);
    }
    if (key == keys::kPgDn) {
        // The nearest topic below, else past the last window's top.
        auto below = std::upper_bound(topics.begin(), topics.end(), top);
        int past_last = std::max(top + 1, last_top + 1);
        return below == topics.end() ? past_last : std::min(*below, past_last);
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

void run_viewer(const std::string& path, int lines) {
    HelpFile file;
    file.path = path;
    file.lines = lines;
    file.topics = topic_lines(path, lines);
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
    long long lines = path.empty() ? 0 : platform::file_size(path) / kLineLength;
    if (path.empty() || lines > kMostHelpLines) {
        report_missing_file(file_name);
    } else {
        open_help_window();
        run_viewer(path, static_cast<int>(lines));
        ui::close_message_box();
    }
    app.last_key.clear();
    platform::discard_keys();
    ui::set_colour(ui::kMagenta, ui::kBlue);
    ui::move_cursor(1, 1);
}
