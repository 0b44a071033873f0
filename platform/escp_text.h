// The printer byte stream as plain UTF-8 text, for the printers of today
// that do not understand ESC/P: the text printer targets send this instead
// of the bytes themselves. Control sequences go, code page 437 characters
// become their Unicode characters, lines end in CR LF and pages in a form
// feed. Each page the program makes stays one page: a page of continuous
// paper, which the program fills to its length with blank lines, ends in a
// form feed too, and blank lines that only feed the paper to a page's end
// are left out, so a spooler whose pages hold fewer lines breaks none.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct EscpText {
    int page_lines = 0;        // a continuous page's length; 0: pages end at form feeds
    int line_on_page = 0;      // line ends since the page began
    int blank_lines_held = 0;  // blank lines not written until text follows them
    // A form feed goes out before the next text: the page ended at its
    // length (kFull) or at a form feed (kFed; a second one makes an empty
    // page).
    enum class Break { kNone, kFull, kFed } page_break = Break::kNone;
    int sequence_left = 0;  // bytes of an ESC sequence still to drop; -1 just after ESC
    std::string line;       // the line being read, as UTF-8
};

// A fresh filter for a job whose continuous pages have `page_lines` lines.
EscpText start_escp_text(int page_lines);
// Appends the text of `bytes` to `out`; a sequence or line may go on in the
// next call.
void escp_to_text(EscpText& text, std::string_view bytes, std::string& out);
// The end of the job: the last line without a line end if it has text.
// Blank lines and a page break at the very end feed no paper.
void end_escp_text(EscpText& text, std::string& out);

// How many parameter bytes follow ESC and `letter` in the printer bytes.
int escp_parameters(char letter);

}  // namespace platform
