// Label layouts: the geometry of each label stock, kept one per line in the
// text file CARDX.LBL, and the table of up to 21 of them that the Labels
// command chooses from.
#pragma once

#include <array>
#include <string>
#include <string_view>

inline constexpr char kLabelFileName[] = "CARDX.LBL";

constexpr int kLabelLayouts = 21;
constexpr int kLabelValues = 9;
constexpr int kLabelDescriptionWidth = 60;
// The written line: the description, nine values of two characters each
// after a "~", and a closing "~".
constexpr int kLabelLineWidth = kLabelDescriptionWidth + 3 * kLabelValues + 1;
// Every value is written in two characters.
constexpr int kLowestLabelValue = -9;
constexpr int kHighestLabelValue = 99;

enum LabelValue : int {
    kLabelTopMargin = 0,
    kLabelLeftMargin = 1,
    kLabelVerticalSpacing = 2,
    kLabelHorizontalSpacing = 3,  // the gap between columns is this minus 40
    kLabelsAcross = 4,
    kLabelRowsPerSheet = 5,  // 0 = no limit
    kLabelCompressed = 6,
    kLabelSingleSheet = 7,
    kLabelNineLines = 8,
};

struct LabelLayout {
    std::string description = std::string(kLabelDescriptionWidth, ' ');
    std::array<int, kLabelValues> values{};
};

struct LabelLayoutTable {
    std::array<LabelLayout, kLabelLayouts> layouts;
    int last = -1;          // the last layout read, -1 when none
    int first_visible = 0;  // the layout in the LABELS screen's first row
};

// Fills a cleared table from the text of a layout file; the table keeps
// the first 21 layouts. Returns how many layout lines the text holds.
int parse_label_layouts(std::string_view text, LabelLayoutTable& table);
// The file's bytes: one 88-character line for every layout whose
// description is not blank, in table order.
std::string label_layouts_bytes(const LabelLayoutTable& table);

// Clears the table and reads CARDX.LBL: the one in the current folder, else
// the copy shipped with the program. False when there is no such file or it
// holds no layout or more than 21; a file that cannot be read throws.
bool load_label_layouts(LabelLayoutTable& table);
// Replaces CARDX.LBL in the current folder.
void save_label_layouts(const LabelLayoutTable& table);
