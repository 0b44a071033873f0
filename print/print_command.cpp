#include "print/print_command.h"

#include "core/app_state.h"
#include "print/envelopes.h"
#include "print/labels.h"
#include "print/lists.h"
#include "print/preview_viewer.h"
#include "print/print_job.h"
#include "ui/keyboard.h"

namespace {

using Producer = PrintOutcome (*)();

// The producer, the viewer after a preview, and the printout when the
// viewer was left with F2.
void run_jobs(Producer produce) {
    PrintJob& j = app.print_job;
    PrintOutcome outcome = produce();
    if (j.preview == 1) outcome = preview_viewer(outcome);
    if (outcome == PrintOutcome::kPrintAfterPreview) {
        j.print_after_preview = 1;
        j.preview = 0;
        outcome = produce();
    }
    end_print_job(outcome);
}

void run_print_command(Producer produce) {
    PrintJob& j = app.print_job;
    j.print_after_preview = 0;
    j.preview = 0;
    j.cancelled = 0;
    j.stopped = 0;
    j.compressed = 0;
    j.channel = kNoChannel;
    ui::show_hint_line("", ui::HintStyle::kAllBright);
    const int current = app.table.current;
    try {
        run_jobs(produce);
    } catch (...) {
        // A failed job leaves the cursor where the command began, too, and
        // no preview file of half a job.
        app.table.current = current;
        if (j.preview == 1) drop_failed_preview();
        throw;
    }
    app.table.current = current;
}

}  // namespace

void envelope_command() {
    run_print_command(print_envelope);
}
void phone_list_command() {
    run_print_command(print_phone_list);
}
void address_list_command() {
    run_print_command(print_address_list);
}
void complete_list_command() {
    run_print_command(print_complete_list);
}
void labels_command() {
    run_print_command(print_labels);
}
void print_one_command() {
    run_print_command(print_one);
}
