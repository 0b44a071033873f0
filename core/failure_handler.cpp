#include "core/failure_handler.h"

#include "core/app_state.h"
#include "core/clock.h"
#include "data/data_file.h"
#include "data/settings.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

struct FailureMessage {
    int code;
    const char* text;
};

constexpr FailureMessage kFailureMessages[] = {
    {platform::kFailureOutOfMemory, "INSUFFICIENT MEMORY"},
    {platform::kFailureOutOfTextMemory, "INSUFFICIENT MEMORY"},
    {platform::kFailureDeviceTimeout, "DEVICE NOT READY"},
    {platform::kFailureDeviceFault, "DEVICE NOT READY"},
    {platform::kFailureOutOfPaper, "DEVICE NOT READY"},
    {platform::kFailureBadFileName, "FILE NAME ERROR"},
    {platform::kFailureFileNotFound, "FILE NAME ERROR"},
    {platform::kFailureBadName, "FILE NAME ERROR"},
    {platform::kFailureInvalidName, "FILE NAME ERROR"},
    {platform::kFailurePathNotFound, "PATH NOT FOUND ERROR"},
    {platform::kFailureIoError, "I/O ERROR"},
    {platform::kFailureAccess, "FILE IS READ ONLY"},
    {platform::kFailureDiskFull, "DISK FULL"},
    {platform::kFailureDeviceUnavailable, "DRIVE DOOR OPEN or NO DISK"},
    {platform::kFailureDiskNotReady, "DRIVE DOOR OPEN or NO DISK"},
    {platform::kFailureDiskMediaError, "DRIVE DOOR OPEN or NO DISK"},
    {platform::kFailureWriteProtected, "DISK IS WRITE PROTECTED"},
};

// Runs one step of the exit sequence, skipping it when it fails.
template <typename Step>
void ignoring_failures(Step step) {
    try {
        step();
    } catch (const platform::Failure&) {
    }
}

}  // namespace

std::string failure_message(int code) {
    for (const auto& m : kFailureMessages) {
        if (m.code == code) return m.text;
    }
    return "SYSTEM ERROR " + std::to_string(code);
}

bool handle_failure(int code) {
    platform::abandon_outputs();
    try {
        if (code != platform::kFailureHangup) {
            ui::close_message_box();
            ui::show_box({failure_message(code) + "...   PRESS ANY KEY to continue."}, ui::kRed,
                         "Type X to exit to DOS");
            ui::wait_for_key();
            ui::close_message_box();
            if (app.last_key != "X") return false;
        }
    } catch (const platform::Failure&) {
        // The session ended while the box was up: leave as asked.
    }
    exit_sequence();
    return true;
}

void exit_sequence() {
    ignoring_failures(stop_clock);
    if (app.table.data_changed == 1) ignoring_failures(save_data);
    ignoring_failures(write_configuration);
    ignoring_failures([] {
        ui::set_colour(ui::kWhite, ui::kBlack);
        ui::clear_screen();
        platform::present();
        platform::close();
    });
}
