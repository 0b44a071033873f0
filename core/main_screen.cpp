/*
 * Draws the main screen and moves through the records by way of two numbers in the shared state:
 * the table's current record and list_top, the record in the list's first row. The moves change
 * these numbers, the line and page moves without minding the table's ends. adjust_window() brings
 * both back into range, and show_list() and show_details() draw from them as they stand, so it
 * belongs between a move and the drawing.
 */
#include "core/main_screen.h"

#include "core/text.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/menu_bar.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr int kListRows = 18;
// One less than the rows shown, so that pages overlap: from record 17 at the foot of rows 0 to 17,
// a page down in a long table shows 17 to 34.
constexpr int kPageStep = 17;
constexpr int kListColumn = 52;
constexpr int kListWidth = 25;
constexpr char kSelectedMark[] = "\xF9 ";

constexpr const char* kDetailsLines[] = {
    "    Name:                                 ",
    " Address:",
    " City/St:",
    " Phone 1:",
    " Phone 2:",
    "   Notes:",
    "         ",
    " ",
    " ",
    "Category:",
};

void draw_details_pane() {
    int i = 0;
    for (const char* line : kDetailsLines)
        app.messages.lines[i++] = line;
    app.messages.title = "DETAILS";
    ui::show_message_box(4, 3, ui::kBlack, ui::kWhite, ui::kShadowed);
}

}  // namespace

// The start column follows the length: 12 becomes "  12" and starts at column 43, 12345 starts at
// 42.
void write_number_ending_at_46(int row, int number) {
    std::string text = right_aligned(number, 4);
    ui::write_at(row, 47 - static_cast<int>(text.size()), text);
}

void draw_main_screen() {
    ui::set_colour(ui::kMagenta, ui::kBlue);
    ui::clear_screen();
    app.messages.title = "INDEX";
    ui::draw_box(4, 51, 20, 28, ui::kBlue, ui::kWhite, ui::kShadowed);
    app.field_editor.modified = 0;
    // Shown twice, so that the message box's saved background holds the pane
    // itself and a later close puts the pane back instead of erasing it.
    draw_details_pane();
    draw_details_pane();
    ui::draw_box(20, 3, 4, 46, ui::kCyan, ui::kBlue, ui::kFramed);
    ui::set_colour(ui::kCyan, ui::kBlue);
    ui::write_at(20, 23, " View ");
    ui::write_at(21, 7, "ALL");
    ui::write_at(22, 7, "Selected Entries ONLY     Selected:");
    app.clock_enabled = 1;
    ui::draw_menu_bar();
}

void adjust_window() {
    auto& t = app.table;
    int& top = app.list_top;
    if (t.current <= 0) {
        t.current = 0;
        top = 0;
    }
    // In an empty table last is -1, so the 0 set above is too high again and current ends as -1,
    // which show_details() takes as no record.
    if (t.current > t.last) {
        t.current = t.last;
        top = t.last - (kListRows - 1);
    }
    // Moves the window just far enough: with top 0 and current 20, top becomes 3 and current
    // stands in the last row.
    if (t.current >= top + kListRows - 1) top = t.current - (kListRows - 1);
    if (top > t.current) top = t.current;
    // Keeps the window full near the end: with last 30, a jump to record 25 leaves top at 25, and
    // this takes it back to 13. A table shorter than the window gives a negative top, which the
    // next line makes 0.
    if (top > t.last - (kListRows - 1)) top = t.last - (kListRows - 1);
    if (top < 0) top = 0;
    ui::set_colour(ui::kBlack, ui::kWhite);
    ui::draw_scroll_bar(t.current, t.last, 15, 5, 78);
}

void show_details() {
    auto& t = app.table;
    if (t.current >= 0) {
        Record& r = t.records[t.current];
        for (int i = 0; i < kFieldCount; ++i) {
            ui::set_colour(i == kPhone1 ? ui::kRed : ui::kBlue, ui::kWhite);
            ui::write_at(5 + i, 15, field_text(r.fields[i]));
        }
        // A number out of range is set to 0 in the record itself, before it can index the names.
        if (r.category < 0 || r.category >= kCategoryCount) r.category = 0;
        ui::set_colour(ui::kRed, ui::kWhite);
        ui::write_at(
            14, 15,
            r.category == 0 ? std::string(18, ' ') : pad(app.categories.names[r.category], 16));
    }
    ui::set_colour(ui::kBlack, ui::kWhite);
    write_number_ending_at_46(14, t.current + 1);
    platform::discard_keys();
}

void show_list() {
    auto& t = app.table;
    for (int r = 0; r < kListRows; ++r) {
        int p = app.list_top + r;
        if (p > t.last) {
            ui::set_colour(ui::kBlack, ui::kWhite);
            ui::write_at(5 + r, kListColumn, std::string(kListWidth, ' '));
            continue;
        }
        const Record& record = t.records[p];
        bool selected = record.selection == 0;
        bool current = p == t.current;
        int fg = current ? (selected ? ui::kBrightWhite : ui::kWhite)
                         : (selected ? ui::kBlue : ui::kDarkGrey);
        ui::set_colour(fg, current ? ui::kBlack : ui::kWhite);
        std::string row =
            (selected ? kSelectedMark : "  ") + std::string(field_text(record.fields[kName]));
        ui::write_at(5 + r, kListColumn, row.substr(0, kListWidth));
    }
    platform::discard_keys();
}

void line_up() {
    --app.table.current;
}
void line_down() {
    ++app.table.current;
}
void page_up() {
    app.table.current -= kPageStep;
}
void page_down() {
    app.table.current += kPageStep;
}
void first_record() {
    app.table.current = 0;
}
void last_record() {
    app.table.current = app.table.last;
}

// Starts after the current record and wraps round until it is back there: with last 4 and current
// 3 it tries 4, 0, 1 and 2. Without a match nothing moves. The letter has to be upper case, as
// only the name's side is converted.
void jump_to_letter(char letter) {
    auto& t = app.table;
    if (t.last < 0) return;
    int start = t.current;
    auto next = [&](int p) { return p + 1 > t.last ? 0 : p + 1; };
    for (int p = next(t.current); p != start; p = next(p)) {
        if (upper(t.records[p].fields[kName][0]) == letter) {
            t.current = p;
            app.list_top = p;
            return;
        }
    }
}
