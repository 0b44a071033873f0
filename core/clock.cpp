/*
 * Builds the clock text from a date and time and draws it whenever the platform's tick calls back
 * between start_clock and stop_clock. A tick draws nothing while the clock is disabled or a key is
 * waiting; otherwise it puts the colour and cursor back afterwards.
 */
#include "core/clock.h"

#include "core/app_state.h"
#include "ui/screen.h"

namespace {

constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string two_digits(int n) {
    return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

std::string clock_line(const platform::DateTime& t) {
    // Hours 0 and 12 leave remainder 0 and show as 12: 0 is 12 AM, 12 is 12 PM, 15 is 3 PM.
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    // The closing blanks cover the tail of a longer line, as when 12:59:59 turns to 1:00:00.
    return std::to_string(hour12) + ":" + two_digits(t.minute) + ":" + two_digits(t.second) +
           (t.hour < 12 ? " AM" : " PM") + "   " + kWeekdays[t.weekday % 7] + "   " +
           kMonths[(t.month + 11) % 12] + " " + std::to_string(t.day) + ", " +
           std::to_string(t.year) + "   ";
}

void show_clock() {
    if (app.clock_enabled == 0 || !app.last_key.empty()) return;
    int row = app.screen.row, col = app.screen.col;
    uint8_t colour = app.screen.colour;
    platform::DateTime now = platform::local_time();
    ui::set_colour(ui::kWhite, ui::kBlue);
    ui::write_at(18, 8, clock_line(now));
    app.screen.colour = colour;
    ui::move_cursor(row, col);
}

void start_clock() {
    platform::arm_tick(show_clock);
}
void stop_clock() {
    platform::disarm_tick();
}
