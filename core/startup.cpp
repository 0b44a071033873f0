#include "core/startup.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "core/app_state.h"
#include "core/dispatch.h"
#include "core/failure_handler.h"
#include "core/main_loop.h"
#include "core/main_screen.h"
#include "core/selection.h"
#include "core/text.h"
#include "data/data_file.h"
#include "data/phone_book_lock.h"
#include "data/settings.h"
#include "dial/modem.h"
#include "help/about.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "ui/screen.h"

namespace {

constexpr double kSplashSeconds = 2.0;
// The exit status when another Telbinder has the folder's phone book.
constexpr int kExitInUse = 1;
constexpr EnvelopePosition kEnvelopePositions[] = {{6, 27}, {4, 12}, {9, 19}};

void create_application_state() {
    // Constructed anew in place: a fresh state built beside it and moved over
    // would take as much stack again, page by page.
    std::destroy_at(&app);
    std::construct_at(&app);
    allocate_record_table(app.table, 0);
    app.accelerators.fill(kNoCommand);
    app.title_text = "Telbinder 2.52";
    // A run stopped before it has read PH.CFG never writes it, and one that
    // has not loaded PH.DAT whole (out of memory half-way, say) never writes
    // that: only a complete load makes the phone book writable.
    app.config_read_only = 1;
    app.table.read_only = 1;
    app.field_editor.insert_mode = 1;
    set_menu_definitions();
}

// The view starts on the selected records, or on all of them when none is
// selected. Position 0 counts even in an empty table.
void choose_initial_view() {
    for (int p = 0; p == 0 || p <= app.table.last; ++p) {
        if (app.table.records[p].selection == 0) return;
    }
    app.view_all = 1;
    for (int p = 0; p <= app.table.last; ++p)
        app.table.records[p].selection = 0;
}

// A file that cannot be read is reported, and start-up goes on without it;
// X in the error box leaves instead. Returns whether start-up goes on.
bool reporting_failure(void (*step)()) {
    try {
        step();
        return true;
    } catch (const platform::Failure& failure) {
        return !handle_failure(failure.code);
    }
}

// Returns false when the program ended during start-up.
bool start_up() {
    double started = platform::monotonic_seconds();
    ui::set_colour(ui::kMagenta, ui::kBlue);
    ui::clear_screen();
    show_about_box(false);
    size_record_table(app.table, platform::free_memory_bytes());
    double elapsed = platform::monotonic_seconds() - started;
    if (elapsed < kSplashSeconds) ui::delay(kSplashSeconds - elapsed);
    draw_main_screen();
    app.print_target = "LPT1:";
    set_default_settings();
    if (!reporting_failure(read_configuration)) return false;
    app.data_file_name = kDataFileName;
    std::copy(std::begin(kEnvelopePositions), std::end(kEnvelopePositions),
              app.envelope_positions.begin());
    if (!reporting_failure(load_data)) return false;
    select_by_categories();
    app.categories.names[0] = pad(kUncategorized, kCategoryNameWidth);
    choose_initial_view();
    initialize_modem();
    close_modem_port();
    return true;
}

int run_locked() {
    create_application_state();
    try {
        if (!start_up()) return app.exit_status;
    } catch (const platform::Failure& failure) {
        if (handle_failure(failure.code)) return app.exit_status;
    } catch (const std::bad_alloc&) {
        if (handle_failure(platform::kFailureOutOfMemory)) return app.exit_status;
    }
    run_main_loop(Redraw::kFull);
    return app.exit_status;
}

}  // namespace

int run_telbinder() {
    if (std::string why = hold_phone_book(); !why.empty()) {
        std::fputs(why.c_str(), stderr);
        return kExitInUse;
    }
    // The terminal opens before a file is touched: one it refuses leaves the
    // folder as it was.
    platform::open();
    platform::remove_stale_temporary_files();
    int status = run_locked();
    platform::unlock_phone_book();
    return status;
}
