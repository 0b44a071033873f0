#include "print/envelope_screen.h"

#include <string>

#include "core/app_state.h"
#include "core/text.h"
#include "platform/keys.h"
#include "print/envelope_state.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

// All three names are 25 characters long, so writing one covers the one shown before.
constexpr const char* kStyleNames[kEnvelopeStyles] = {
    "Business (4-1/8 x 9-1/2) ",
    "Personal (3-5/8 x 6-1/2) ",
    "Greeting (5-1/4 x 7-1/2) ",
};

constexpr int kFirstAddresseeLine = 4;
constexpr int kExtraLine = 7;

struct Place {
    int row, col;
};
// Where each envelope line stands on the picture.
constexpr Place kLinePlaces[kEnvelopeLines] = {{4, 7},   {5, 7},   {6, 7},   {7, 7},
                                               {10, 29}, {11, 29}, {12, 29}, {14, 29}};

// Has to stay above kPrePrintedLines, which copies it: objects in one file are initialised in the
// order they are defined.
const std::string kBlankLine(kEnvelopeLineWidth, ' ');
const std::string kPrePrintedLines[4] = {kBlankLine, "        Use pre-printed         ",
                                         "        return address.         ", kBlankLine};

void show_style_box() {
    app.messages.lines[0] = "Envelope Style:                          ";
    ui::show_message_box(19, 5, ui::kBrightWhite, ui::kCyan, ui::kShadowed);
}

void show_envelope_style() {
    auto& envelope = app.envelope;
    // The step is taken here, before drawing, so F3 needs no more than a call to this function.
    // After style 2 comes 0. edit_envelope() does not reset the style, so it carries over to the
    // next envelope.
    if (app.last_key == keys::function_key(3))
        envelope.style = (envelope.style + 1) % kEnvelopeStyles;
    ui::set_colour(ui::kYellow, ui::kCyan);
    ui::write_at(20, 24, kStyleNames[envelope.style]);
}

void show_envelope_lines() {
    ui::set_colour(ui::kBrightWhite, ui::kCyan);
    for (int i = 0; i < kEnvelopeLines; ++i)
        ui::write_at(kLinePlaces[i].row, kLinePlaces[i].col, app.envelope.lines[i]);
}

void fill_envelope_lines() {
    auto& envelope = app.envelope;
    // F5 only counts up: choices 0 to 3 are stored addresses, 4 is the pre-printed one, and 5
    // comes back to 0 here.
    if (envelope.return_address > kPrePrintedReturnAddress) envelope.return_address = 0;
    for (int i = 0; i < 4; ++i) {
        envelope.lines[i] =
            envelope.return_address == kPrePrintedReturnAddress
                ? kPrePrintedLines[i]
                : app.settings.texts[kReturnAddresses + 4 * envelope.return_address + i];
    }
    const Record& record = app.table.records[app.table.current];
    // A copy, so turning the name round leaves the record as it is stored.
    Field name = record.fields[kName];
    if (app.settings.first_name_first == 1) name = first_name_first(name);
    envelope.lines[4] = std::string(field_text(name));
    envelope.lines[5] = std::string(field_text(record.fields[kAddress]));
    envelope.lines[6] = std::string(field_text(record.fields[kCityStateZip]));
}

void show_envelope_picture() {
    const auto& lines = app.envelope.lines;
    // The stamp box is drawn in slices behind the four return address lines, so its sides line up
    // only while those lines have equal width. The indent of 22 takes the addressee from column 7
    // to column 29, as in kLinePlaces.
    const std::string gap(29, ' '), indent(22, ' ');
    // The index is the row in kLinePlaces less 4: the addressee's rows 10 to 12 are m[6] to m[8],
    // and the extra line's row 14 is m[10]. A line moved in one place must move in the other.
    auto& m = app.messages.lines;
    m[0] = lines[0] + gap + "\xDA\xC4\xC4\xC4\xC4\xBF ";
    m[1] = lines[1] + gap + "\xB3    \xB3";
    m[2] = lines[2] + gap + "\xB3    \xB3";
    m[3] = lines[3] + gap + "\xC0\xC4\xC4\xC4\xC4\xD9";
    m[4] = m[5] = " ";
    for (int i = 0; i < 3; ++i)
        m[6 + i] = indent + lines[kFirstAddresseeLine + i];
    m[9] = " ";
    m[10] = std::string(48, ' ');
    ui::show_message_box(3, 0, ui::kBlack, ui::kWhite, ui::kShadowed);
}

// The picture comes first because the lines are written on top of it.
void fill_and_show() {
    fill_envelope_lines();
    show_envelope_picture();
    show_envelope_lines();
    show_envelope_style();
    ui::show_hint_line("F2 print   F3 style   F5 return address   ESC cancel",
                       ui::HintStyle::kKeysBright);
}

// Keeps the line being edited on the envelope, and off the return address
// when it is pre-printed.
int wrapped_field(int field) {
    // The wrap comes before the pre-printed test, which may move its result. With a pre-printed
    // address, Down from 7 gives 8, then 0, then 4, while Up from 4 gives 3 and returns to 4.
    if (field < 0) field = kExtraLine;
    if (field > kExtraLine) field = 0;
    if (app.envelope.return_address == kPrePrintedReturnAddress && field < kFirstAddresseeLine)
        field = kFirstAddresseeLine;
    return field;
}

}  // namespace

bool edit_envelope() {
    auto& envelope = app.envelope;
    // fill_envelope_lines() uses this as an index into the records, so a negative value must not
    // reach it.
    if (app.table.current < 0) app.table.current = 0;
    ui::set_colour(ui::kMagenta, ui::kBlue);
    ui::clear_screen();
    show_style_box();
    envelope.return_address = 0;
    envelope.field = 0;
    fill_and_show();
    for (;;) {
        envelope.field = wrapped_field(envelope.field);
        const Place& place = kLinePlaces[envelope.field];
        ui::set_colour(ui::kBrightWhite, ui::kCyan);
        ui::move_cursor(place.row, place.col);
        app.field_editor.buffer = envelope.lines[envelope.field];
        ui::edit_field(1, kEnvelopeLineWidth, 1);
        // Stored before the key is looked at, so text typed just before F2 or F3 is kept. Padding
        // restores the full width, which also overwrites the rest of a longer old text on the
        // screen.
        envelope.lines[envelope.field] = pad(app.field_editor.buffer, kEnvelopeLineWidth);
        show_envelope_lines();
        const std::string& key = app.last_key;
        if (key == keys::kEsc) return false;
        if (key == keys::function_key(2)) return true;
        if (key == keys::function_key(3)) {
            show_envelope_style();
        } else if (key == keys::function_key(5)) {
            // The first line of the new address; wrapped_field() turns it into 4 when that address
            // is pre-printed.
            envelope.field = 0;
            ++envelope.return_address;
            fill_and_show();
        } else if (key == keys::kUp) {
            --envelope.field;
        } else {
            // Every key not handled above moves on to the next line.
            ++envelope.field;
        }
    }
}
