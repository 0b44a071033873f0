/*
 * Turns the table of label layouts into text and back, one line per layout, and loads and saves it
 * as a program file.
 */
#include "print/label_layouts.h"

#include <algorithm>

#include "core/text.h"
#include "platform/platform.h"

namespace {

constexpr char kValueMark = '~';

// A layout line: a description before the first "~" (which must not be the
// line's first character), then the values between consecutive "~".
bool parse_layout_line(std::string_view line, LabelLayout& layout) {
    // "Small~3~10~" gives the description "Small" and the values 3 and 10. A line refused here
    // leaves the layout untouched.
    size_t mark = line.find(kValueMark);
    if (mark == std::string_view::npos || mark == 0) return false;
    layout.description = pad(line.substr(0, mark), kLabelDescriptionWidth);
    for (int& value : layout.values) {
        size_t next = line.find(kValueMark, mark + 1);
        // A value counts only when a mark closes it. The values not reached keep their defaults,
        // and text after the last mark is ignored.
        if (next == std::string_view::npos) break;
        value = numeric_value(line.substr(mark + 1, next - mark - 1));
        mark = next;
    }
    return true;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

int parse_label_layouts(std::string_view text, LabelLayoutTable& table) {
    LineReader reader{text};
    std::string_view line;
    int count = 0;
    LabelLayout layout;
    while (reader.next(line)) {
        if (!parse_layout_line(line, layout)) continue;
        if (count < kLabelLayouts) table.layouts[count] = layout;
        // The same object serves every line, so without this a short line would inherit values
        // from the layout before it.
        layout = LabelLayout{};
        // Counts on past the table's end, so that load_label_layouts() can tell a file with too
        // many layouts. With none found, last becomes -1.
        ++count;
    }
    table.last = std::min(count, kLabelLayouts) - 1;
    return count;
}

std::string label_layouts_bytes(const LabelLayoutTable& table) {
    std::string out;
    for (const auto& layout : table.layouts) {
        // Layouts without a description are left out, so those after a gap move up when the file
        // is next loaded.
        if (blank(layout.description)) continue;
        out += pad(layout.description, kLabelDescriptionWidth);
        for (int value : layout.values) {
            out += kValueMark;
            out += right_aligned(std::clamp(value, kLowestLabelValue, kHighestLabelValue), 2);
        }
        // The closing mark is needed: parse_layout_line() would drop the last value without it.
        out += kValueMark;
        out += "\r\n";
    }
    return out;
}

bool load_label_layouts(LabelLayoutTable& table) {
    // The reset clears the whole table, so the list's scroll position is carried across it.
    int first_visible = table.first_visible;
    table = LabelLayoutTable{};
    table.first_visible = first_visible;
    std::string path = platform::find_program_file(kLabelFileName);
    if (path.empty()) return false;
    int count = parse_label_layouts(platform::read_file(path), table);
    // False also for too many layouts, though the table then holds the first kLabelLayouts of
    // them.
    return count >= 1 && count <= kLabelLayouts;
}

void save_label_layouts(const LabelLayoutTable& table) {
    platform::replace_file(kLabelFileName, label_layouts_bytes(table));
}
