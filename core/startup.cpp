#include "core/startup.h"

#include <new>

#include "core/app_state.h"
#include "core/dispatch.h"
#include "core/failure_handler.h"
#include "core/main_loop.h"
#include "core/main_screen.h"
#include "core/selection.h"
#include "core/text.h"
#include "data/data_file.h"
#include "data/settings.h"
#include "dial/modem.h"
#include "help/about.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "ui/screen.h"

namespace {

constexpr double kSplashSeconds = 2.0;
constexpr EnvelopePosition kEnvelopePositions[] = {{6, 27}, {4, 12}, {9, 19}};

void create_application_state() {
    app = AppState{};
    allocate_record_table(app.table, 0);
    app.accelerators.fill(kNoCommand);
    app.title_text = "Telbinder 2.52";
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

void start_up() {
    platform::open();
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
    read_configuration();
    app.data_file_name = kDataFileName;
    std::copy(std::begin(kEnvelopePositions), std::end(kEnvelopePositions),
              app.envelope_positions.begin());
    load_data();
    select_by_categories();
    app.categories.names[0] = pad(kUncategorized, kCategoryNameWidth);
    choose_initial_view();
    initialize_modem();
    close_modem_port();
}

}  // namespace

int run_telbinder() {
    create_application_state();
    try {
        start_up();
    } catch (const platform::Failure& failure) {
        if (handle_failure(failure.code)) return 0;
    } catch (const std::bad_alloc&) {
        if (handle_failure(platform::kFailureOutOfMemory)) return 0;
    }
    run_main_loop(Redraw::kFull);
    return 0;
}
