#include "print/labels.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "core/app_state.h"
#include "platform/failure.h"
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

// The row of labels being assembled and the layout's geometry.
struct LabelRow {
    std::array<std::string, kLabelLines> lines;
    int column = -1;  // the label being added; -1 before the first
    int left_margin = 0;
    int vertical_spacing = 0;
    int gap = 0;
    int across = 1;
    int line_count = kShortLabelLines;
};

void start_row(LabelRow& row) {
    row.column = 0;
    row.lines.fill(std::string(static_cast<size_t>(row.left_margin), ' '));
}

void emit_fillers(int count) {
    for (int i = 0; i < count; ++i)
        emit_line(kFillerLine);
}

// The chosen layout becomes the job's page setup and the row's geometry.
LabelRow take_over_layout() {
    const auto& v = app.label_layouts.layouts[app.label_layout_index].values;
    PrintJob& job = app.print_job;
    job.kind = PrintKind::kLabels;
    job.compressed = v[kLabelCompressed];
    // The labels carry their own left margin.
    job.page = PageSetup{};
    job.page.top_margin = std::max(v[kLabelTopMargin], 0);
    job.page.length = std::max(app.settings.page_length, 0);
    job.page.single_sheet = v[kLabelSingleSheet];
    job.page.top_margin_on_every_page = v[kLabelSingleSheet] == 1;
    job.page.label_rows_per_sheet = v[kLabelRowsPerSheet];
    job.line_counter = 0;
    job.label_row_counter = 0;
    job.page_number = 1;
    LabelRow row;
    row.left_margin = std::max(v[kLabelLeftMargin], 0);
    row.vertical_spacing = v[kLabelVerticalSpacing];
    row.gap = std::max(v[kLabelHorizontalSpacing] - kGapBase, 0);
    // A hand-edited layout of no labels across prints one a row.
    row.across = std::max(v[kLabelsAcross], 1);
    row.line_count = v[kLabelNineLines] == 1 ? kLabelLines : kShortLabelLines;
    start_row(row);
    row.column = -1;
    return row;
}

// Prints the row when it is full (or the job ends), then adds the record,
// when there is one, as the next label. False when the job was stopped.
bool add_label(LabelRow& row, const Record* record) {
    ++row.column;
    if (row.column >= row.across) {
        const bool sheet_full = count_label_row();
        for (int i = 0; i < row.line_count; ++i)
            emit_line(row.lines[i]);
        if (!sheet_full) emit_fillers(row.vertical_spacing - row.line_count);
        start_row(row);
        if (!check_page_end(0, false)) return false;
    }
    if (!record) return true;
    const bool last_column = row.column == row.across - 1;
    const std::string gap(last_column ? 0 : static_cast<size_t>(row.gap), ' ');
    for (int i = 0; i < row.line_count; ++i) {
        Field field = record->fields[i];
        if (i == kName && app.settings.first_name_first == 1) field = first_name_first(field);
        row.lines[i] += field_text(field);
        row.lines[i] += gap;
    }
    return true;
}

PrintOutcome print_label_job() {
    LabelRow row = take_over_layout();
    if (prepare_printer() == PrintOutcome::kCancelled) return PrintOutcome::kCancelled;
    initialise_printer();
    const RecordTable& table = app.table;
    for (int at = 0; at <= table.last; ++at) {
        start_of_page();
        const Record& record = table.records[at];
        if (record.selection == 0 && !add_label(row, &record)) return PrintOutcome::kCancelled;
    }
    start_of_page();
    row.column = row.across;
    if (!add_label(row, nullptr)) return PrintOutcome::kCancelled;
    end_last_page();
    return job_outcome();
}

bool is_printer_failure(int code) {
    return code == platform::kFailureDeviceTimeout || code == platform::kFailureDeviceFault ||
           code == platform::kFailureOutOfPaper;
}

PrintOutcome report_layout_file_failure() {
    abandon_print_target();
    ui::close_message_box();
    ui::tell({"Can't find the file:  CARDX.LBL"}, ui::kRed, "PRESS ANY KEY");
    return PrintOutcome::kCancelled;
}

}  // namespace

PrintOutcome print_labels() {
    if (app.print_job.print_after_preview) return print_label_job();
    // Until the command ends, a failure means the layouts could not be used,
    // except a printer's, which the error handler reports as such.
    try {
        if (!load_label_layouts(app.label_layouts)) return report_layout_file_failure();
        if (!choose_label_layout()) return PrintOutcome::kCancelled;
        return print_label_job();
    } catch (const platform::Failure& failure) {
        if (failure.code == platform::kFailureHangup || is_printer_failure(failure.code)) throw;
        return report_layout_file_failure();
    } catch (const std::bad_alloc&) {
        return report_layout_file_failure();
    }
}
