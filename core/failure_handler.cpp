#include "core/failure_handler.h"

#include "core/app_state.h"
#include "core/clock.h"
#include "core/failure_messages.h"
#include "core/saving_box.h"
#include "data/data_file.h"
#include "data/settings.h"
#include "dial/modem.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

// Runs one step of the exit sequence, skipping it when it fails.
template <typename Step>
void ignoring_failures(Step step) {
    try {
        step();
    } catch (const platform::Failure&) {
    }
}

// Shows the error box and waits for the answer: true for X (leave). Throws
// the hang-up failure when the session ends while the box is up.
bool error_box_says_leave(int code) {
    ui::close_message_box();
    return ui::answer({failure_message(code) + "...   PRESS ANY KEY to continue."}, ui::kRed,
                      "Type X to exit to DOS") == "X";
}

enum class AfterFailedSave { kLeave, kStay, kNobodyToAsk };

AfterFailedSave ask_after_failed_save(int code, bool can_ask) {
    if (!can_ask) return AfterFailedSave::kNobodyToAsk;
    try {
        return error_box_says_leave(code) ? AfterFailedSave::kLeave : AfterFailedSave::kStay;
    } catch (const platform::Failure&) {
        return AfterFailedSave::kNobodyToAsk;
    }
}

}  // namespace

bool handle_failure(int code) {
    platform::abandon_outputs();
    bool can_ask = code != platform::kFailureHangup;
    if (can_ask) {
        try {
            if (!error_box_says_leave(code)) return false;
        } catch (const platform::Failure&) {
            can_ask = false;  // the session ended while the box was up
        }
    }
    return exit_sequence(can_ask);
}

bool exit_sequence(bool can_ask) {
    ignoring_failures(stop_clock);
    platform::abandon_outputs();
    ignoring_failures(reset_modem_at_exit);
    if (app.table.data_changed == 1) {
        try {
            save_data(kSavingDataBox);
        } catch (const platform::Failure& failure) {
            // Changed records are never dropped without the user's word.
            switch (ask_after_failed_save(failure.code, can_ask)) {
                case AfterFailedSave::kLeave:
                    break;
                case AfterFailedSave::kStay:
                    return false;
                case AfterFailedSave::kNobodyToAsk:
                    save_rescue_copy();
                    app.exit_status = kExitDataNotSaved;
                    break;
            }
        }
    }
    ignoring_failures(write_configuration);
    ignoring_failures([] {
        ui::set_colour(ui::kWhite, ui::kBlack);
        ui::clear_screen();
        platform::present();
        platform::close();
    });
    return true;
}
