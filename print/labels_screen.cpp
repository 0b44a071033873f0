#include "print/labels_screen.h"

#include <algorithm>
#include <string>

#include "core/app_state.h"
#include "core/text.h"
#include "platform/keys.h"
#include "print/label_layouts.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr int kListRows = 10;
constexpr int kListTop = 8;
constexpr int kListCol = 11;
constexpr int kScrollBarCol = 73;
constexpr int kScrollBarLength = 7;

constexpr int kEditTop = 18;
constexpr int kEditLeft = 38;
constexpr int kEditValueCol = 70;
constexpr int kEditedValues = 4;  // top margin to horizontal spacing
constexpr int kValueWidth = 2;

void show_labels_screen() {
    ui::set_colour(ui::kMagenta, ui::kBlue);
    ui::clear_screen();
    app.messages.title = "LABELS";
    ui::draw_box(7, 9, 12, 65, ui::kBlack, ui::kWhite, ui::kShadowed);
    ui::show_hint_line("\x18\x19 view   Edit   F2 print   ESC cancel", ui::HintStyle::kKeysBright);
}

// Keeps the chosen layout among the ten rows shown.
void keep_choice_in_view(LabelLayoutTable& table, int index) {
    // With index 12 and first_visible 0 the choice lies below the tenth row, so first_visible
    // becomes 3 and layouts 3 to 12 are shown.
    if (index - table.first_visible > kListRows - 1) table.first_visible = index - (kListRows - 1);
    if (index < table.first_visible) table.first_visible = index;
}

void draw_layout_list(const LabelLayoutTable& table, int index) {
    for (int i = 0; i < kListRows; ++i) {
        int n = table.first_visible + i;
        bool chosen = n == index;
        ui::set_colour(chosen ? ui::kBrightWhite : ui::kBlack, chosen ? ui::kBlack : ui::kWhite);
        // The check keeps the read inside the table, and blanks of full width stand in for rows
        // past its end.
        std::string description = n < kLabelLayouts ? table.layouts[n].description
                                                    : std::string(kLabelDescriptionWidth, ' ');
        ui::write_at(kListTop + i, kListCol, description);
    }
    ui::set_colour(ui::kBlack, ui::kWhite);
    ui::draw_scroll_bar(index, table.last, kScrollBarLength, kListTop, kScrollBarCol);
}

}  // namespace

bool choose_label_layout() {
    LabelLayoutTable& table = app.label_layouts;
    int& index = app.label_layout_index;
    show_labels_screen();
    for (;;) {
        // An arrow key may have moved the index one past either end. std::clamp needs an upper
        // bound no lower than the lower one, so a last of -1 counts as 0.
        index = std::clamp(index, 0, std::max(table.last, 0));
        keep_choice_in_view(table, index);
        draw_layout_list(table, index);
        ui::wait_for_key();
        const std::string& key = app.last_key;
        if (key == keys::function_key(2)) return true;
        if (key == keys::kEsc) return false;
        if (key == "E") {
            edit_label_layout(index);
        } else if (key == keys::kUp) {
            --index;
        } else if (key == keys::kDown) {
            ++index;
        }
    }
}

void edit_label_layout(int n) {
    LabelLayout& layout = app.label_layouts.layouts[n];
    app.messages.title = "LABEL EDIT";
    app.messages.lines[0] = "Top margin (lines)...........   ";
    app.messages.lines[1] = "Left margin (spaces).........   ";
    app.messages.lines[2] = "Vertical spacing (lines).....   ";
    app.messages.lines[3] = "Horizontal spacing (spaces)..   ";
    app.messages.footer = "ESC when done";
    ui::show_message_box(kEditTop, kEditLeft, ui::kBlack, ui::kWhite, ui::kShadowed);
    int k = 0;
    for (;;) {
        ui::set_colour(ui::kBlack, ui::kWhite);
        for (int v = 0; v < kEditedValues; ++v)
            ui::write_at(kEditTop + 1 + v, kEditValueCol, std::to_string(layout.values[v]) + " ");
        if (k < 0) k = kEditedValues - 1;
        if (k > kEditedValues - 1) k = 0;
        ui::move_cursor(kEditTop + 1 + k, kEditValueCol);
        app.field_editor.buffer = std::to_string(layout.values[k]);
        ui::edit_field(1, kValueWidth, 1);
        layout.values[k] = numeric_value(app.field_editor.buffer);
        const std::string& key = app.last_key;
        if (key == keys::kTab || key == keys::kEnter || key == keys::kDown) {
            ++k;
        } else if (key == keys::kShiftTab || key == keys::kUp) {
            --k;
        } else if (key == keys::kEsc) {
            break;
        }
    }
    ui::close_message_box();
    if (ui::ask({"Save new Label Settings? (Y/N)"}, ui::kGreen))
        save_label_layouts(app.label_layouts);
}
