// The application state: every value and table the program shares, in one
// instance for the whole run. Every subsystem reads and changes it directly;
// the screen toolkit its own part of it, ui::ToolkitState, alone (ui/ui_state.h).
#pragma once

#include <array>
#include <string>

#include "data/categories.h"
#include "data/records.h"
#include "data/settings.h"
#include "print/envelope_state.h"
#include "print/label_layouts.h"
#include "print/print_state.h"
#include "ui/ui_state.h"

// Where the main loop goes on after a command, from the most to the least
// redrawn; each level includes the ones after it. kExit ends the loop.
enum class Redraw { kFull, kCounts, kList, kExit };

struct MatchPlace {
    int field = 0;
    int position = 0;  // 1-based character position; 0 = nothing to highlight
};

struct EnvelopePosition {
    int lines_down = 0;
    int spaces_in = 0;
};

// What an accelerator entry holds for a control key that names no command.
constexpr int kNoCommand = -1;

struct AppState : ui::ToolkitState {
    RecordTable table;
    CategoryTable categories;
    Settings settings;

    int list_top = 0;
    int saved_position = 0;
    int view_all = 0;
    int marks_changed = 0;
    int clock_enabled = 0;
    std::string search_text;
    MatchPlace match;
    int dial_number_choice = 0;
    // 1 while PH.CFG must not be written: before it has been read, and for
    // the whole run when it could not be read.
    int config_read_only = 0;
    int exit_status = 0;  // what the program returns to the operating system
    int modem_ready = 0;
    std::string modem_response;  // what the modem sent since the last dial command
    std::string title_text;
    std::string data_file_name;
    std::string print_target;  // "LPT1:" .. "LPT4:" or "PREVIEW.DAT"
    PrintJob print_job;

    int category_cursor = 0;  // the categories screen's cursor, kept between visits
    int help_top_line = 1;    // the help viewer's first line shown, kept between uses
    std::array<int, 3> sort_fields{};
    int label_layout_index = 0;
    std::array<EnvelopePosition, 10> envelope_positions{};
    EnvelopeState envelope;
    LabelLayoutTable label_layouts;
};

extern AppState app;
