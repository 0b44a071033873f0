#include "ui/menu_bar.h"

#include "core/text.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace ui {
namespace {

// One less than kMenus, because laying out menu m also writes the column of menu m + 1: the tenth
// menu, index 9, writes entry 10.
constexpr int kDefinedMenus = 10;

bool is_blank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

void draw_bar(bool active) {
    auto& bar = toolkit.menu_bar;
    for (int m = 0; m <= bar.last_menu; ++m) {
        const std::string& title = bar.titles[m];
        move_cursor(1, bar.title_columns[m]);
        if (!active) {
            set_colour(kBlack, kWhite);
            write_text(" " + title + " ");
            continue;
        }
        bool current = m == bar.current_menu;
        set_colour(current ? kWhite : kBlack, current ? kBlack : kWhite);
        write_text(" ");
        set_colour(kBrightWhite, current ? kBlack : kWhite);
        write_text(title.substr(0, 1));
        set_colour(current ? kWhite : kBlack, current ? kBlack : kWhite);
        write_text(title.substr(std::min<size_t>(1, title.size())) + " ");
    }
}

// Left or Right on the bar; a blank title is stepped over once.
void step_menu(int direction) {
    auto& bar = toolkit.menu_bar;
    for (int steps = 0; steps < 2; ++steps) {
        bar.current_menu += direction;
        if (bar.current_menu < 0) bar.current_menu = bar.last_menu;
        if (bar.current_menu > bar.last_menu) bar.current_menu = 0;
        if (!is_blank(bar.titles[bar.current_menu])) break;
    }
}

// The item's line as the drop-down shows it, from the column after the
// frame: a space, the text without its "&", a space.
void draw_item(int item, bool highlighted) {
    auto& bar = toolkit.menu_bar;
    const std::string& text = bar.items[bar.current_menu][item];
    int row = item + 3, col = bar.dropdown_columns[bar.current_menu] + 1;
    size_t amp = text.find('&');
    if (highlighted) {
        set_colour(kBrightWhite, kBlack);
        std::string line = amp == std::string::npos
                               ? text + " "
                               : " " + text.substr(0, amp) + text.substr(amp + 1) + " ";
        write_at(row, col, line);
        return;
    }
    set_colour(kBlack, kWhite);
    move_cursor(row, col);
    write_with_hot_letter(" " + text + " ", attribute(kBrightWhite, kWhite));
}

// Consumes the whole press: it returns only after the release, so the same press cannot trigger
// the next wait as well.
bool alt_pressed_again() {
    if (!platform::alt_held()) return false;
    wait_for_alt_release();
    return true;
}

// kBar reads keys with the menus closed, kDropDown opens the current menu, and kLeave ends the
// run.
enum class State { kBar, kDropDown, kLeave };

// One pass of the bar state: the key decides what comes next.
State run_bar_state() {
    auto& bar = toolkit.menu_bar;
    wait_for_alt_release();
    wait_for_key_or_alt();
    const std::string& key = toolkit.last_key;
    if (key == keys::kEsc) {
        bar.current_item = -1;
        return State::kLeave;
    }
    if (key == keys::kLeft || key == keys::kRight) {
        step_menu(key == keys::kLeft ? -1 : 1);
        return State::kBar;
    }
    if (key == keys::kUp || key == keys::kDown || key == keys::kEnter) return State::kDropDown;
    State next = State::kBar;
    for (int m = 0; m < kDefinedMenus && !key.empty(); ++m) {
        if (bar.title_letters[m] == key) {
            bar.current_menu = m;
            next = State::kDropDown;
            break;
        }
    }
    if (next == State::kBar && keys::function_key_number(key)) {
        bar.current_item = -1;
        return State::kLeave;
    }
    if (alt_pressed_again()) {
        toolkit.last_key = keys::kEsc;
        bar.current_menu = 0;
        bar.current_item = -1;
        return State::kLeave;
    }
    return next;
}

// The open drop-down until the user leaves it or goes back to the bar.
State run_drop_down() {
    auto& bar = toolkit.menu_bar;
    int m = bar.current_menu;
    int last = bar.last_items[m];
    for (int i = 0; i <= last; ++i) {
        const std::string& text = bar.items[m][i];
        size_t amp = text.find('&');
        bar.item_letters[i] = amp == std::string::npos ? "" : std::string(1, upper(text[amp + 1]));
        toolkit.messages.lines[i] = text;
    }
    show_message_box(2, bar.dropdown_columns[m], kBlack, kWhite, kFramedShadowed);
    bar.current_item = 0;
    for (;;) {
        if (bar.current_item < 0) bar.current_item = last;
        if (bar.current_item > last) bar.current_item = 0;
        draw_item(bar.current_item, true);
        wait_for_key_or_alt();
        draw_item(bar.current_item, false);
        std::string key = toolkit.last_key;
        if (key == keys::kEnter) return State::kLeave;
        if (key == keys::kEsc) {
            bar.current_menu = 0;
            bar.current_item = -1;
            return State::kLeave;
        }
        if (key == keys::kUp) {
            --bar.current_item;
            continue;
        }
        if (key == keys::kDown) {
            ++bar.current_item;
            continue;
        }
        if (key == keys::kLeft || key == keys::kRight) {
            step_menu(key == keys::kLeft ? -1 : 1);
            return State::kDropDown;
        }
        if (keys::function_key_number(key) || keys::is_control_character(key)) {
            bar.current_item = -1;
            return State::kLeave;
        }
        std::string letter = upper(key);
        for (int i = 0; i <= last && !letter.empty(); ++i) {
            if (bar.item_letters[i] == letter) {
                bar.current_item = i;
                return State::kLeave;
            }
        }
        if (alt_pressed_again()) return State::kBar;
    }
}

}  // namespace

void draw_menu_bar() {
    auto& bar = toolkit.menu_bar;
    set_colour(kBlack, kWhite);
    write_at(1, 1, std::string(80, ' '));
    bar.title_columns[0] = 2;
    bar.dropdown_columns[0] = 2;
    bar.last_menu = -1;
    for (int m = 0; m < kDefinedMenus; ++m) {
        bar.titles[m].clear();
        const std::string& definition = toolkit.menu_definitions[m];
        if (definition.empty()) continue;
        ++bar.last_menu;
        size_t comma = definition.find(',');
        bar.titles[m] = definition.substr(0, comma);
        bar.dropdown_columns[m + 1] =
            bar.dropdown_columns[m] + static_cast<int>(bar.titles[m].size()) + 3;
        bar.title_columns[m] = bar.dropdown_columns[m];
        write_at(1, bar.title_columns[m] + 1, bar.titles[m]);
        size_t longest = 1;
        int item = 0;
        for (size_t start = comma + 1; start < definition.size() && item < kMenuItems;) {
            size_t end = definition.find(',', start);
            if (end == std::string::npos) break;
            std::string text = definition.substr(start, end - start);
            longest = std::max(longest, text.size());
            if (size_t ctrl = text.find("Ctrl+");
                ctrl != std::string::npos && ctrl + 5 < text.size()) {
                int entry = static_cast<unsigned char>(text[ctrl + 5]) - 64;
                if (entry >= 0 && entry < kAcceleratorEntries)
                    toolkit.accelerators[entry] = menu_choice_code(m, item);
            }
            bar.items[m][item++] = std::move(text);
            start = end + 1;
        }
        bar.last_items[m] = item - 1;
        for (int i = 0; i < item; ++i)
            bar.items[m][i] = pad(bar.items[m][i] + std::string(20, ' '), longest);
    }
    if (bar.last_menu >= 0) {
        int last = bar.last_menu;
        bar.dropdown_columns[last] += 3 - static_cast<int>(bar.items[last][0].size());
    }
    for (int m = 0; m < kDefinedMenus; ++m)
        bar.title_letters[m] = bar.titles[m].substr(0, 1);
}

void run_menu_bar() {
    State state = State::kBar;
    while (state != State::kLeave) {
        close_message_box();
        draw_bar(true);
        state = state == State::kBar ? run_bar_state() : run_drop_down();
    }
    // Leaving from a drop-down still has its box open; leaving from the bar has none, and the call
    // then changes nothing on screen.
    close_message_box();
    draw_bar(false);
}

}  // namespace ui
