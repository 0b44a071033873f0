// What the import and the export tell on standard error. The texts come
// from the files being read, so they pass through visible_text() on the way
// out: a name holding terminal escapes must not retitle the window or clear
// the screen of the user who reads the report.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The text with every control character shown as the caret form a terminal
// user knows (ESC as ^[, DEL as ^?), the C1 controls and malformed bytes as
// \x9B; everything else stays as it is.
std::string visible_text(std::string_view text);

// One line of the report: "telbinder: " and the text made visible.
void write_report_line(std::ostream& err, std::string_view text);

// What an import tells of its contacts: each one's losses on one line for
// the first kToldContacts, then one line per kind of loss with the number of
// further contacts that had it; with `verbose`, every contact's line.
constexpr int kToldContacts = 20;
// A contact's line names this many of its losses, then how many more
// (a card of 300,000 properties nothing takes); `verbose` names them all.
constexpr size_t kToldLosses = 20;
// Something of a contact that did not come over as it was: `text` says what,
// `kind` is what the report counts ("country not kept").
struct Loss {
    std::string kind, text;
};
struct ImportReport {
    std::function<void(std::string_view)> line;
    bool verbose = false;
    int told = 0;
    std::vector<std::pair<std::string, long>> untold;  // kinds in the order first met
    std::unordered_map<std::string, size_t> untold_place;
};
// `who` is "<source>: contact <number>" with the name, if any, after it.
void report_contact(ImportReport& report, const std::string& who, const std::vector<Loss>& losses);
// "country not kept: 19,980 more contacts", one line per kind.
void finish_report(ImportReport& report);
// 19980 as "19,980".
std::string with_thousands(long number);
