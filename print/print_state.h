// The state of the one running print job, shared by the engine, the
// producers (lists, labels, envelopes) and the preview viewer.
#pragma once

#include <string>

enum class PrintKind { kNone = 0, kEnvelope = 1, kList = 2, kLabels = 3 };

// The preview file: records of exactly this many bytes, no line ends.
inline constexpr char kPreviewFileName[] = "PREVIEW.DAT";
inline constexpr int kPreviewRecordLength = 122;
inline constexpr int kNoChannel = -1;

struct PrintJob {
    PrintKind kind = PrintKind::kNone;
    int preview = 0;              // 1 while the job writes the preview file
    int print_after_preview = 0;  // 1 once the viewer was left with F2
    int cancelled = 0;            // 1 after Esc in the pause box: lines are swallowed
    int line_counter = 0;         // lines emitted on the current page
    int page_number = 1;
    int preview_record = 1;        // number of the next preview record
    int compressed = 0;            // 1 = 15 characters per inch (labels only)
    int label_row_counter = 0;     // label rows on the current sheet
    int label_rows_per_sheet = 0;  // from the label layout; 0 = no limit
    int channel = kNoChannel;      // the open printer port or preview file
    int width = 80;                // printed characters per line before it continues

    // The Print menu's lists.
    int list_type = 0;          // 0 Phone List, 1 Address List, 2 Complete List
    std::string listing_title;  // 37 characters, kept for the whole run
};
