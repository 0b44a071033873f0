// The print output engine: every printed product goes through it line by
// line, to a printer port as text with ESC/P control codes, or into the
// preview file PREVIEW.DAT for the preview viewer. The producers build the
// lines and call emit_line() and check_page_end(); the engine adds the
// margin, the progress and pause boxes and the ends of pages and sheets.
#pragma once

#include <string>
#include <string_view>

// A blank line on paper is always one space.
inline constexpr std::string_view kFillerLine = " ";
// ESC @: every printed job starts with it, and a completed one ends with it.
inline constexpr std::string_view kInitialiseSequence = "\x1b@";

// The box in which the user readies the printer: F2 prints, F4 previews
// (unless the viewer was just left with F2), Esc cancels. Opens the print
// target and initialises the printer. The last key is Esc when the user
// cancelled; nothing was opened then.
void prepare_printer();
// ESC @, ESC g when compressed, ESC x 1 for letter quality.
void initialise_printer();
// One line of the job. Esc typed meanwhile opens the pause box, where Esc
// again cancels the job: the lines after it are counted but not output.
void emit_line(std::string_view text);
// Called after each complete unit of a list or an envelope: ends the page
// when fewer than `reserve` lines are left on it, with the page-number line
// when `page_number_wanted`. In single-sheet printing it then waits for the
// next sheet, leaving the key pressed there in the last key. A label job
// ends its rows and sheets by the label rules instead (print/labels.h).
void check_page_end(int reserve, bool page_number_wanted);
// The line that ends a page in a preview: 122 characters 196.
void emit_page_separator();
// Between sheets of single-sheet paper: initialises the printer and asks
// for the next sheet, leaving the key in the last key; the box stays up.
void wait_for_next_sheet();
// 30 spaces, "Page" and the current page number.
std::string page_number_line();
// Control bytes for the printer, without a line end; a preview gets none.
void send_to_printer(std::string_view bytes);
// Ends the job on its target: a printer gets its last bytes, a spooler is
// waited for and its failure reported, a preview file is complete.
void close_print_target();
// Gives the target up without delivering it, after a failure.
void abandon_print_target();
void delete_preview_file();
// After a failed previewed job: the target given up and no PREVIEW.DAT of
// half a job left. A failure here gives way to the one that ended the job.
void drop_failed_preview();

// The settings as printing uses them: a negative value counts as 0.
int left_margin();
int top_margin();
int page_length();
