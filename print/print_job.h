// The print output engine: every printed product goes through it line by
// line, to a printer port as text with ESC/P control codes, or into the
// preview file PREVIEW.DAT for the preview viewer. A producer (a list, the
// labels, an envelope) sets the job's page setup, builds the lines and
// calls emit_line() and check_page_end(); the engine adds the margins, the
// progress and pause boxes and the ends of pages and sheets.
#pragma once

#include <string>
#include <string_view>

#include "print/print_state.h"

// A blank line on paper is always one space.
inline constexpr std::string_view kFillerLine = " ";
// ESC @: every printed job starts with it, and a completed one ends with it.
inline constexpr std::string_view kInitialiseSequence = "\x1b@";

// The box in which the user readies the printer: F2 prints, F4 previews
// (unless the viewer was just left with F2), Esc cancels. Opens the print
// target and initialises the printer; nothing is opened when cancelled.
PrintOutcome prepare_printer();
// ESC @, ESC g when compressed, ESC x 1 for letter quality.
void initialise_printer();
// One line of the job. Esc typed meanwhile opens the pause box, where Esc
// again cancels the job: the lines after it are counted but not output.
void emit_line(std::string_view text);
// Before the first line of a unit: true when it is the first of a page,
// after the page's top margin, which this emits.
bool start_of_page();
// Called after each complete unit of a list or an envelope: ends the page
// when fewer than `reserve` lines are left on it, with the page-number line
// when `page_number_wanted`. In single-sheet printing it then waits for the
// next sheet. A label job ends a "page" after every row on a roll, and a
// sheet when its rows are used. False when the user's last answer was Esc
// (in the pause box or at the next sheet): the producer stops there.
bool check_page_end(int reserve, bool page_number_wanted);
// A row of labels is complete: counts it on its sheet; true when it filled
// the sheet.
bool count_label_row();
// After the last unit: the last page padded so that its page-number line
// falls where it does on full pages (no form feed, no separator); the last
// sheet of single-sheet labels finished.
void end_last_page();
// How the job went: kCancelled when the user's last answer was Esc, else
// kPrint or kPreview as it was started.
PrintOutcome job_outcome();
// Control bytes for the printer, without a line end; a preview gets none.
void send_to_printer(std::string_view bytes);
// Ends the job on its target: a printer gets its last bytes, a spooler is
// waited for and its failure reported, a preview file is complete.
void close_print_target();
// Ends the job as it went: a printed job that completed gets ESC @ and the
// rest of its bytes, with Esc pausing it there as it did while it printed;
// a job the user cancelled is given up, not delivered.
void end_print_job(PrintOutcome outcome);
// Gives the target up without delivering it, after a failure or a cancel.
void abandon_print_target();
void delete_preview_file();
// After a failed previewed job: the target given up and no PREVIEW.DAT of
// half a job left. A failure here gives way to the one that ended the job.
void drop_failed_preview();
