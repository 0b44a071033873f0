/*
 * Keeps settings as padded texts, which are edited and saved, and as values derived from them,
 * which code such as the dialer reads. The texts are the source: normalise_settings derives the
 * values afresh and writes most corrections back as text. Reading the file replaces only what its
 * lines give, so defaults should be in place before it. Everything works on the shared app state,
 * where a failed read sets a flag that stops later saves.
 */
#include "data/settings.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/text.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace {

bool contains(std::string_view text, char letter) {
    return upper(text).find(letter) != std::string::npos;
}

// The match is exact, so the text must be trimmed first.
bool valid_baud(const std::string& baud) {
    for (const char* rate : {"300", "600", "1200", "2400", "4800", "9600"}) {
        if (baud == rate) return true;
    }
    return false;
}

// A printer port text outside "1" to "4" in text order becomes "1".
void normalise_port(Settings& s, std::string& port, int slot) {
    // An empty text orders before "1", so a blank port becomes "1", just as "5" does.
    if (port < "1" || port > "4") {
        port = "1";
        set_setting(s, slot, "1");
    }
}

}  // namespace

// The slot is not checked here; it must be from 0 to 32.
void set_setting(Settings& settings, int slot, std::string_view text) {
    settings.texts[slot] = pad(text, kSettingWidth);
}

void set_default_settings() {
    Settings& s = app.settings;
    s = Settings{};
    for (auto& text : s.texts)
        text = pad("", kSettingWidth);
    set_setting(s, kLeftMargin, "10");
    set_setting(s, kTopMargin, "5");
    set_setting(s, kPageLength, "66");
    set_setting(s, kListingPrinter, "1");
    set_setting(s, kLabelPrinter, "1");
    set_setting(s, kFirstNameFirst, "Y");
    // These values repeat the texts above by hand, because normalise_settings is not called here;
    // baud and serial_open stay empty until it runs.
    s.left_margin = 10;
    s.top_margin = 5;
    s.page_length = 66;
    s.listing_port = "1";
    s.label_port = "1";
    s.first_name_first = 1;
    app.categories.on.fill(0);
    app.sort_fields.fill(0);
    app.label_layout_index = 0;
}

void normalise_settings(Settings& s) {
    auto& t = s.texts;
    s.letter_quality = contains(t[kLetterQuality], 'Y');
    s.single_sheet = contains(t[kSingleSheet], 'Y');
    s.left_margin = numeric_value(t[kLeftMargin]);
    s.top_margin = numeric_value(t[kTopMargin]);
    s.page_length = numeric_value(t[kPageLength]);
    s.listing_port = trim(t[kListingPrinter]);
    s.label_port = trim(t[kLabelPrinter]);
    s.com_port = numeric_value(t[kComPort]);
    s.baud = trim(t[kBaudRate]);
    s.pulse = contains(t[kPulseTone], 'P');
    s.local_area_code = pad(t[kLocalAreaCode], 3);
    // Unlike the other flags, only a capital Y counts here.
    s.first_name_first = t[kFirstNameFirst].find('Y') != std::string::npos;

    set_setting(s, kLetterQuality, s.letter_quality ? "Y" : "N");
    set_setting(s, kSingleSheet, s.single_sheet ? "Y" : "N");
    // Number and text change together: a margin of 15 becomes 12 in both, so the saved file
    // agrees.
    if (s.left_margin > 12) {
        s.left_margin = 12;
        set_setting(s, kLeftMargin, "12");
    }
    if (s.top_margin > 12) {
        s.top_margin = 12;
        set_setting(s, kTopMargin, "12");
    }
    if (s.page_length == 0) {
        s.page_length = 66;
        set_setting(s, kPageLength, "66");
    }
    normalise_port(s, s.listing_port, kListingPrinter);
    normalise_port(s, s.label_port, kLabelPrinter);
    // Only the derived code becomes "000"; the text slot keeps what was typed.
    if (numeric_value(s.local_area_code) == 0) s.local_area_code = "000";
    if (s.com_port > 2) {
        s.com_port = 2;
        set_setting(s, kComPort, "2");
    }
    // Port 0 means no port, and the dialer refuses to dial with it; its text is blank.
    if (s.com_port < 1) {
        s.com_port = 0;
        set_setting(s, kComPort, " ");
    }
    if (!valid_baud(s.baud)) s.baud = "1200";
    set_setting(s, kBaudRate, s.baud);
    set_setting(s, kPulseTone, s.pulse ? "P" : "T");
    // Built only once port and baud are settled: port 2 at 9600 gives
    // "COM2:9600,N,8,1,cs100,ds100".
    s.serial_open = "COM" + std::to_string(s.com_port) + ":" + s.baud + ",N,8,1,cs100,ds100";
    set_setting(s, kFirstNameFirst, s.first_name_first ? "Y" : "N");
}

void read_configuration() {
    std::string bytes;
    try {
        if (platform::file_exists(kConfigFileName)) bytes = platform::read_file(kConfigFileName);
    } catch (const platform::Failure&) {
        // The run goes on with the defaults; the file stays as it is.
        app.config_read_only = 1;
        // The derived values are needed even after a failed read, so they are made before the
        // failure is passed on.
        normalise_settings(app.settings);
        throw;
    }
    app.config_read_only = 0;
    LineReader lines{bytes};
    std::string_view line;
    if (lines.next(line)) app.saved_position = numeric_value(line);
    int slot = 0, category = 0;
    while (lines.next(line)) {
        if (line.starts_with('#')) {
            // The lines carry no slot number; the count of "#" lines so far is the slot. Surplus
            // lines are counted but dropped, and if lines are lacking, the later slots keep their
            // texts.
            if (slot < kSettingCount) set_setting(app.settings, slot, line.substr(1));
            ++slot;
        } else if (line.starts_with('$')) {
            if (category < kCategoryCount)
                app.categories.on[category] = numeric_value(line.substr(1));
            ++category;
        } else if (line.starts_with("%0")) {
            app.sort_fields[0] = numeric_value(line.substr(2));
        } else if (line.starts_with("%1")) {
            app.sort_fields[1] = numeric_value(line.substr(2));
        } else if (line.starts_with("%9")) {
            app.label_layout_index = numeric_value(line.substr(2));
        }
    }
    normalise_settings(app.settings);
}

std::string configuration_bytes() {
    // An empty table has its cursor at -1; the file says 0.
    std::string out = number_with_sign(std::max(app.table.current, 0)) + "\r\n";
    for (int slot = 0; slot < kSettingCount; ++slot)
        out += "#" + trim_right(app.settings.texts[slot]) + "\r\n";
    for (int c = 0; c < kCategoryCount; ++c)
        out += "$" + std::to_string(app.categories.on[c]) + "\r\n";
    out += "%0" + number_with_sign(app.sort_fields[0]) + "\r\n";
    out += "%1" + number_with_sign(app.sort_fields[1]) + "\r\n";
    out += "%9" + number_with_sign(app.label_layout_index) + "\r\n";
    return out;
}

void write_configuration() {
    // This comes before the read-only test, so edits take effect for the run even when nothing is
    // written.
    normalise_settings(app.settings);
    if (app.config_read_only == 1) return;
    platform::replace_file(kConfigFileName, configuration_bytes());
}
