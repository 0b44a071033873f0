// The toolkit's shared state: the last key read, the screen's colour and
// cursor, the message lines, the one message box, the menu bar's tables.
// The application state is built on it (core/app_state.h): `app.last_key`
// and `ui::toolkit.last_key` are one text. The toolkit reaches its part
// through `ui::toolkit` alone and so sees nothing of the records or a print
// job.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

struct ScreenState {
    uint8_t colour = 0x07;  // background * 16 + foreground
    int row = 1, col = 1;
};

constexpr int kMessageLines = 31;
constexpr int kMessageLinesShown = 25;

// Filled by a caller before a box is shown; every box empties them.
struct Messages {
    std::array<std::string, kMessageLines> lines;
    std::string title, footer;
};

// The one message box: what it covers, saved when it opens.
struct MessageBoxState {
    bool open = false;
    std::vector<uint8_t> background;  // a screen rectangle buffer
    int top = 0, left = 0;
    int title_flag = 0;
};

constexpr int kMenus = 11;
constexpr int kMenuItems = 30;

struct MenuBarState {
    std::array<std::string, kMenus> titles;
    std::array<std::string, kMenus> title_letters;
    std::array<int, kMenus> title_columns{};
    std::array<int, kMenus> dropdown_columns{};
    std::array<int, kMenus> last_items{};
    std::array<std::array<std::string, kMenuItems>, 17> items;
    std::array<std::string, 21> item_letters;
    int last_menu = -1;
    int current_menu = 0;
    int current_item = -1;
};

// The field editor's shared buffer and modes.
struct FieldEditorState {
    std::string buffer;
    int insert_mode = 0;
    int modified = 0;
};

// Ctrl+@ to Ctrl+[: the control keys a menu item can name.
constexpr int kAcceleratorEntries = 28;

struct ToolkitState {
    std::string last_key;
    ScreenState screen;
    Messages messages;
    MessageBoxState message_box;
    MenuBarState menu_bar;
    FieldEditorState field_editor;
    // The command code of each control key, from the menu items that name
    // it when the menu bar is drawn.
    std::array<int, kAcceleratorEntries> accelerators{};
    std::array<std::string, kMenus> menu_definitions;
};

// The toolkit's part of `app`.
extern ToolkitState& toolkit;

}  // namespace ui
