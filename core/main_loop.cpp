/*
 * Draws the main screen, waits for a key, has interpret_key act on it and goes round again at the
 * redraw level that comes back. A platform failure or lack of memory thrown in this cycle goes to
 * handle_failure, and unless the program is to end, the cycle resumes with a full redraw.
 */
#include "core/main_loop.h"

#include <new>

#include "core/clock.h"
#include "core/dispatch.h"
#include "core/failure_handler.h"
#include "core/main_screen.h"
#include "core/text.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

constexpr char kViewMarker[] = "\x10";

void full_redraw() {
    app.print_job.kind = PrintKind::kNone;
    platform::repaint();
    draw_main_screen();
    app.last_key.clear();
    show_clock();
    start_clock();
}

void counts_refresh() {
    int selected = 0;
    // Selection 0 counts as selected. An empty table has last below 0, so the count stays 0.
    for (int p = 0; p <= app.table.last; ++p)
        selected += app.table.records[p].selection == 0;
    ui::set_colour(ui::kWhite, ui::kBlue);
    write_number_ending_at_46(22, selected);
    ui::set_colour(ui::kYellow, ui::kBlue);
    ui::write_at(21, 5, app.view_all == 1 ? kViewMarker : " ");
    ui::write_at(22, 5, app.view_all == 1 ? " " : kViewMarker);
    ui::show_hint_line("ALT menu bar   \x18\x19 view   TAB to change view",
                       ui::HintStyle::kKeysBright);
}

void list_refresh() {
    // A saved position is used once, and before adjust_window, so that the window is fitted to the
    // restored record.
    if (app.saved_position > 0) {
        app.table.current = app.saved_position;
        app.saved_position = 0;
    }
    adjust_window();
    show_details();
    show_list();
    // Drawn last, over the fresh text. Position 1 lands in column 15, and clearing it limits the
    // highlight to one refresh.
    if (app.match.position > 0) {
        ui::set_colour(ui::kBrightWhite, ui::kBlue);
        ui::write_at(5 + app.match.field, 14 + app.match.position, app.search_text);
        app.match.position = 0;
    }
}

}  // namespace

void run_main_loop(Redraw level) {
    for (;;) {
        try {
            for (;;) {
                if (level == Redraw::kFull) full_redraw();
                if (level == Redraw::kFull || level == Redraw::kCounts) counts_refresh();
                list_refresh();
                app.clock_enabled = 1;
                app.dial_number_choice = 0;
                ui::wait_for_key_or_alt();
                level = interpret_key();
                if (level == Redraw::kExit) return;
            }
        } catch (const platform::Failure& failure) {
            // True means the exit sequence has already run, so nothing more may be drawn.
            if (handle_failure(failure.code)) return;
            level = Redraw::kFull;
        } catch (const std::bad_alloc&) {
            if (handle_failure(platform::kFailureOutOfMemory)) return;
            level = Redraw::kFull;
        }
    }
}
