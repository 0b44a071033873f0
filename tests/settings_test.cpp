/*
 * Checks how settings are normalised and how PH.CFG is read and written. Setting texts go in
 * through set_setting(), and normalise_settings() rewrites them and derives values such as the
 * serial port string. In the file the first line is the position, # lines are settings, $ lines
 * category flags and % lines numbered values. Everything lives in the global app, and defaults are
 * set before reading, because a setting without a line keeps the value it had.
 */
#include "data/settings.h"

#include "core/text.h"
#include "tests/harness.h"

namespace {

class SettingsTest : public InDirectory {
protected:
    void SetUp() override {
        InDirectory::SetUp();
        // The global state outlives a test, so it is cleared first; the defaults come after, or
        // this would wipe them.
        app = AppState{};
        set_default_settings();
    }
    // Trims only on the right, so a leading blank kept by normalising stays visible, as in " 2".
    static std::string slot(int n) { return trim_right(app.settings.texts[n]); }
};

std::string all_defaults_cfg() {
    std::string out = " 0 \r\n";
    for (const char* s : {"N", "N", "10", "5", "66", "1", "1", "", "", "1200", "T", "", "Y"}) {
        out += std::string("#") + s + "\r\n";
    }
    // The 13 texts above and these 19 empty ones make 32 settings. With the position, 16 flags and
    // 3 numbers the file has 52 lines.
    for (int i = 13; i < 32; ++i)
        out += "#\r\n";
    for (int i = 0; i < 16; ++i)
        out += "$0\r\n";
    return out + "%0 0 \r\n%1 0 \r\n%9 0 \r\n";
}

TEST_F(SettingsTest, AllDefaultsFile) {
    read_configuration();
    write_configuration();
    EXPECT_EQ(read_file("PH.CFG"), all_defaults_cfg());
    EXPECT_EQ(app.settings.serial_open, "COM0:1200,N,8,1,cs100,ds100");
}

struct NormaliseCase {
    int slot;
    const char* text;
    const char* rewritten;
};

TEST_F(SettingsTest, NormalisingRules) {
    // Margins are capped at 12 and the port at 2, while an unusable page length, printer or baud
    // rate falls back to its default. First name first needs a capital Y somewhere in the text: "a
    // Y" passes, "yes" does not.
    const NormaliseCase cases[] = {
        {kLetterQuality, "y", "Y"},   {kLetterQuality, "no", "N"},   {kSingleSheet, "yes", "Y"},
        {kLeftMargin, "15", "12"},    {kLeftMargin, "7", "7"},       {kTopMargin, "13", "12"},
        {kPageLength, "0", "66"},     {kPageLength, "", "66"},       {kPageLength, "72", "72"},
        {kListingPrinter, "3", "3"},  {kListingPrinter, "5", "1"},   {kListingPrinter, "0", "1"},
        {kListingPrinter, "", "1"},   {kLabelPrinter, " 2 ", " 2"},  {kLabelPrinter, "9", "1"},
        {kComPort, "3", "2"},         {kComPort, "0", ""},           {kComPort, "", ""},
        {kComPort, "1", "1"},         {kBaudRate, "19200", "1200"},  {kBaudRate, " 2400 ", "2400"},
        {kBaudRate, "300", "300"},    {kPulseTone, "p", "P"},        {kPulseTone, "", "T"},
        {kPulseTone, "x", "T"},       {kFirstNameFirst, "n", "N"},   {kFirstNameFirst, "Y", "Y"},
        {kFirstNameFirst, "y", "N"},  {kFirstNameFirst, "yes", "N"}, {kFirstNameFirst, "a Y", "Y"},
        {kLocalAreaCode, "31", "31"},
    };
    for (const auto& c : cases) {
        // Starting from the defaults each time keeps one case from influencing the next.
        set_default_settings();
        set_setting(app.settings, c.slot, c.text);
        normalise_settings(app.settings);
        EXPECT_EQ(slot(c.slot), c.rewritten) << c.slot << " '" << c.text << "'";
    }
}

TEST_F(SettingsTest, DerivedValues) {
    set_setting(app.settings, kComPort, "1");
    set_setting(app.settings, kLeftMargin, "15");
    set_setting(app.settings, kPulseTone, "p");
    normalise_settings(app.settings);
    EXPECT_EQ(app.settings.serial_open, "COM1:1200,N,8,1,cs100,ds100");
    EXPECT_EQ(app.settings.left_margin, 12);
    EXPECT_EQ(app.settings.pulse, 1);
    // A code without digits becomes "000", and a short one is padded with blanks to three
    // characters.
    const std::pair<const char*, const char*> area_codes[] = {
        {"", "000"}, {"abc", "000"}, {"312", "312"}, {"31", "31 "}};
    for (auto [text, code] : area_codes) {
        set_setting(app.settings, kLocalAreaCode, text);
        normalise_settings(app.settings);
        EXPECT_EQ(app.settings.local_area_code, code) << text;
    }
}

TEST_F(SettingsTest, ReaderRules) {
    // The first line is taken as the position even though it starts with #, and gives 0. Each kind
    // of line is counted separately, so the # lines after the % lines go on with the next
    // settings, and "junk" uses up none. Of two %1 lines the later wins.
    write_file("PH.CFG",
               "#first line is the position\r\n#Y\r\n$1\r\n$0\r\n$1\r\n%0 3 \r\n%1 2 \r\n%1 5 "
               "\r\n%9 1 \r\n"
               "junk\r\n#\r\n#  99999\r\n");
    read_configuration();
    EXPECT_EQ(app.saved_position, 0);
    EXPECT_EQ(slot(kLetterQuality), "Y");
    EXPECT_EQ(slot(kSingleSheet), "N");
    EXPECT_EQ(slot(kLeftMargin), "12");  // a hand-edited 99999 is clamped, then capped at 12
    EXPECT_EQ(slot(kTopMargin), "5");    // no line: the default stays
    EXPECT_EQ(app.categories.on[0], 1);
    EXPECT_EQ(app.categories.on[2], 1);
    EXPECT_EQ(app.categories.on[3], 0);
    EXPECT_EQ(app.sort_fields[0], 3);
    EXPECT_EQ(app.sort_fields[1], 5);
    EXPECT_EQ(app.label_layout_index, 1);
}

TEST_F(SettingsTest, ExtraLinesAreIgnored) {
    std::string cfg = " 7 \r\n";
    // One line too many of each kind: the 33rd setting and the 17th flag must not be stored
    // anywhere.
    for (int i = 0; i < 33; ++i)
        cfg += "#" + std::to_string(i) + "\r\n";
    for (int i = 0; i < 17; ++i)
        cfg += "$1\r\n";
    write_file("PH.CFG", cfg);
    read_configuration();
    EXPECT_EQ(app.saved_position, 7);
    EXPECT_EQ(slot(31), "31");
    EXPECT_EQ(app.categories.on[15], 1);
    EXPECT_EQ(app.categories.on[16], 0);
}

TEST_F(SettingsTest, WriteThenReadKeepsEverything) {
    // The double blank inside each text must survive the round trip.
    for (int s = 16; s < 32; ++s)
        set_setting(app.settings, s, "Line " + std::to_string(s) + "  x");
    set_setting(app.settings, kComPort, "2");
    set_setting(app.settings, kLocalAreaCode, "312");
    for (int c = 0; c < 16; ++c)
        app.categories.on[c] = c % 3 == 0;
    app.sort_fields = {4, 7, 0};
    app.label_layout_index = 3;
    app.table.current = 42;
    write_configuration();
    std::string first = read_file("PH.CFG");
    Settings before = app.settings;
    auto on = app.categories.on;
    // Clears everything, so the values compared below can only have come from the file.
    app = AppState{};
    set_default_settings();
    read_configuration();
    EXPECT_EQ(app.settings.texts, before.texts);
    EXPECT_EQ(app.categories.on, on);
    EXPECT_EQ(app.sort_fields[0], 4);
    EXPECT_EQ(app.sort_fields[1], 7);
    EXPECT_EQ(app.label_layout_index, 3);
    EXPECT_EQ(app.saved_position, 42);
    // Reading puts the position in saved_position but writing takes it from the table, so it is
    // set again to get the same file.
    app.table.current = 42;
    write_configuration();
    EXPECT_EQ(read_file("PH.CFG"), first);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 52);
}

TEST_F(SettingsTest, NegativeNumbersCarryTheirSignButAnEmptyTableIsAtZero) {
    app.sort_fields[0] = -2;
    app.table.current = -1;
    write_configuration();
    std::string cfg = read_file("PH.CFG");
    EXPECT_EQ(cfg.substr(0, 5), " 0 \r\n");
    // The sign takes the place of the leading blank: 3 is written as "%0 3 " and -2 as "%0-2 ".
    EXPECT_NE(cfg.find("%0-2 \r\n"), std::string::npos);
}

}  // namespace
