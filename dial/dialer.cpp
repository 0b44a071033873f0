#include "dial/dialer.h"

#include <string>

#include "core/app_state.h"
#include "dial/modem.h"
#include "dial/phone_number.h"
#include "platform/failure.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr double kDialSeconds = 10;
constexpr int kLiftPhoneBoxRow = 9;
constexpr int kPhone1Row = 8;
constexpr int kPointerColumn = 4;
constexpr char kPointer[] = "\x10";

void show_lift_phone_box() {
    ui::show_hint_line("", ui::HintStyle::kAllBright);
    const char* lines[] = {"           Lift PHONE FIRST           ", " ",
                           "                 and                  ", " ",
                           "             Press  ENTER             "};
    int i = 0;
    for (const char* line : lines)
        app.messages.lines[i++] = line;
    app.messages.footer = "TAB other number   ESC cancel";
    ui::show_message_box(kLiftPhoneBoxRow, 0, ui::kBrightWhite, ui::kCyan, ui::kShadowed);
}

// The pointer at Phone 1 or Phone 2 of the DETAILS pane until a key other
// than Tab, which moves it, is pressed.
void choose_number() {
    for (;;) {
        ui::set_colour(ui::kBrightWhite, ui::kWhite);
        ui::write_at(kPhone1Row, kPointerColumn, " ");
        ui::write_at(kPhone1Row + 1, kPointerColumn, " ");
        ui::write_at(kPhone1Row + app.dial_number_choice, kPointerColumn, kPointer);
        ui::wait_for_key();
        if (app.last_key != keys::kTab) return;
        app.dial_number_choice = 1 - app.dial_number_choice;
    }
}

// Waits for the modem to finish dialing, for Esc or for the deadline.
void wait_until_dialed() {
    double deadline = platform::monotonic_seconds() + kDialSeconds;
    for (;;) {
        if (platform::read_key() == keys::kEsc) return;
        for (const auto& answer : kModemAnswers) {
            if (app.modem_response.find(answer.text) == std::string::npos) continue;
            if (answer.warning) ui::show_box({answer.warning}, ui::kRed);
            return;
        }
        double left = deadline - platform::monotonic_seconds();
        if (left <= 0) {
            app.modem_ready = 0;
            ui::close_message_box();
            ui::show_box({kModemNotResponding}, ui::kRed);
            ui::delay(ui::kWarningSeconds);
            return;
        }
        platform::wait_for_input(left);
    }
}

void hang_up() {
    escape_and_reset_modem();
    close_modem_port();
    ui::close_message_box();
}

void show_dialing_box(const PhoneNumber& number) {
    std::string text = number.local ? "  Dialing local: " : "  Dialing Long Distance: ";
    ui::show_box({text + number.phone_text + "  "}, ui::kCyan, "ESC cancel");
}

// Waits for the phone application's command to take the number, for Esc or
// for the deadline. A command that fails or does not end in time is a
// failed dial.
void wait_until_handed_over() {
    double deadline = platform::monotonic_seconds() + kDialSeconds;
    for (;;) {
        if (platform::read_key() == keys::kEsc) {
            platform::stop_dial_command(false);
            return;
        }
        switch (platform::dial_command_state()) {
            case platform::DialCommandState::kDialed:
                return;
            case platform::DialCommandState::kFailed:
                throw platform::Failure{platform::kFailureDeviceUnavailable};
            case platform::DialCommandState::kRunning:
                break;
        }
        double left = deadline - platform::monotonic_seconds();
        if (left <= 0) {
            platform::stop_dial_command(true);
            throw platform::Failure{platform::kFailureDeviceTimeout};
        }
        platform::wait_for_input(left);
    }
}

// The number goes to the port's command as a tel: URI, not to a modem.
void hand_over(const PhoneNumber& number) {
    show_dialing_box(number);
    try {
        platform::start_dial_command(app.settings.com_port, number.uri);
        wait_until_handed_over();
    } catch (...) {
        // The session may be ending: nothing of the dial outlives it.
        platform::stop_dial_command(false);
        throw;
    }
    ui::close_message_box();
}

void dial_number(const PhoneNumber& number) {
    show_dialing_box(number);
    open_modem_port();
    app.modem_response.clear();
    send_modem_command((app.settings.pulse ? "ATPD" : "ATTD") + number.digits + ";");
    wait_until_dialed();
    hang_up();
}

bool by_command() {
    return platform::dials_by_command(app.settings.com_port);
}

// The phone field the user chose, or null when the user cancelled or the
// modem is not there. Keys other than Enter and Esc start over.
Field* chosen_phone() {
    for (;;) {
        if (app.settings.com_port == 0) {
            ui::tell({"COM PORT NOT specified in SETUP"}, ui::kRed, "PRESS ANY KEY");
            return nullptr;
        }
        if (!by_command()) {
            if (app.modem_ready == 0) initialize_modem();
            if (app.modem_ready == 0) return nullptr;
        }
        show_lift_phone_box();
        choose_number();
        ui::close_message_box();
        if (app.last_key == keys::kEsc) return nullptr;
        if (app.last_key == keys::kEnter)
            return &app.table.records[app.table.current].fields[kPhone1 + app.dial_number_choice];
    }
}

void run_dial() {
    Field* field = chosen_phone();
    if (!field) return;
    std::string_view local_area_code = app.settings.texts[kLocalAreaCode];
    PhoneNumber number = by_command() ? tel_number(field_text(*field), local_area_code)
                                      : normalise_phone_number(field_text(*field), local_area_code);
    if (!number.valid) {
        ui::tell({"INVALID PHONE NUMBER!"}, ui::kRed, "PRESS ANY KEY");
        return;
    }
    // A number too long for the field with its prefix stays as typed rather
    // than lose its end; it is dialed with the prefix all the same.
    if (number.completed && number.phone_text.size() <= kFieldWidth) {
        set_field(*field, number.phone_text);
        app.table.data_changed = 1;
    }
    if (by_command())
        hand_over(number);
    else
        dial_number(number);
}

// The modem failed while dialing or hanging up: reported, reset if it can
// still be reached, and the port given up.
void report_dialing_failure() {
    ui::tell({kModemNotResponding}, ui::kRed, "PRESS ANY KEY");
    try {
        if (platform::serial_is_open()) send_modem_command("ATZ");
    } catch (const platform::Failure& failure) {
        if (failure.code == platform::kFailureHangup) throw;
    }
    close_modem_port();
    ui::close_message_box();
}

}  // namespace

void dial() {
    try {
        run_dial();
    } catch (const platform::Failure& failure) {
        if (failure.code == platform::kFailureHangup) throw;
        report_dialing_failure();
    }
}
