/*
 * Looks for a text in the record table, starting after the current record and wrapping round to
 * it. Both commands run one routine, which prompts if told to, upper-cases the text and scans. A
 * hit moves the current record and stores the match place in the shared state; a miss leaves the
 * current record alone.
 */
#include "data/find.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/text.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr int kSearchedFields = 8;  // Name to Notes3; Notes4 is not searched
constexpr double kSearchPause = 0.2;

// Code page 437 upper case of the letters a to z, every other byte as is.
struct UpperTable {
    unsigned char map[256];
    constexpr UpperTable() : map() {
        for (int c = 0; c < 256; ++c)
            map[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
};
constexpr UpperTable kUpper;

// Position (0-based) of `needle` in the 32 characters of the field, letter
// case ignored, or -1.
int find_in_field(const Field& field, std::string_view needle) {
    // Only the field goes through the table, so `needle` must arrive in upper case. An empty one
    // is refused before its first byte is read.
    size_t n = needle.size();
    if (n == 0 || n > field.size()) return -1;
    const unsigned char first = static_cast<unsigned char>(needle[0]);
    for (size_t i = 0; i + n <= field.size(); ++i) {
        if (kUpper.map[static_cast<unsigned char>(field[i])] != first) continue;
        size_t k = 1;
        while (k < n && kUpper.map[static_cast<unsigned char>(field[i + k])] ==
                            static_cast<unsigned char>(needle[k]))
            ++k;
        if (k == n) return static_cast<int>(i);
    }
    return -1;
}

void search(bool ask) {
    if (ask) {
        app.messages.lines[0] = "Find:" + std::string(21, ' ');
        ui::show_message_box(0, 0, ui::kBlack, ui::kCyan, ui::kShadowed);
        app.field_editor.buffer = app.search_text;
        ui::edit_field(1, 20, 0);
        ui::close_message_box();
        app.search_text = trim_right(app.field_editor.buffer);
        if (trim(app.search_text).empty()) return;
    }
    app.search_text = upper(trim_right(app.search_text));
    int start = app.table.current;
    ui::show_box({"Searching for '" + app.search_text + "'"}, ui::kCyan);
    ui::delay(kSearchPause);
    int found = search_records(app.search_text, start);
    ui::close_message_box();
    if (found >= 0) {
        app.table.current = found;
        const Field& field = app.table.records[found].fields[app.match.field];
        // The kept text takes on the record's own spelling: "DOE" found in "Jane Doe" at position
        // 6 becomes "Doe". The next repeat upper-cases it again.
        app.search_text =
            std::string(field_text(field).substr(app.match.position - 1, app.search_text.size()));
        return;
    }
    ui::tell({"COULD NOT FIND: " + app.search_text}, ui::kCyan, "PRESS ANY KEY");
    app.table.current = start;
}

}  // namespace

int search_records(const std::string& upper_text, int start) {
    const auto& t = app.table;
    if (t.last < 0) return -1;
    // The loop ends on meeting `start` again, and `p` stays within 0 to last: a start outside that
    // range would never be met.
    start = std::clamp(start, 0, t.last);
    int p = start;
    do {
        // Stepping before looking leaves the start for last: with last 4 and start 3 the order is
        // 4, 0, 1, 2, 3.
        p = p + 1 > t.last ? 0 : p + 1;
        for (int f = 0; f < kSearchedFields; ++f) {
            int at = find_in_field(t.records[p].fields[f], upper_text);
            if (at >= 0) {
                app.match = {f, at + 1};
                return p;
            }
        }
    } while (p != start);
    return -1;
}

void find_record() {
    search(true);
}

void repeat_find() {
    search(trim(app.search_text).empty());
}
