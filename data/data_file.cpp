#include "data/data_file.h"

#include <cstring>

#include "core/app_state.h"
#include "core/text.h"
#include "data/settings.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr int kSlots = 22;
constexpr int kCategorySlot = 14;
// The slot that holds each of the nine fields, in field order.
constexpr int kFieldSlots[kFieldCount] = {1, 3, 5, 8, 9, 10, 11, 12, 13};
// The field held by each slot, -1 for the empty ones.
constexpr int kSlotFields[kSlots] = {-1, 0, -1, 1, -1, 2, -1, -1, 3, 4, 5, 6, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1};

void clear_table(RecordTable& table, CategoryTable& categories) {
    for (auto& name : categories.names) name.clear();
    for (auto& record : table.records) {
        record.fields.fill(blank_field());
        record.category = 0;
    }
    table.last = -1;
    table.current = 0;
}

void parse_record(std::string_view line, Record& record) {
    std::string_view rest = line.substr(1);
    for (int slot = 0;; ++slot) {
        size_t end = rest.find(kFieldSeparator);
        if (end == std::string_view::npos) break;  // text after the last separator
        std::string_view text = rest.substr(0, end);
        if (slot < kSlots && kSlotFields[slot] >= 0) {
            set_field(record.fields[kSlotFields[slot]], text);
        } else if (slot == kCategorySlot) {
            record.category = static_cast<int16_t>(numeric_value(text));
        }
        rest.remove_prefix(end + 1);
    }
}

void append_field(std::string& out, const Field& field) { out += trim_right(field_text(field)); }

}  // namespace

bool parse_data_file(std::string_view bytes, RecordTable& table, CategoryTable& categories) {
    LineReader lines{bytes};
    std::string_view line;
    int category_lines = 0;
    while (lines.next(line)) {
        if (line.empty()) continue;
        if (line[0] == '@') {
            if (category_lines < kCategoryCount) {
                categories.names[category_lines] = pad(line.substr(1), kCategoryNameWidth);
            }
            ++category_lines;
        } else if (line[0] == '$') {
            Record& record = table.records[++table.last];
            parse_record(line, record);
            if (table.last > table.highest) {
                record = Record{};
                table.last = table.highest;
                return false;
            }
        }
    }
    return true;
}

std::string data_file_bytes(const RecordTable& table, const CategoryTable& categories) {
    std::string out;
    out.reserve(64 + 19 * kCategoryCount + static_cast<size_t>(table.last + 1) * 320);
    out += kDataVersion;
    out += "\r\n";
    for (int c = 0; c < kCategoryCount; ++c) {
        out += '@';
        out += c == 0 ? pad(kUncategorized, kCategoryNameWidth) : pad(categories.names[c], kCategoryNameWidth);
        out += "\r\n";
    }
    for (int p = 0; p <= table.last; ++p) {
        const Record& r = table.records[p];
        out += '$';
        for (int slot = 0; slot < kSlots; ++slot) {
            if (kSlotFields[slot] >= 0) {
                append_field(out, r.fields[kSlotFields[slot]]);
            } else if (slot == kCategorySlot) {
                out += std::to_string(r.category);
            }
            out += kFieldSeparator;
        }
        out += "\r\n";
    }
    return out;
}

void load_data() {
    clear_table(app.table, app.categories);
    if (!platform::file_exists(app.data_file_name)) return;
    ui::set_message({" Loading data... "});
    ui::show_message_box(0, 0, ui::kBrightWhite, ui::kCyan, true, false);
    std::string bytes = platform::read_file(app.data_file_name);
    if (!parse_data_file(bytes, app.table, app.categories)) {
        ui::set_message({" OUT of MEMORY - UNABLE to LOAD entire list! ",
                         " \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
                         "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4",
                         "        This data can be VIEWED ONLY.       ", " ",
                         " For more information, see OUT of MEMORY at ",
                         " the end of the HELP screen by pressing F1. "},
                        "PRESS ANY KEY");
        ui::show_message_box(0, 0, ui::kBrightWhite, ui::kRed, true, false);
        ui::wait_for_key();
        ui::close_message_box();
        app.table.read_only = 1;
    }
    ui::close_message_box();
}

void save_data() {
    if (app.table.read_only == 1) return;
    ui::set_message({" Saving Data... "});
    ui::show_message_box(0, 0, ui::kBrightWhite, ui::kCyan, true, false);
    write_configuration();
    app.categories.names[0] = pad(kUncategorized, kCategoryNameWidth);
    platform::replace_file(app.data_file_name, data_file_bytes(app.table, app.categories));
    ui::close_message_box();
    app.table.data_changed = 0;
}
