/*
 * Reorders the record table by text keys built from one or two parts of each record. The dialog
 * puts the two choices into the shared app.sort_fields, and sort_table then builds a key for each
 * record, has the order worked out from the keys alone, and moves the records afterwards. Keys are
 * compared byte by byte, so the helpers shape each part to make plain text order give the wanted
 * order. The table's work columns hold the keys and the mark of the current record during the
 * sort.
 */
#include "data/sort.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/text.h"
#include "platform/keys.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

// The line index is the SortField value, so the order here must match that enum. Each line holds
// the option twice, once for each column; draw_options uses its first 14 characters.
constexpr const char* kOptionLines[] = {
    "  Last name       Last name   ", "  First name      First name  ",
    "  Address         Address     ", "  City            City        ",
    "  State           State       ", "  Zip code        Zip code    ",
    "  Area code       Area code   ", "  Category        Category    ",
};
constexpr int kOptions = 8;
constexpr int kOptionRow = 11;
constexpr int kOptionCol = 26;
// Sorts after every other key: a phone number that is no phone number.
constexpr char kNoNumber = '\xFF';

// Appends a space and the text in upper case without surrounding spaces.
void append_word(std::string& key, std::string_view text) {
    // The space is added even for a blank text, so the parts stay separated and a blank part sorts
    // before letters and digits.
    key += ' ';
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return;
    size_t end = text.find_last_not_of(' ');
    for (size_t i = begin; i <= end; ++i)
        key += upper(text[i]);
}

std::string digits_of(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits;
}

// The text before the first comma, or the whole text when the comma is
// missing or first.
std::string_view before_comma(std::string_view text) {
    size_t comma = text.find(',');
    return comma == std::string_view::npos || comma == 0 ? text : text.substr(0, comma);
}

std::string_view first_name(std::string_view name) {
    // Without a comma, find gives npos and adding 1 wraps to 0. "Smith, John" gives 6, so " John"
    // is returned and append_word drops the blank. A comma in first place, or past the 30th,
    // leaves the whole name.
    size_t p = name.find(',') + 1;  // 1-based position of the comma; 0 without one
    return p > 1 && p < 31 ? name.substr(p) : name;
}

// After the first comma, up to the first digit 1 to 9.
std::string_view state(std::string_view city) {
    size_t comma = city.find(',');
    if (comma == std::string_view::npos) return city;
    std::string_view rest = city.substr(comma + 1);
    // "Dallas, TX 75201" gives " TX "; with no such digit the rest is taken to its end.
    return rest.substr(0, rest.find_first_of("123456789"));
}

std::string area_code_part(std::string_view phone) {
    std::string digits = digits_of(phone);
    std::string local = app.settings.local_area_code;
    if (numeric_value(local) == 0) local = "000";
    // Numbers of 7 and 10 digits are brought to the same 11-digit form so that they compare
    // evenly: with local code 214, "555-1234" becomes "12145551234", just as "214-555-1234" does.
    switch (digits.size()) {
        case 7:
            return "1" + local + digits;
        case 10:
            return "1" + digits;
        case 8:
        case 9:
        case 11:
            return digits;
        default:
            return std::string(1, kNoNumber);
    }
}

void append_part(std::string& key, const Record& r, int choice) {
    std::string_view name = field_text(r.fields[kName]);
    std::string_view city = field_text(r.fields[kCityStateZip]);
    switch (choice) {
        case kSortFirstName:
            return append_word(key, first_name(name));
        case kSortAddress:
            return append_word(key, field_text(r.fields[kAddress]));
        case kSortCity:
            return append_word(key, before_comma(city));
        case kSortState:
            return append_word(key, state(city));
        case kSortZip: {
            std::string zip = digits_of(city);
            // Six blanks match the width of a space and a five-digit code, and put records without
            // digits first.
            key += zip.empty() ? std::string(6, ' ') : ' ' + zip;
            return;
        }
        case kSortAreaCode:
            key += ' ' + area_code_part(field_text(r.fields[kPhone1]));
            return;
        case kSortCategory: {
            // A category outside the table counts as blank, which keeps the index within names.
            bool valid = r.category >= 0 && r.category < kCategoryCount;
            return append_word(key, valid ? std::string_view(app.categories.names[r.category])
                                          : std::string_view{});
        }
        default:
            return append_word(key, before_comma(name));  // last name, and any choice out of range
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
            // The columns start at 26 and 42, over the text of the message box, so these positions
            // depend on the box row passed in choose_sort_fields.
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
    for (int i = 0; i < kOptions; ++i)
        lines[2 + i] = kOptionLines[i];
    app.messages.title = "SORT";
    app.messages.footer = "\x1B\x1A\x18\x19 select   ENTER to sort";
    ui::show_message_box(8, 0, ui::kBlack, ui::kCyan, ui::kShadowed);
    std::array<int, 2> choice = {app.sort_fields[0], app.sort_fields[1]};
    int active = 0;
    for (;;) {
        // Up at 0 gives -1 and Down at 7 gives 8; both are pulled back here, so the list does not
        // wrap. Only the active column is clamped; append_part treats any other value as last
        // name.
        choice[active] = std::clamp(choice[active], 0, kOptions - 1);
        draw_options(choice, active);
        ui::wait_for_key();
        const std::string& key = app.last_key;
        if (key == keys::kTab)
            active = 1 - active;
        else if (key == keys::kLeft)
            active = 0;
        else if (key == keys::kRight)
            active = 1;
        else if (key == keys::kUp)
            --choice[active];
        else if (key == keys::kDown)
            ++choice[active];
        // Stored after every key, so Esc skips the sort but keeps the choice.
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
    key.reserve(2 * kFieldWidth + 2);
    // Equal choices add the part once, since a repeat could not change the order. Last name then
    // city gives " SMITH DALLAS".
    if (first != second) append_part(key, r, first);
    append_part(key, r, second);
    return key;
}

// The order of the keys of positions 0 to count - 1, by the shell sort.
std::vector<int> shell_sort_order(const TableColumn<std::string>& keys, size_t count) {
    // Exchanges move small entries; the keys stay where they are. The first
    // eight bytes of a key, big-endian, decide most comparisons without
    // touching the key itself; equal prefixes fall back to the whole keys.
    struct Entry {
        uint64_t prefix;
        int position;
    };
    std::vector<Entry> entries(count);
    for (size_t p = 0; p < count; ++p) {
        uint64_t prefix = 0;
        for (size_t k = 0; k < 8; ++k) {
            // Short keys are filled with zero bytes. The cast matters where char is signed:
            // kNoNumber would otherwise widen to a negative number and set all the higher bits.
            prefix =
                prefix << 8 | (k < keys[p].size() ? static_cast<unsigned char>(keys[p][k]) : 0);
        }
        entries[p] = {prefix, static_cast<int>(p)};
    }
    auto greater = [&](const Entry& a, const Entry& b) {
        return a.prefix != b.prefix ? a.prefix > b.prefix : keys[a.position] > keys[b.position];
    };
    int last = static_cast<int>(count) - 1;
    // With ten entries the gaps are 4, 2 and 1. The lower bound of 1 is needed for two entries,
    // where last / 2 is 0 and no pass would run; with none or one, the inner loop does nothing.
    for (int gap = std::max(last / 2, 1); gap >= 1; gap /= 2) {
        for (int i = gap; i <= last; ++i) {
            // An entry sinks back in steps of the gap until the one before it is not greater.
            // Equal keys are not exchanged with each other, but longer gaps can still change their
            // relative order.
            for (int j = i - gap; j >= 0 && greater(entries[j], entries[j + gap]); j -= gap) {
                std::swap(entries[j], entries[j + gap]);
            }
        }
    }
    std::vector<int> order(count);
    for (size_t k = 0; k < count; ++k)
        order[k] = entries[k].position;
    return order;
}

void sort_table(int first, int second) {
    auto& t = app.table;
    size_t count = static_cast<size_t>(t.last + 1);
    // The keys go into the work text; the work integer marks the current
    // record and travels with it.
    for (size_t p = 0; p < count; ++p) {
        // The keys must stay at their original positions until the order is known, because the
        // entries refer to them by position.
        t.work_text[p] = sort_key(static_cast<int>(p), first, second);
        t.work_integer[p] = static_cast<int>(p) == t.current;
    }
    std::vector<int> order = shell_sort_order(t.work_text, count);
    // Each record moves once, following the cycles of the permutation.
    std::vector<bool> placed(count);
    for (size_t start = 0; start < count; ++start) {
        if (placed[start]) continue;
        // The first move of a cycle overwrites this record, so a copy waits for the last free
        // place. With order 2, 0, 1, position 0 takes record 2, position 2 takes record 1, and
        // position 1 gets the held record 0.
        Record held = t.records[start];
        int16_t held_mark = t.work_integer[start];
        size_t k = start;
        for (;;) {
            placed[k] = true;
            size_t from = static_cast<size_t>(order[k]);
            // A record already in place ends its cycle at once and is written back onto itself.
            if (from == start) break;
            t.records[k] = t.records[from];
            t.work_integer[k] = t.work_integer[from];
            k = from;
        }
        t.records[k] = held;
        t.work_integer[k] = held_mark;
    }
    for (size_t p = 0; p < count; ++p) {
        // If no record was marked, current keeps its value.
        if (t.work_integer[p] == 1) t.current = static_cast<int>(p);
        std::string().swap(t.work_text[p]);  // scratch: its memory goes back
    }
}

void sort_records() {
    if (!choose_sort_fields()) return;
    ui::show_box({" Sorting Records... "}, ui::kCyan);
    sort_table(app.sort_fields[0], app.sort_fields[1]);
    ui::close_message_box();
    // Set after every completed sort, even if the order came out the same.
    app.table.data_changed = 1;
}
