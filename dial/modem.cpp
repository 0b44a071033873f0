#include "dial/modem.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "core/text.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

// The silence the modem needs before and after "+++" to take it as the
// escape to command mode (1 second unless told otherwise).
constexpr double kGuardSeconds = 1.1;

// Past this size the response text is cut down to the answers found in it
// and its end.
constexpr size_t kMostResponseKept = 4096;

// The characters of an answer that may have arrived before the rest of it.
constexpr size_t answer_start_kept() {
    size_t longest = 0;
    for (const auto& answer : kModemAnswers)
        longest = std::max(longest, std::string_view(answer.text).size());
    return longest - 1;
}

void receive(std::string_view characters) {
    std::string& text = app.modem_response;
    text += characters;
    if (text.size() <= kMostResponseKept) return;
    // A line feed after each answer kept: no answer holds one, so none can
    // be made up of the parts kept.
    std::string kept;
    for (const auto& answer : kModemAnswers) {
        if (text.find(answer.text) != std::string::npos) kept += std::string(answer.text) + "\n";
    }
    kept += text.substr(text.size() - answer_start_kept());
    text = std::move(kept);
}

}  // namespace

void open_modem_port() {
    platform::arm_serial_receiver(receive);
    platform::close_serial();
    platform::open_serial(app.settings.com_port, numeric_value(app.settings.baud));
}

void close_modem_port() {
    platform::close_serial();
    platform::disarm_serial_receiver();
}

void send_modem_command(std::string_view command) {
    platform::write_serial(std::string(command) + "\r");
}

// "+++" alone: a carriage return inside the silence after it would cancel
// the escape.
void escape_and_reset_modem() {
    ui::delay(kGuardSeconds);
    platform::write_serial("+++");
    ui::delay(kGuardSeconds);
    send_modem_command("ATZ");
}

void initialize_modem() {
    // A port that dials through a command has no modem to set up.
    if (app.settings.com_port == 0 || platform::dials_by_command(app.settings.com_port)) return;
    app.modem_ready = 0;
    ui::show_box({"   Initializing MODEM...   "}, ui::kCyan);
    try {
        open_modem_port();
        escape_and_reset_modem();
        send_modem_command("ATM1");
    } catch (const platform::Failure& failure) {
        if (failure.code == platform::kFailureHangup) throw;
        close_modem_port();
        ui::close_message_box();
        ui::warn({kModemNotResponding});
        return;
    }
    app.modem_ready = 1;
    ui::close_message_box();
}

void reset_modem_at_exit() {
    if (app.settings.com_port == 0 || platform::dials_by_command(app.settings.com_port)) return;
    try {
        open_modem_port();
        send_modem_command("ATZ");
    } catch (const platform::Failure&) {
        close_modem_port();
        throw;
    }
    close_modem_port();
}
