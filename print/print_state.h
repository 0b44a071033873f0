// The state of the one running print job, shared by the engine, the
// producers (lists, labels, envelopes) and the preview viewer.
#pragma once

#include <string>

enum class PrintKind { kNone = 0, kEnvelope = 1, kList = 2, kLabels = 3 };

// The preview file: records of exactly this many bytes, no line ends.
inline constexpr char kPreviewFileName[] = "PREVIEW.DAT";
inline constexpr int kPreviewRecordLength = 122;
inline constexpr int kNoChannel = -1;

// What became of a job, or of the step of one that a call made.
enum class PrintOutcome {
    kCancelled,          // Esc: nothing more is printed
    kPrint,              // printing to the printer port
    kPreview,            // writing the preview file
    kPrintAfterPreview,  // the viewer was left with F2: the same job goes to the printer
};

// How the job's paper is used, set by the job's producer before it starts:
// the engine adds the margins and ends the pages and sheets by it.
struct PageSetup {
    int top_margin = 0;    // filler lines at the top of a page
    int left_margin = 0;   // spaces before every line of a page but its first
    int length = 0;        // lines on a page
    int single_sheet = 0;  // 1: paper fed a sheet at a time, asked for between sheets
    bool top_margin_on_every_page = true;  // false: on the first page only (a roll of labels)
    int label_rows_per_sheet = 0;          // label rows a sheet holds; 0 = no limit
    // The paper in points (1/72 inch) when it is not a sheet 8.5 inches
    // wide and a page length high: an envelope, on its side.
    int paper_width = 0, paper_height = 0;
};

struct PrintJob {
    PrintKind kind = PrintKind::kNone;
    PageSetup page;
    int preview = 0;              // 1 while the job writes the preview file
    int print_after_preview = 0;  // 1 once the viewer was left with F2
    int cancelled = 0;            // 1 after Esc in the pause box: lines are swallowed
    // 1 while the user's last answer in the job (in the pause box or at the
    // next-sheet prompt) was Esc: the producer makes no more units.
    int stopped = 0;
    int line_counter = 0;  // lines emitted on the current page
    int page_number = 1;
    int compressed = 0;         // 1 = 15 characters per inch (labels only)
    int label_row_counter = 0;  // label rows on the current sheet
    int channel = kNoChannel;   // the open printer port or preview file
    int width = 80;             // printed characters per line before it continues

    std::string listing_title;  // the lists' title, 37 characters, kept for the whole run
};
