#include "print/labels.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "core/app_state.h"
#include "platform/failure.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "print/label_layouts.h"
#include "print/labels_screen.h"
#include "print/print_job.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr int kLabelLines = 9;
constexpr int kShortLabelLines = 3;  // Name, Address, City/St/Zip
constexpr int kGapBase = 40;
constexpr std::string_view kFormFeed = "\x0c";

// The row of labels being assembled and the layout's geometry.
struct LabelRow {
    std::array<std::string, kLabelLines> lines;
    int column = -1;  // the label being added; -1 before the first
    int left_margin = 0;
    int vertical_spacing = 0;
    int gap = 0;
    int across = 1;
    int line_count = kShortLabelLines;
    int single_sheet = 0;
    int top_margin = 0;
};

void start_row(LabelRow& row) {
    row.column = 0;
    row.lines.fill(std::string(static_cast<size_t>(row.left_margin), ' '));
}

void emit_fillers(int count) {
    for (int i = 0; i < count; ++i)
        emit_line(kFillerLine);
}

// The chosen layout becomes the job's geometry and, for the print engine,
// the margins and paper handling of the settings in memory while it runs.
LabelRow take_over_layout() {
    const auto& v = app.label_layouts.layouts[app.label_layout_index].values;
    auto& settings = app.settings;
    auto& job = app.print_job;
    settings.top_margin = v[kLabelTopMargin];
    settings.left_margin = v[kLabelLeftMargin];
    settings.single_sheet = v[kLabelSingleSheet];
    job.compressed = v[kLabelCompressed];
    LabelRow row;
    row.top_margin = std::max(v[kLabelTopMargin], 0);
    row.left_margin = std::max(v[kLabelLeftMargin], 0);
    row.vertical_spacing = v[kLabelVerticalSpacing];
    row.gap = std::max(v[kLabelHorizontalSpacing] - kGapBase, 0);
    // A hand-edited layout of no labels across prints one a row.
    row.across = std::max(v[kLabelsAcross], 1);
    row.line_count = v[kLabelNineLines] == 1 ? kLabelLines : kShortLabelLines;
    row.single_sheet = v[kLabelSingleSheet];
    job.label_rows_per_sheet = v[kLabelRowsPerSheet];
    job.kind = PrintKind::kLabels;
    job.line_counter = 0;
    job.label_row_counter = 0;
    job.page_number = 1;
    app.table.current = -1;
    start_row(row);
    row.column = -1;
    return row;
}

bool sheet_full() {
    const auto& job = app.print_job;
    return job.label_rows_per_sheet != 0 && job.label_row_counter >= job.label_rows_per_sheet;
}

// Prints the row when it is full (or the job ends), then adds the record,
// when there is one, as the next label.
void add_label(LabelRow& row, const Record* record) {
    ++row.column;
    if (row.column >= row.across) {
        ++app.print_job.label_row_counter;
        for (int i = 0; i < row.line_count; ++i)
            emit_line(row.lines[i]);
        if (!sheet_full()) emit_fillers(row.vertical_spacing - row.line_count);
        start_row(row);
        check_page_end(0, false);
        // A job stopped at the next-sheet prompt sends nothing more.
        if (app.print_job.line_counter == 0 && app.last_key != keys::kEsc) initialise_printer();
    }
    if (!record) return;
    const bool last_column = row.column == row.across - 1;
    const std::string gap(last_column ? 0 : static_cast<size_t>(row.gap), ' ');
    for (int i = 0; i < row.line_count; ++i) {
        Field field = record->fields[i];
        if (i == kName && app.settings.first_name_first == 1) field = first_name_first(field);
        row.lines[i] += field_text(field);
        row.lines[i] += gap;
    }
}

// After the last label of a sheet job the sheet in the printer is finished.
void finish_last_sheet() {
    auto& job = app.print_job;
    if (job.preview == 1) {
        emit_fillers(page_length() - job.line_counter);
        emit_page_separator();
    } else {
        send_to_printer(kFormFeed);
    }
    job.line_counter = 0;
    job.label_row_counter = 0;
    ++job.page_number;
}

// The layout's margins and paper handling stand in for the settings' for
// the label job only, so that later lists print as they were set up.
struct ListSettingsKept {
    Settings& settings = app.settings;
    const int top_margin = settings.top_margin;
    const int left_margin = settings.left_margin;
    const int single_sheet = settings.single_sheet;
    ~ListSettingsKept() {
        settings.top_margin = top_margin;
        settings.left_margin = left_margin;
        settings.single_sheet = single_sheet;
    }
};

void print_label_job() {
    ListSettingsKept kept;
    LabelRow row = take_over_layout();
    prepare_printer();
    if (app.last_key == keys::kEsc) return;
    initialise_printer();
    const auto& table = app.table;
    for (;;) {
        if (app.last_key == keys::kEsc) return;
        const auto& job = app.print_job;
        if (job.line_counter == 0 && (row.single_sheet == 1 || job.page_number == 1))
            emit_fillers(row.top_margin);
        ++app.table.current;
        if (table.current > table.last) {
            row.column = row.across;
            add_label(row, nullptr);
            if (app.last_key == keys::kEsc) return;
            if (row.single_sheet == 1) finish_last_sheet();
            return;
        }
        const Record& record = table.records[table.current];
        if (record.selection == 0) add_label(row, &record);
    }
}

bool is_printer_failure(int code) {
    return code == platform::kFailureDeviceTimeout || code == platform::kFailureDeviceFault ||
           code == platform::kFailureOutOfPaper;
}

void report_layout_file_failure() {
    abandon_print_target();
    ui::close_message_box();
    ui::tell({"Can't find the file:  CARDX.LBL"}, ui::kRed, "PRESS ANY KEY");
    app.last_key = keys::kEsc;
}

}  // namespace

void print_labels() {
    if (app.last_key == keys::function_key(2)) {
        print_label_job();
        return;
    }
    // Until the command ends, a failure means the layouts could not be used,
    // except a printer's, which the error handler reports as such.
    try {
        if (!load_label_layouts(app.label_layouts)) {
            report_layout_file_failure();
            return;
        }
        if (!choose_label_layout()) return;
        print_label_job();
    } catch (const platform::Failure& failure) {
        if (failure.code == platform::kFailureHangup || is_printer_failure(failure.code)) throw;
        report_layout_file_failure();
    } catch (const std::bad_alloc&) {
        report_layout_file_failure();
    }
}

void check_label_page_end() {
    auto& job = app.print_job;
    const int single_sheet = app.settings.single_sheet;
    if (single_sheet == 0) {
        job.line_counter = 0;
        if (job.preview == 1) emit_page_separator();
        job.line_counter = 0;
        ++job.page_number;
        job.label_row_counter = 0;
        return;
    }
    if (single_sheet != 1 || !(job.label_rows_per_sheet == 0 || sheet_full())) return;
    if (job.preview == 1) {
        emit_fillers(page_length() - job.line_counter);
        emit_page_separator();
        job.line_counter = 0;
        job.label_row_counter = 0;
        ++job.page_number;
        return;
    }
    send_to_printer(kFormFeed);
    job.line_counter = 0;
    job.label_row_counter = 0;
    ++job.page_number;
    wait_for_next_sheet();
}
