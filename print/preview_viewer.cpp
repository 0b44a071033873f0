/*
 * Shows the finished preview file and reports whether the user wants it printed. preview_viewer
 * closes the output first, then browse counts the fixed-length records and loops: it limits the
 * position, draws the bars and text, and applies one key to the View. Only the records on screen
 * are read, afresh for each drawing. The file is deleted at the end, and F2 makes the print
 * command run the same job again for the printer.
 */
#include "print/preview_viewer.h"

#include <algorithm>
#include <string>

#include "core/app_state.h"
#include "core/text.h"
#include "platform/failure.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "print/print_job.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

constexpr int kTextRows = 22;  // screen rows 2 to 23
constexpr int kFirstRow = 2;
constexpr int kShownColumns = 75;
constexpr int kLabelLength = 2;
// At offset 45 the text starts after the 2 label characters and 45 more, and its 75 columns end
// exactly at the record's 122nd.
constexpr int kMaxOffset = 45;  // 120 text characters, 75 shown
constexpr int kPositionBarLength = 72;
constexpr char kSeparatorChar = '\xC4';
const std::string kFirstScreenKey = keys::shift_function_key(4);  // code 87
const std::string kLastScreenKey = keys::shift_function_key(2);   // code 85

struct View {
    int records = 0;
    int top = 1;  // record shown in the first text row, from 1
    int offset = 0;
};

void draw_frame() {
    ui::draw_box(1, 1, 24, 80, ui::kWhite, ui::kBlue, ui::kFramed);
    ui::write_at(1, 4, "\xC2");
    for (int row = 2; row <= 23; ++row)
        ui::write_at(row, 4, "\xB3");
    ui::write_at(24, 4, "\xC1");
    ui::show_hint_line("\x1b\x1a\x18\x19 view   F2 print   ESC exit", ui::HintStyle::kKeysBright);
}

void draw_text_rows(View& v) {
    v.offset = std::clamp(v.offset, 0, kMaxOffset);
    // With 30 records and top 9 this gives 22 rows; with 5 records and top 1 it gives 5.
    int shown = std::clamp(v.records - v.top + 1, 0, kTextRows);
    std::string bytes;
    if (shown > 0) {
        // Records have no line ends, so record n starts at (n - 1) times the record length. The
        // multiplication is done in long long so that it cannot overflow an int.
        bytes = platform::read_file_range(kPreviewFileName,
                                          static_cast<long long>(v.top - 1) * kPreviewRecordLength,
                                          static_cast<size_t>(shown) * kPreviewRecordLength);
    }
    // If the file gives fewer bytes than asked for, only whole records are drawn and substr stays
    // inside the bytes read.
    shown = std::min<int>(shown, static_cast<int>(bytes.size() / kPreviewRecordLength));
    for (int i = 0; i < shown; ++i) {
        std::string_view record = std::string_view(bytes).substr(
            static_cast<size_t>(i) * kPreviewRecordLength, kPreviewRecordLength);
        ui::set_colour(ui::kCyan, ui::kBlue);
        ui::write_at(kFirstRow + i, 2, record.substr(0, kLabelLength));
        // The whole record is searched, not just the visible part, so a page separator keeps its
        // colour however far the text is scrolled sideways.
        bool rule = record.find(kSeparatorChar) != std::string_view::npos;
        ui::set_colour(rule ? ui::kCyan : ui::kWhite, ui::kBlue);
        ui::write_at(kFirstRow + i, 5,
                     record.substr(static_cast<size_t>(v.offset + kLabelLength), kShownColumns));
    }
    // A held-down key must not queue up scroll steps.
    platform::discard_keys();
}

// Turns the sideways offset into a thumb column. Offset 45 gives position 141 (44 * 3.2 = 140.8);
// the step is 2 (122 / 72 = 1.69), and 70.5 rounds to the even 70, so the thumb stands in column
// 76. Offsets 0 and 1 both give column 6.
void draw_position_bar(int offset) {
    long long position = std::max(0LL, round_half_even((offset - 1) * 3.2));
    long long step =
        round_half_even(static_cast<double>(kPreviewRecordLength) / kPositionBarLength);
    if (step < 1) step = 1;
    long long thumb = std::min<long long>(
        round_half_even(static_cast<double>(position) / static_cast<double>(step)),
        kPositionBarLength);
    std::string bar = "\x1b";
    for (int col = 6; col <= 78; ++col)
        bar += col == 5 + thumb + 1 ? '\xDB' : '\xB0';
    ui::set_colour(ui::kWhite, ui::kBlue);
    ui::write_at(24, 5, bar);
}

struct Move {
    const std::string& key;
    void (*apply)(View&);
};
// The sideways moves limit themselves, but the others may leave top out of range; browse corrects
// it before anything is drawn.
const Move kMoves[] = {
    {keys::kLeft, [](View& v) { v.offset = std::max(0, v.offset - 1); }},
    {keys::kRight, [](View& v) { v.offset = std::min(kMaxOffset, v.offset + 1); }},
    {keys::kUp, [](View& v) { --v.top; }},
    {keys::kDown, [](View& v) { ++v.top; }},
    {keys::kPgUp, [](View& v) { v.top -= kTextRows; }},
    {keys::kPgDn, [](View& v) { v.top += kTextRows; }},
    {kFirstScreenKey, [](View& v) { v.top = 1; }},
    {kLastScreenKey, [](View& v) { v.top = v.records - (kTextRows - 1); }},
};

// True when the viewer was left with F2, false with Esc.
bool browse() {
    View v;
    // The division drops an incomplete record at the end of the file.
    v.records = static_cast<int>(platform::file_size(kPreviewFileName) / kPreviewRecordLength);
    draw_frame();
    draw_text_rows(v);
    for (;;) {
        // The upper limit goes first: with 5 records it gives -16, which the next line raises to
        // 1. With 100 records top stops at 79, so the last screen is full and no old rows are left
        // below the text.
        if (v.top > v.records - (kTextRows - 1)) v.top = v.records - (kTextRows - 1);
        if (v.top < 1) v.top = 1;
        ui::set_colour(ui::kWhite, ui::kBlue);
        ui::draw_scroll_bar(v.top, v.records - kTextRows, 19, kFirstRow, 80);
        draw_position_bar(v.offset);
        draw_text_rows(v);
        ui::wait_for_key();
        const std::string& key = app.last_key;
        if (key == keys::kEsc) return false;
        if (key == keys::function_key(2)) return true;
        for (const auto& m : kMoves) {
            if (key == m.key) m.apply(v);
        }
    }
}

}  // namespace

PrintOutcome preview_viewer(PrintOutcome made) {
    bool print = false;
    try {
        // The records written so far reach the file before they are read.
        close_print_target();
        if (made == PrintOutcome::kPreview) print = browse();
    } catch (...) {
        // Deleting here ignores a platform failure, so the caller gets the error that ended the
        // viewer and not one from the clean-up.
        drop_failed_preview();
        throw;
    }
    delete_preview_file();
    // A job that was cancelled never reached browse, so print is still false and the result is
    // kCancelled.
    return print ? PrintOutcome::kPrintAfterPreview : PrintOutcome::kCancelled;
}
