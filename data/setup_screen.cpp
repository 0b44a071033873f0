/*
 * Shows the setting texts as a form and edits them one field at a time in an endless loop that Esc
 * ends. The static labels are drawn once, then the values are repainted before each edit. An
 * edited text goes straight into the shared settings, but the values derived from it follow only
 * on leaving, when write_configuration normalises and saves.
 */
#include "data/setup_screen.h"

#include "core/app_state.h"
#include "core/text.h"
#include "platform/keys.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

struct Place {
    int row, col, width;  // row 0: not on the form
};

// Indexed by slot: slot 8, the com port, is one character at row 15, column 34. Slots 7 and 13 to
// 15 have no place and are skipped when moving.
constexpr Place kPlaces[kSettingCount] = {
    {5, 34, 1},   {6, 34, 1},   {7, 34, 2},   {8, 34, 2},   {9, 34, 2},   {10, 34, 1},
    {11, 34, 1},  {0, 0, 0},    {15, 34, 1},  {16, 34, 4},  {17, 34, 1},  {18, 34, 3},
    {22, 34, 1},  {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {5, 46, 32},  {6, 46, 32},
    {7, 46, 32},  {8, 46, 32},  {10, 46, 32}, {11, 46, 32}, {12, 46, 32}, {13, 46, 32},
    {15, 46, 32}, {16, 46, 32}, {17, 46, 32}, {18, 46, 32}, {20, 46, 32}, {21, 46, 32},
    {22, 46, 32}, {23, 46, 32},
};

// Settings up to this slot are kept in upper case; return addresses are not.
constexpr int kLastUpperCaseSlot = 15;

// Three blanks surround the line, so a length of 36 fills 39 columns.
std::string rule(int length) {
    return " " + std::string(static_cast<size_t>(length), ui::kHorizontal) + "  ";
}

// Rows 3 to 24 of the two label columns; "&" marks a section title.
std::string left_label(int row) {
    switch (row) {
        case 3:
            return "&Printer settings                      ";
        case 4:
        case 14:
        case 21:
            return rule(36);
        case 5:
            return " Letter Quality? (Y,N).........        ";
        case 6:
            return " Single Sheet Listings? (Y,N)..        ";
        case 7:
            return " Left margin (spaces)..........        ";
        case 8:
            return " Top margin (lines)............        ";
        case 9:
            return " Page length (lines)...........        ";
        case 10:
            return " Listing Printer: LPT 1 or 2 ..        ";
        case 11:
            return " Label Printer: LPT 1 or 2.....        ";
        case 13:
            return "&Modem settings                        ";
        case 15:
            return " Com Port (1, 2 or blank)......        ";
        case 16:
            return " Baud rate (300 to 9600).......        ";
        case 17:
            return " Pulse or Tone dialing (P,T)...        ";
        case 18:
            return " Local area code?..............        ";
        case 20:
            return "&Other settings                        ";
        case 22:
            return " FIRST-NAME-FIRST (Y,N)........        ";
        default:
            return " ";
    }
}

// The numbers stand on rows 5, 10, 15 and 20, where kPlaces puts the first lines of the addresses,
// slots 16, 20, 24 and 28.
std::string right_label(int row) {
    switch (row) {
        case 3:
            return "&Return Addresses                    ";
        case 4:
            return rule(34);
        case 5:
            return " 1                                   ";
        case 10:
            return " 2";
        case 15:
            return " 3";
        case 20:
            return " 4";
        default:
            return " ";
    }
}

void write_label(int row, int col, std::string text) {
    // The mark is replaced by a blank rather than removed, so the title keeps its width; whether
    // it was found also picks the colour.
    size_t amp = text.find('&');
    if (amp != std::string::npos) text[amp] = ' ';
    ui::set_colour(amp == std::string::npos ? ui::kWhite : ui::kBrightWhite, ui::kBlue);
    ui::write_at(row, col, text);
}

void draw_form() {
    ui::draw_box(1, 1, 24, 80, ui::kWhite, ui::kBlue, ui::kPlain);
    ui::set_colour(ui::kBlack, ui::kWhite);
    ui::write_at(1, 1, "  SETUP" + std::string(73, ' '));
    ui::write_at(1, 43,
                 number_with_sign(app.table.last + 1) + "records used out of" +
                     number_with_sign(app.table.highest + 1));
    // Labels must be drawn before the values, because their trailing blanks cover the columns
    // where values stand.
    for (int row = 3; row <= 24; ++row) {
        write_label(row, 2, left_label(row));
        write_label(row, 43, right_label(row));
    }
    ui::show_hint_line("\x18\x19 move   ESC when done", ui::HintStyle::kKeysBright);
}

// Repainting all the fields also gives the one just edited its normal colours back.
void draw_values() {
    ui::set_colour(ui::kYellow, ui::kBlue);
    for (int slot = 0; slot < kSettingCount; ++slot) {
        const Place& place = kPlaces[slot];
        if (place.row)
            ui::write_at(place.row, place.col, app.settings.texts[slot].substr(0, place.width));
    }
}

}  // namespace

void setup_screen() {
    draw_form();
    int slot = 0, direction = 1;
    for (;;) {
        draw_values();
        // Wraps at both ends: 32 becomes 0 and -1 becomes 31. The count is added first because %
        // keeps a negative sign in C++.
        slot = (slot + kSettingCount) % kSettingCount;
        const Place& place = kPlaces[slot];
        // Going on in the last direction crosses a gap either way: down from slot 12 lands on 16,
        // and up from 16 lands on 12.
        if (place.row == 0) {
            slot += direction;
            continue;
        }
        ui::set_colour(ui::kBrightWhite, ui::kBlack);
        ui::move_cursor(place.row, place.col);
        // The shared buffer carries the text into the editor and the result back out.
        app.field_editor.buffer = app.settings.texts[slot].substr(0, place.width);
        ui::edit_field(1, place.width, 1);
        std::string value = app.field_editor.buffer;
        // Stored before the key is examined, so leaving with Esc keeps the last edit too.
        set_setting(app.settings, slot, slot <= kLastUpperCaseSlot ? upper(value) : value);
        const std::string& key = app.last_key;
        if (key == keys::kTab || key == keys::kEnter || key == keys::kDown) {
            direction = 1;
            ++slot;
        } else if (key == keys::kShiftTab || key == keys::kUp) {
            direction = -1;
            --slot;
        } else if (key == keys::kEsc) {
            // Out-of-range entries are corrected only here: a left margin of 15 stays on the form
            // until Esc, then becomes 12.
            write_configuration();
            return;
        }
    }
}
