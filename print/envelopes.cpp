#include "print/envelopes.h"

#include <string>

#include "core/app_state.h"
#include "print/envelope_screen.h"
#include "print/envelope_state.h"
#include "print/print_job.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr int kReturnAddressLines = 4;
constexpr int kExtraLine = 7;
constexpr std::string_view kFormFeed = "\x0c";

// The envelope of each style, as the style names it, in points (1/72
// inch), lying as it goes through the printer: its long edge across.
struct EnvelopePaper {
    int width, height;
};
constexpr EnvelopePaper kEnvelopePapers[kEnvelopeStyles] = {
    {684, 297},  // Business, No. 10: 9-1/2 x 4-1/8 in
    {468, 261},  // Personal, No. 6-3/4: 6-1/2 x 3-5/8 in
    {540, 378},  // Greeting: 7-1/2 x 5-1/4 in
};

// A count of zero or less emits nothing, which the extra line relies on when lines_down is 0.
void emit_fillers(int count) {
    for (int i = 0; i < count; ++i)
        emit_line(kFillerLine);
}

bool blank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

void print_envelope_lines() {
    auto& envelope = app.envelope;
    const EnvelopePosition& place = app.envelope_positions[envelope.style];
    const std::string indent(static_cast<size_t>(place.spaces_in), ' ');
    emit_line(kFillerLine);
    if (envelope.return_address == kPrePrintedReturnAddress) {
        // Blanked rather than skipped: the four lines still take up their space, so the addressee
        // stands equally far down with either kind of address.
        for (int i = 0; i < kReturnAddressLines; ++i)
            envelope.lines[i] = std::string(kEnvelopeLineWidth, ' ');
    }
    for (int i = 0; i < kReturnAddressLines; ++i)
        emit_line(envelope.lines[i]);
    emit_fillers(place.lines_down);
    for (int i = kReturnAddressLines; i < kExtraLine; ++i)
        emit_line(indent + envelope.lines[i]);
    if (!blank(envelope.lines[kExtraLine])) {
        emit_fillers(place.lines_down - 1);
        emit_line(indent + envelope.lines[kExtraLine]);
    }
}

}  // namespace

PrintOutcome print_envelope() {
    PrintJob& job = app.print_job;
    job.kind = PrintKind::kEnvelope;
    // An envelope is one page; the engine gives it its own margin.
    job.page = PageSetup{};
    if (!job.print_after_preview && !edit_envelope()) return PrintOutcome::kCancelled;
    const EnvelopePaper& paper = kEnvelopePapers[app.envelope.style];
    job.page.paper_width = paper.width;
    job.page.paper_height = paper.height;
    if (prepare_printer() == PrintOutcome::kCancelled) return PrintOutcome::kCancelled;
    ui::show_box({"PRINTING...   ESC to pause"}, ui::kCyan);
    print_envelope_lines();
    send_to_printer(kFormFeed);
    return job_outcome();
}
