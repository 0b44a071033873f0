#include "print/print_job.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "core/app_state.h"
#include "platform/failure.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr char kPageSeparatorChar = '\xC4';  // a line holding it is labelled "───" in a preview
constexpr std::string_view kCompressed = "\x1bg";
constexpr std::string_view kLetterQualityMode = "\x1bx\x01";
constexpr std::string_view kFormFeed = "\x0c";
constexpr std::string_view kLineEnd = "\r\n";
constexpr int kWidth = 80, kCompressedWidth = 127;
constexpr int kEnvelopeMargin = 3;
// The page-number line is the 7th line from the bottom of a page.
constexpr int kPageNumberFromBottom = 7;

// Reused for every line, so that a long job allocates nothing per line.
std::string out_buffer;

PrintJob& job() {
    return app.print_job;
}

bool printing() {
    return job().channel != kNoChannel && job().preview == 0;
}

void ask_the_printer() {
    auto& m = app.messages.lines;
    bool offer_preview = job().print_after_preview == 0;
    if (job().kind == PrintKind::kEnvelope) {
        m[0] = std::string(45, ' ');
        m[1] = "      ALIGN the ENVELOPE in the PRINTER      ";
        m[2] = std::string(45, ' ');
        m[3] = "(Place the LEFT SIDE of the envelope as close";
        m[4] = " to the `0' mark on your printer as possible)";
        m[5] = " ";
        if (offer_preview) {
            m[6] = "                 F4 Preview";
            m[7] = " ";
        }
    } else {
        m[0] = std::string(40, ' ');
        m[1] = "           PREPARE the PRINTER          ";
        m[2] = " ";
        if (offer_preview) {
            m[3] = "               F4 Preview";
            m[4] = " ";
        }
    }
    app.messages.footer = "Press F2 to PRINT   ESC cancel";
    ui::show_message_box(9, 0, ui::kBrightWhite, ui::kMagenta, ui::kShadowed);
    ui::wait_for_key();
    ui::close_message_box();
}

// The printer port of the job: "1" to "4" from the settings.
int port_number(const std::string& port_text) {
    int port = port_text.empty() ? 1 : port_text[0] - '0';
    return std::clamp(port, 1, platform::kPrinterPorts);
}

constexpr int kSheetWidth = 612;    // 8.5 inches, in points
constexpr int kPointsPerLine = 12;  // 6 lines per inch

// What the printer port is told of the job: its kind, its pages and its
// paper, and the pitch it starts at.
platform::PrinterJob printer_job() {
    const PrintJob& j = job();
    platform::PrinterJob p;
    p.kind = j.kind == PrintKind::kEnvelope ? platform::PrinterJobKind::kEnvelope
             : j.kind == PrintKind::kLabels ? platform::PrinterJobKind::kLabels
                                            : platform::PrinterJobKind::kList;
    p.pitch = j.compressed ? 15 : 10;
    if (j.page.paper_width > 0 && j.page.paper_height > 0) {
        p.paper_width = j.page.paper_width;
        p.paper_height = j.page.paper_height;
        p.page_lines = j.page.paper_height / kPointsPerLine;
    } else {
        p.page_lines = j.page.length;
        p.paper_width = kSheetWidth;
        p.paper_height = std::min(j.page.length, std::numeric_limits<int>::max() / kPointsPerLine) *
                         kPointsPerLine;
    }
    return p;
}

void open_print_target() {
    PrintJob& j = job();
    if (j.preview) {
        app.print_target = kPreviewFileName;
        delete_preview_file();
        j.channel = platform::open_output_file(kPreviewFileName);
    } else {
        const std::string& port =
            j.kind == PrintKind::kLabels ? app.settings.label_port : app.settings.listing_port;
        app.print_target = "LPT" + port + ":";
        j.channel = platform::open_printer(port_number(port), printer_job());
        initialise_printer();
    }
}

// What the job printed so far has reached the printer: a sheet is out
// before the next one is asked for.
void deliver_printed() {
    if (printing()) platform::flush_output(job().channel);
}

void cancel_job() {
    job().cancelled = 1;
    job().stopped = 1;
}

// Esc while printing: the pause box. Returns false when the user cancels.
// What the printer takes at once leaves the program first; a slow printer
// does not hold the box up.
bool pause_goes_on() {
    if (printing()) platform::offer_output(job().channel);
    ui::close_message_box();
    if (ui::answer({"PRESS ANY KEY to continue...   Press ESC to quit"}, ui::kCyan) == keys::kEsc)
        return false;
    ui::show_box({"Printing...   use ESC to pause"}, ui::kCyan);
    return true;
}

int margin_of_line() {
    if (job().line_counter == 0) return 0;  // the first line of a page has none
    return job().kind == PrintKind::kEnvelope ? kEnvelopeMargin : job().page.left_margin;
}

// Label, line, cut or padded to the record length.
void write_preview_record(int margin, std::string_view text) {
    std::string& r = out_buffer;
    r.clear();
    if (text.find(kPageSeparatorChar) != std::string_view::npos) {
        r.assign(3, kPageSeparatorChar);
    } else {
        char digits[8];
        auto end = std::to_chars(digits, digits + sizeof digits, job().line_counter + 1).ptr;
        if (end - digits < 2) r += '0';
        r.append(digits, end);
    }
    r.append(std::min<size_t>(margin, kPreviewRecordLength - r.size()), ' ');
    r.append(text.substr(0, kPreviewRecordLength - r.size()));
    r.resize(kPreviewRecordLength, ' ');
    platform::write_output(job().channel, r);
}

// The line with its margin; a line wider than the channel goes on on the
// next printed line, as the printer would print it.
void write_printed_line(int margin, std::string_view text) {
    std::string& out = out_buffer;
    out.clear();
    const size_t width = static_cast<size_t>(job().width);
    if (margin + text.size() <= width) {
        out.append(static_cast<size_t>(margin), ' ');
        out.append(text);
        out += kLineEnd;
        platform::write_output(job().channel, out);
        return;
    }
    size_t column = 0;
    auto put = [&](std::string_view piece) {
        while (!piece.empty()) {
            if (column == width) {
                out += kLineEnd;
                column = 0;
            }
            size_t n = std::min(piece.size(), width - column);
            out.append(piece.substr(0, n));
            piece.remove_prefix(n);
            column += n;
        }
    };
    for (int i = 0; i < margin; ++i)
        put(" ");
    put(text);
    out += kLineEnd;
    platform::write_output(job().channel, out);
}

void emit_fillers_until(int line_count) {
    while (job().line_counter < line_count)
        emit_line(kFillerLine);
}

void emit_fillers(int count) {
    for (int i = 0; i < count; ++i)
        emit_line(kFillerLine);
}

// The line that ends a page in a preview: 122 characters 196.
void emit_page_separator() {
    emit_line(std::string(kPreviewRecordLength, kPageSeparatorChar));
}

// 30 spaces, "Page" and the current page number.
std::string page_number_line() {
    return std::string(30, ' ') + "Page " + std::to_string(job().page_number);
}

// Between sheets of single-sheet paper: initialises the printer and asks
// for the next sheet, where Esc stops the job; the box stays up while the
// next sheet prints.
void wait_for_next_sheet() {
    initialise_printer();
    deliver_printed();
    ui::show_box({" PRESS ANY KEY when ready for NEXT SHEET "}, ui::kCyan, "ESC Cancel");
    ui::wait_for_key_or_alt();
    job().stopped = app.last_key == keys::kEsc ? 1 : 0;
}

void start_next_page() {
    job().line_counter = 0;
    ++job().page_number;
}

bool label_sheet_full() {
    const PrintJob& j = job();
    return j.page.label_rows_per_sheet != 0 && j.label_row_counter >= j.page.label_rows_per_sheet;
}

// The end of a sheet of labels: a preview fills the page up and marks its
// end, a printer feeds the sheet out.
void finish_label_sheet() {
    PrintJob& j = job();
    if (j.preview == 1) {
        emit_fillers(j.page.length - j.line_counter);
        emit_page_separator();
    } else {
        send_to_printer(kFormFeed);
    }
    j.label_row_counter = 0;
    start_next_page();
}

// A roll of labels ends a "page" after every row; single sheets end when
// their rows are used, or after every row when a sheet's rows are not
// limited. The printer is initialised for the row after a page end, also
// when the user stopped the job at the next-sheet prompt: the printer is
// left reset after the sheet fed out.
void end_label_page() {
    PrintJob& j = job();
    const int single_sheet = j.page.single_sheet;
    if (single_sheet == 0) {
        j.line_counter = 0;
        if (j.preview == 1) emit_page_separator();
        j.label_row_counter = 0;
        start_next_page();
    } else if (single_sheet == 1 && (j.page.label_rows_per_sheet == 0 || label_sheet_full())) {
        finish_label_sheet();
        if (j.preview != 1) wait_for_next_sheet();
    } else {
        return;
    }
    initialise_printer();
}

void end_list_page(int reserve, bool page_number_wanted) {
    PrintJob& j = job();
    const int length = j.page.length;
    if (length - reserve > j.line_counter) return;
    emit_fillers_until(length - kPageNumberFromBottom);
    if (page_number_wanted) emit_line(page_number_line());
    bool sheets = printing() && j.page.single_sheet == 1;
    if (sheets)
        send_to_printer(kFormFeed);
    else
        emit_fillers_until(length);
    j.line_counter = 0;
    if (j.preview) emit_page_separator();
    start_next_page();
    if (sheets) wait_for_next_sheet();
}

}  // namespace

PrintOutcome prepare_printer() {
    PrintJob& j = job();
    for (;;) {
        j.preview = 0;
        ui::show_hint_line("", ui::HintStyle::kAllBright);
        ask_the_printer();
        const std::string& key = app.last_key;
        if (key == keys::kEsc) return PrintOutcome::kCancelled;
        if (key == keys::function_key(2)) break;
        if (key == keys::function_key(4) && j.print_after_preview == 0) {
            j.preview = 1;
            break;
        }
    }
    open_print_target();
    j.line_counter = 0;
    j.page_number = 1;
    return job_outcome();
}

void initialise_printer() {
    PrintJob& j = job();
    j.width = j.compressed ? kCompressedWidth : kWidth;
    send_to_printer(kInitialiseSequence);
    if (j.compressed) send_to_printer(kCompressed);
    if (app.settings.letter_quality == 1) send_to_printer(kLetterQualityMode);
}

void emit_line(std::string_view text) {
    PrintJob& j = job();
    if (j.cancelled == 0) {
        if (j.page_number == 1 && j.line_counter == 1) {
            ui::show_box(
                {j.preview ? "Creating Preview...   PLEASE WAIT" : "PRINTING...   ESC to pause"},
                ui::kCyan);
        }
        if (platform::poll_key() == keys::kEsc && !pause_goes_on()) cancel_job();
    }
    if (j.cancelled == 0) {
        int margin = margin_of_line();
        if (j.preview)
            write_preview_record(margin, text);
        else
            write_printed_line(margin, text);
    }
    ++j.line_counter;
}

bool start_of_page() {
    PrintJob& j = job();
    if (j.line_counter != 0) return false;
    if (j.page.top_margin_on_every_page || j.page_number == 1) emit_fillers(j.page.top_margin);
    return true;
}

bool check_page_end(int reserve, bool page_number_wanted) {
    PrintJob& j = job();
    // A cancelled job ends no more pages: no form feed, no next-sheet prompt.
    if (j.cancelled == 0) {
        if (j.kind == PrintKind::kLabels)
            end_label_page();
        else
            end_list_page(reserve, page_number_wanted);
    }
    return j.stopped == 0;
}

bool count_label_row() {
    ++job().label_row_counter;
    return label_sheet_full();
}

void end_last_page() {
    PrintJob& j = job();
    if (j.kind == PrintKind::kLabels) {
        if (j.page.single_sheet == 1) finish_label_sheet();
        return;
    }
    if (j.line_counter == 0) return;
    do {
        emit_line(kFillerLine);
    } while (j.line_counter < j.page.length - kPageNumberFromBottom - 1);
    emit_line(kFillerLine);
    emit_line(page_number_line());
    for (int i = 0; i < kPageNumberFromBottom - 1; ++i)
        emit_line(kFillerLine);
}

PrintOutcome job_outcome() {
    if (job().stopped) return PrintOutcome::kCancelled;
    return job().preview ? PrintOutcome::kPreview : PrintOutcome::kPrint;
}

void send_to_printer(std::string_view bytes) {
    if (printing()) platform::write_output(job().channel, bytes);
}

void abandon_print_target() {
    if (job().channel == kNoChannel) return;
    job().channel = kNoChannel;
    platform::abandon_outputs();
}

void delete_preview_file() {
    if (platform::file_exists(kPreviewFileName)) platform::delete_file(kPreviewFileName);
}

void drop_failed_preview() {
    abandon_print_target();
    try {
        delete_preview_file();
    } catch (const platform::Failure&) {
    }
}

void close_print_target() {
    int channel = job().channel;
    if (channel == kNoChannel) return;
    job().channel = kNoChannel;
    platform::close_output(channel);
}

void end_print_job(PrintOutcome outcome) {
    if (outcome == PrintOutcome::kPrint) {
        send_to_printer(kInitialiseSequence);
        // A slow printer takes the last bytes while Esc still pauses the job;
        // the wait stops at a key, which is thus ready to read.
        while (printing() && job().cancelled == 0 &&
               !platform::flush_output_until_key(job().channel)) {
            if (platform::read_key() == keys::kEsc && !pause_goes_on()) cancel_job();
        }
    }
    if (job().cancelled)
        abandon_print_target();
    else
        close_print_target();
}
