#include "data/sort.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/text.h"
#include "ui/keyboard.h"
#include "ui/keys.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr const char* kOptionLines[] = {
    "  Last name       Last name   ", "  First name      First name  ", "  Address         Address     ",
    "  City            City        ", "  State           State       ", "  Zip code        Zip code    ",
    "  Area code       Area code   ", "  Category        Category    ",
};
constexpr int kOptions = 8;
constexpr int kOptionRow = 11;
constexpr int kOptionCol = 26;
// Sorts after every other key: a phone number that is no phone number.
constexpr char kNoNumber = '\xFF';

std::string upper_trim(std::string_view text) { return upper(trim(text)); }

std::string digits_of(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

// The text before the first comma, or the whole text when the comma is
// missing or first.
std::string before_comma(std::string_view text) {
    size_t comma = text.find(',');
    return upper_trim(comma == std::string_view::npos || comma == 0 ? text : text.substr(0, comma));
}

std::string first_name(std::string_view name) {
    size_t comma = name.find(',');  // 0-based: position p = comma + 1
    bool inside = comma != std::string_view::npos && comma + 1 > 1 && comma + 1 < 31;
    return upper_trim(inside ? name.substr(comma + 1) : name);
}

// After the first comma, up to the first digit 1 to 9.
std::string state(std::string_view city) {
    size_t comma = city.find(',');
    if (comma == std::string_view::npos) return upper_trim(city);
    std::string_view rest = city.substr(comma + 1);
    size_t end = rest.find_first_of("123456789");
    return upper_trim(rest.substr(0, end));
}

std::string area_code_part(std::string_view phone) {
    std::string digits = digits_of(phone);
    std::string local = app.settings.local_area_code;
    if (numeric_value(local) == 0) local = "000";
    switch (digits.size()) {
        case 7: return "1" + local + digits;
        case 10: return "1" + digits;
        case 8: case 9: case 11: return digits;
        default: return std::string(1, kNoNumber);
    }
}

void append_part(std::string& key, const Record& r, int choice) {
    std::string_view name = field_text(r.fields[kName]);
    std::string_view city = field_text(r.fields[kCityStateZip]);
    switch (choice) {
        case kSortFirstName: key += ' ' + first_name(name); return;
        case kSortAddress: key += ' ' + upper_trim(field_text(r.fields[kAddress])); return;
        case kSortCity: key += ' ' + before_comma(city); return;
        case kSortState: key += ' ' + state(city); return;
        case kSortZip: {
            std::string zip = digits_of(city);
            key += zip.empty() ? std::string(6, ' ') : ' ' + zip;
            return;
        }
        case kSortAreaCode: key += ' ' + area_code_part(field_text(r.fields[kPhone1])); return;
        case kSortCategory: {
            bool valid = r.category >= 0 && r.category < kCategoryCount;
            key += ' ' + upper_trim(valid ? app.categories.names[r.category] : "");
            return;
        }
        default: key += ' ' + before_comma(name); return;  // last name, and any choice out of range
    }
}

void draw_options(const std::array<int, 2>& choice, int active) {
    for (int i = 0; i < kOptions; ++i) {
        std::string option = std::string(kOptionLines[i]).substr(0, 14);
        for (int column = 0; column < 2; ++column) {
            bool chosen = choice[column] == i;
            if (!chosen) {
                ui::set_colour(ui::kBlack, ui::kCyan);
            } else {
                ui::set_colour(ui::kBrightWhite, column == active ? ui::kBlack : ui::kCyan);
            }
            ui::write_at(kOptionRow + i, kOptionCol + 16 * column, option);
        }
        ui::set_colour(ui::kBlack, ui::kCyan);
        ui::write_at(kOptionRow + i, kOptionCol + 14, "  ");
    }
}

// The dialog; returns whether the user chose to sort.
bool choose_sort_fields() {
    auto& lines = app.messages.lines;
    lines[0] = "  1st Field       2nd Field   ";
    lines[1] = std::string(14, '\xC4') + "  " + std::string(14, '\xC4');
    for (int i = 0; i < kOptions; ++i) lines[2 + i] = kOptionLines[i];
    app.messages.title = "SORT";
    app.messages.footer = "\x1B\x1A\x18\x19 select   ENTER to sort";
    ui::show_message_box(8, 0, ui::kBlack, ui::kCyan, true, false);
    std::array<int, 2> choice = {app.sort_fields[0], app.sort_fields[1]};
    int active = 0;
    for (;;) {
        choice[active] = std::clamp(choice[active], 0, kOptions - 1);
        draw_options(choice, active);
        ui::wait_for_key();
        const std::string& key = app.last_key;
        if (key == keys::kTab) active = 1 - active;
        else if (key == keys::kLeft) active = 0;
        else if (key == keys::kRight) active = 1;
        else if (key == keys::kUp) --choice[active];
        else if (key == keys::kDown) ++choice[active];
        app.sort_fields[0] = choice[0];
        app.sort_fields[1] = choice[1];
        if (key == keys::kEnter || key == keys::kEsc) {
            ui::close_message_box();
            return key == keys::kEnter;
        }
    }
}

}  // namespace

std::string sort_key(int position, int first, int second) {
    const Record& r = app.table.records[position];
    std::string key;
    if (first != second) append_part(key, r, first);
    append_part(key, r, second);
    return key;
}

std::vector<int> shell_sort_order(const std::vector<std::string>& keys) {
    int last = static_cast<int>(keys.size()) - 1;
    std::vector<int> order(keys.size());
    for (int i = 0; i <= last; ++i) order[i] = i;
    // Exchanges move positions in `order`; the keys stay where they are.
    for (int gap = std::max(last / 2, 1); gap >= 1; gap /= 2) {
        for (int i = gap; i <= last; ++i) {
            for (int j = i - gap; j >= 0; j -= gap) {
                if (keys[order[j]] <= keys[order[j + gap]]) break;
                std::swap(order[j], order[j + gap]);
            }
        }
    }
    return order;
}

void sort_table(int first, int second) {
    auto& t = app.table;
    std::vector<std::string> keys(static_cast<size_t>(t.last + 1));
    for (int p = 0; p <= t.last; ++p) keys[p] = sort_key(p, first, second);
    std::vector<int> order = shell_sort_order(keys);
    std::vector<Record> sorted(order.size());
    int was_current = t.current;
    for (size_t k = 0; k < order.size(); ++k) {
        sorted[k] = t.records[order[k]];
        if (order[k] == was_current) t.current = static_cast<int>(k);
    }
    std::copy(sorted.begin(), sorted.end(), t.records.begin());
}

void sort_records() {
    if (!choose_sort_fields()) return;
    app.messages.lines[0] = " Sorting Records... ";
    ui::show_message_box(0, 0, ui::kBrightWhite, ui::kCyan, true, false);
    sort_table(app.sort_fields[0], app.sort_fields[1]);
    ui::close_message_box();
    app.table.data_changed = 1;
}
