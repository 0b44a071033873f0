// The settings: 32 setting texts and the values derived from them, and the
// configuration file PH.CFG that keeps them with the category switches, the
// sort fields, the label layout and the current record.
#pragma once

#include <array>
#include <string>

constexpr int kSettingCount = 32;
constexpr int kSettingWidth = 32;

enum SettingSlot : int {
    kLetterQuality = 0,
    kSingleSheet = 1,
    kLeftMargin = 2,
    kTopMargin = 3,
    kPageLength = 4,
    kListingPrinter = 5,
    kLabelPrinter = 6,
    kComPort = 8,
    kBaudRate = 9,
    kPulseTone = 10,
    kLocalAreaCode = 11,
    kFirstNameFirst = 12,
    kReturnAddresses = 16,  // four addresses of four lines, slots 16 to 31
};

struct Settings {
    std::array<std::string, kSettingCount + 1> texts;  // 32 characters each
    int letter_quality = 0;
    int single_sheet = 0;
    int left_margin = 0;
    int top_margin = 0;
    int page_length = 0;
    std::string listing_port;
    std::string label_port;
    int com_port = 0;
    std::string baud;
    int pulse = 0;
    std::string local_area_code;  // 3 characters
    int first_name_first = 0;
    std::string serial_open;  // "COM1:1200,N,8,1,cs100,ds100"
};

inline constexpr char kConfigFileName[] = "PH.CFG";

void set_setting(Settings& settings, int slot, std::string_view text);
void set_default_settings();
void normalise_settings(Settings& settings);
// Reads PH.CFG, when there is one, over what is set, then normalises. A
// file that cannot be read leaves the settings as they were and PH.CFG
// read-only for the run, and throws the failure.
void read_configuration();
// The bytes of PH.CFG for the current state: exactly 52 lines.
std::string configuration_bytes();
// Normalises, then replaces PH.CFG, unless it is read-only for the run.
void write_configuration();
