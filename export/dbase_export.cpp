/*
 * Asks for a file name, then streams the table in app.table to disk as a fixed-length header, one
 * fixed-length row per record and an end mark. The overwrite question is settled in the prompt
 * loop, because write_dbase_table() asks nothing and replaces what is there. Header and rows are
 * built apart and agree only through kColumns and kColumnWidth, so a change to the columns has to
 * reach both.
 */
#include "export/dbase_export.h"

#include <array>
#include <cstdint>

#include "core/app_state.h"
#include "core/text.h"
#include "platform/failure.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr int kColumns = kFieldCount + 1;  // the nine fields and the category name
constexpr int kColumnWidth = 32;
// A 32-byte table header, a 32-byte descriptor per column and the end mark: 32 + 10 * 32 + 1 = 353
// bytes.
constexpr int kHeaderLength = 32 + kColumns * 32 + 1;
constexpr char kEndOfHeader = '\x0D';
constexpr char kEndOfFile = '\x1A';
constexpr char kNotDeleted = ' ';

// The column names, in column order, exactly 11 characters each.
constexpr std::array<const char*, kColumns> kColumnNames = {
    "Name.......", "Address....", "City/St/Zip", "Phone1.....", "Phone2.....",
    "Notes1.....", "Notes2.....", "Notes3.....", "Notes4.....", "Category...",
};

// Low byte first, as dBASE stores numbers: 321 (0x0141) becomes 41 01. It overwrites two bytes in
// place, so the string must already reach past `at` + 1.
void put_u16(std::string& bytes, size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The table header, the column descriptors and the end-of-header mark.
std::string table_header(uint32_t records, int record_length, const platform::DateTime& date) {
    // Zero-filled at full size first, so every byte not set below stays 0 and the offsets can be
    // written directly.
    std::string bytes(kHeaderLength, '\0');
    bytes[0] = 3;  // dBASE III without memo fields
    bytes[1] = static_cast<char>(date.year % 100);
    bytes[2] = static_cast<char>(date.month);
    bytes[3] = static_cast<char>(date.day);
    put_u16(bytes, 4, records & 0xFFFF);
    put_u16(bytes, 6, (records >> 16) & 0xFF);  // the count's top byte stays 0
    put_u16(bytes, 8, kHeaderLength);
    put_u16(bytes, 10, static_cast<unsigned>(record_length));
    for (int i = 0; i < kColumns; ++i) {
        size_t at = 32 + 32 * static_cast<size_t>(i);
        // The name must be exactly 11 characters: replace() would otherwise change the string's
        // length and shift all that follows, including the type and width set next.
        bytes.replace(at, 11, kColumnNames[i]);
        bytes[at + 11] = 'C';
        bytes[at + 16] = static_cast<char>(kColumnWidth);
    }
    bytes[kHeaderLength - 1] = kEndOfHeader;
    return bytes;
}

// Loops until there is a usable name or Esc. Declining to overwrite brings the prompt back with
// the completed name in it. A Failure thrown for a bad name passes through to the caller.
bool ask_export_name(std::string& name) {
    for (;;) {
        ui::show_box({" Export name: " + std::string(kColumnWidth, ' ')}, ui::kBlue);
        app.field_editor.buffer = name;
        ui::edit_field(1, kColumnWidth, 0);
        ui::close_message_box();
        if (app.last_key == keys::kEsc) return false;
        if (app.last_key != keys::kEnter) continue;
        name = export_file_name(app.field_editor.buffer);
        if (!platform::file_exists(name)) return true;
        std::string key = ui::answer({name + " Already Exists...   Overwrite? (Y,N)"}, ui::kRed);
        if (key == keys::kEsc) return false;
        if (key == "Y") return true;
    }
}

}  // namespace

std::string export_file_name(std::string_view typed) {
    std::string name = trim(typed);
    // The dot that starts an extension is in the file's name, not its folder's.
    size_t file_name = name.rfind('/') + 1;  // 0 without a folder
    // Cuts at the first dot of the file's own name: "out.d/list.old.txt" becomes "out.d/list" and
    // is returned as "out.d/list.DBF".
    if (size_t dot = name.find('.', file_name); dot != std::string::npos) name.erase(dot);
    // ".DBF" alone, or after a folder, names no file a user could see.
    if (name.empty() || name.back() == '/') throw platform::Failure{platform::kFailureBadFileName};
    return name + ".DBF";
}

void write_dbase_table(const std::string& name) {
    const auto& table = app.table;
    const int record_length = 1 + kColumns * kColumnWidth;
    // `last` is the index of the last record, not a count, so -1 stands for an empty table and
    // gives 0 records.
    const auto records = static_cast<uint32_t>(table.last + 1);
    platform::Output out = platform::open_export_file(name);
    platform::write_output(out, table_header(records, record_length, platform::local_time()));
    std::string row;
    row.reserve(static_cast<size_t>(record_length));
    for (int p = 0; p <= table.last; ++p) {
        const Record& r = table.records[p];
        row.assign(1, kNotDeleted);
        // Fields go in at their full stored size, padding included. Together with the mark and the
        // category they have to fill record_length, 1 + 10 * 32 = 321 bytes, since the rows have
        // no separators.
        for (const Field& f : r.fields)
            row.append(f.data(), f.size());
        // A category number outside the table falls back to entry 0, so the index below stays in
        // range.
        int category = r.category >= 0 && r.category < kCategoryCount ? r.category : 0;
        row += pad(pad(app.categories.names[category], kCategoryNameWidth), kColumnWidth);
        platform::write_output(out, row);
    }
    // The view is given its length of 1 because a lone char has no terminating zero.
    platform::write_output(out, std::string_view(&kEndOfFile, 1));
    platform::close_output(out);
}

void export_to_database() {
    if (app.table.read_only == 1) return;
    if (app.table.last < 0) {
        ui::show_box({"Nothing to EXPORT!"}, ui::kRed);
        ui::delay(2);
        ui::close_message_box();
        return;
    }
    std::string name = kDefaultExportName;
    if (!ask_export_name(name)) return;
    ui::show_box({" Exporting List... "}, ui::kCyan);
    write_dbase_table(name);
    ui::close_message_box();
}
