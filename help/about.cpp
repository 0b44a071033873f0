/*
 * Fills the shared message lines with the padded title, a rule of the same width, two notices and
 * the credit, then opens the box over them. The notices are stored shifted and pass through
 * unscramble on each call. The footer is set only for the key prompt; otherwise it is left as it
 * stands.
 */
#include "help/about.h"

#include "core/app_state.h"
#include "core/text.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr int kAboutWidth = 53;

// The notice lines, each character stored with its position (from 1) added
// to its code.
constexpr char kNotice1[] =
    "\x42\x70\x23\x65\x69\x6A\x79\x6D\x7C\x7D\x2B\x6E\x7C\x7D\x7A\x30\x72\x80\x77\x34\x89\x7B\x83"
    "\x7D"
    "\x89\x82\x8A\x8A\x82\x3E\x83\x89\x82\x8E\x88\x96\x45\x8C\x96\x9A\x49\x99\x99\x91\x4D\xA3\xA2"
    "\x95"
    "\xA3\x60";
constexpr char kNotice2[] =
    "\x47\x74\x68\x69\x25\x7A\x76\x28\x7E\x7D\x70\x2C\x6E\x7C\x73\x30\x85\x81\x33\x87\x7D\x77\x89"
    "\x7D"
    "\x45\x3A\x92\x85\x91\x86\x3F\x94\x89\x8B\x96\x44\x93\x95\x9B\x91\x8C\x8F\x4B\x97\x92\x9E\xA3"
    "\x5E";
constexpr char kCredit[] = "Written by the Telbinder team.";

}  // namespace

std::string unscramble(std::string_view stored) {
    std::string shown(stored);
    for (size_t i = 0; i < shown.size(); ++i) {
        // Since i counts from 0, i + 1 is subtracted: 1 from the first character, 2 from the
        // second. The notices must be stored with the same count.
        shown[i] = static_cast<char>(static_cast<unsigned char>(shown[i]) - (i + 1));
    }
    return shown;
}

void show_about_box(bool key_prompt) {
    auto& lines = app.messages.lines;
    lines[0] = pad(app.title_text, kAboutWidth);
    lines[1] = std::string(kAboutWidth, ui::kHorizontal);
    lines[2] = unscramble(kNotice1);
    lines[3] = unscramble(kNotice2);
    lines[4] = kCredit;
    if (key_prompt) app.messages.footer = "PRESS ANY KEY";
    ui::show_message_box(9, 0, ui::kBrightWhite, ui::kCyan, ui::kShadowed);
}
