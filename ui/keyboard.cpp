#include "ui/keyboard.h"

#include "core/text.h"
#include "platform/platform.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace ui {
namespace {

// The longest a wait blocks before it looks at the keyboard again; the
// platform wakes it earlier for keys and for the clock tick.
constexpr double kWaitSlice = 1.0;
constexpr double kAltPollSlice = 0.02;

}  // namespace

void wait_for_key_or_alt() {
    for (;;) {
        toolkit.last_key = platform::read_key();
        if (!toolkit.last_key.empty() || platform::alt_held()) break;
        platform::wait_for_input(kWaitSlice);
    }
    if (toolkit.last_key.size() == 1) toolkit.last_key[0] = upper(toolkit.last_key[0]);
}

void wait_for_alt_release() {
    while (platform::alt_held())
        platform::wait_for_input(kAltPollSlice);
}

void wait_for_key() {
    for (;;) {
        wait_for_key_or_alt();
        if (!toolkit.last_key.empty()) return;
        wait_for_alt_release();
    }
}

void show_hint_line(std::string_view text, HintStyle style) {
    if (text.empty()) {
        set_colour(kWhite, kBlue);
        write_at(25, 1, std::string(80, ' '));
        return;
    }
    set_colour(style == HintStyle::kAllBright ? kBrightWhite : kBlack, kCyan);
    write_at(25, 1, std::string(80, ' '));
    // A text of 20 characters starts at 41 - 10 = 31; one of 21 gives 30.5, rounded to the even
    // 30.
    int start = static_cast<int>(round_half_even(41 - static_cast<double>(text.size()) / 2));
    move_cursor(25, start);
    if (style == HintStyle::kAllBright) {
        set_colour(kBrightWhite, kCyan);
        write_text(text);
        return;
    }
    for (char c : text) {
        // Capitals, digits, spaces and most punctuation lie below 'a'. The cast keeps codes from
        // 128 up from turning negative and counting as key names.
        bool key_name = static_cast<unsigned char>(c) < 'a';
        set_colour(key_name ? kBrightWhite : kBlack, kCyan);
        write_text(std::string_view(&c, 1));
    }
}

void draw_scroll_bar(int position, int total, int length, int top_row, int col) {
    if (position < 0) position = 0;
    if (total == 0) total = length;
    long long step = round_half_even(static_cast<double>(total) / length);
    if (step < 1) step = 1;
    long long thumb = round_half_even(static_cast<double>(position) / static_cast<double>(step));
    // The rounded step can be too small for the end of the list: 24 entries over a length of 10
    // give step 2, so position 24 gives 12, held at 10, the track's last row.
    if (thumb > length) thumb = length;
    write_at(top_row, col, "\x18");
    for (int r = top_row + 1; r <= top_row + length + 1; ++r) {
        write_at(r, col, r == top_row + thumb + 1 ? "\xDB" : "\xB0");
    }
    write_at(top_row + length + 2, col, "\x19");
}

}  // namespace ui
