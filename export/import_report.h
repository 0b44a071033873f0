// What the import and the export tell on standard error. The texts come
// from the files being read, so they pass through visible_text() on the way
// out: a name holding terminal escapes must not retitle the window or clear
// the screen of the user who reads the report.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

// The text with every control character shown as the caret form a terminal
// user knows (ESC as ^[, DEL as ^?), the C1 controls and malformed bytes as
// \x9B; everything else stays as it is.
std::string visible_text(std::string_view text);

// One line of the report: "telbinder: " and the text made visible.
void write_report_line(std::ostream& err, std::string_view text);
