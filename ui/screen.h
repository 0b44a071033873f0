// The screen model: text written at a cursor in a current colour, boxes, and
// the three operations on a rectangle of cells (save, restore, paint).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum Colour : int {
    kBlack = 0,
    kBlue = 1,
    kGreen = 2,
    kCyan = 3,
    kRed = 4,
    kMagenta = 5,
    kBrown = 6,
    kWhite = 7,
    kDarkGrey = 8,
    kYellow = 14,
    kBrightWhite = 15,
};

constexpr uint8_t attribute(int fg, int bg) {
    return static_cast<uint8_t>(bg * 16 + fg);
}

inline constexpr char kHorizontal = '\xC4';
inline constexpr char kVertical = '\xB3';
inline constexpr char kTopLeft = '\xDA';
inline constexpr char kTopRight = '\xBF';
inline constexpr char kBottomLeft = '\xC0';
inline constexpr char kBottomRight = '\xD9';

void set_colour(int fg, int bg);
void move_cursor(int row, int col);
void write_text(std::string_view text);
void write_at(int row, int col, std::string_view text);
// Writes a text with a hot letter: its first "&" is left out and the
// character after it is written in `bright`, the rest in the current colour.
void write_with_hot_letter(std::string_view text, uint8_t bright);
void clear_screen();

// The buffer for a rectangle of w columns and h rows: 2 + 2 * w * h bytes.
std::vector<uint8_t> rectangle_buffer(int width, int height);
void save_rectangle(int first_row, int first_col, int last_row, int last_col,
                    std::vector<uint8_t>& buffer);
void restore_rectangle(int row, int col, const std::vector<uint8_t>& buffer);
void paint_attribute(int first_row, int first_col, int last_row, int last_col, uint8_t attr);

// How a box stands out from the screen under it.
struct BoxStyle {
    bool shadow;
    bool frame;  // a single-line frame
};
inline constexpr BoxStyle kShadowed{true, false};
inline constexpr BoxStyle kFramedShadowed{true, true};
inline constexpr BoxStyle kFramed{false, true};
inline constexpr BoxStyle kPlain{false, false};

// A filled box with the message title above it and the message footer below
// it when these are set; empties both.
void draw_box(int row, int col, int height, int width, int fg, int bg, BoxStyle style);
// The colour of a title bar of a box without a frame, from its background.
uint8_t title_colour(int bg);
// The parts both boxes and message boxes are made of: the message title
// centred over `width` columns (in the box colours with a frame, by the
// title colour rule without), the top and bottom edge rows (without a frame
// spaces, or a rule over a footer), and the shadow of a shape covering rows
// first_row to last_row and columns left to right.
void write_title_bar(int row, int col, int width, int fg, int bg, bool frame);
std::string top_edge(int width, bool frame);
std::string bottom_edge(int width, bool frame, bool footer);
void paint_shadow(int first_row, int last_row, int left, int right);
// The text centred in `width` columns.
std::string centred(std::string_view text, int width);

void beep();
void delay(double seconds);

}  // namespace ui
