#include "core/failure_messages.h"

#include "platform/failure.h"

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
    {platform::kFailureIsFolder, "FILE IS A FOLDER"},
    {platform::kFailureNotAFile, "NOT A FILE"},
    {platform::kFailureProgramFile, "FILE BELONGS TO THE PHONE BOOK"},
};

// Where reading is told in other words than the error box's.
constexpr FailureMessage kReadFailureMessages[] = {
    {platform::kFailureFileNotFound, "FILE NOT FOUND"},
    {platform::kFailureAccess, "ACCESS DENIED"},
};

}  // namespace

std::string failure_message(int code) {
    // The first match wins, so a second entry for the same code would have no effect.
    for (const auto& m : kFailureMessages) {
        if (m.code == code) return m.text;
    }
    // A code without an entry still gets a text, with its number as the only clue.
    return "SYSTEM ERROR " + std::to_string(code);
}

std::string read_failure_message(int code) {
    for (const auto& m : kReadFailureMessages) {
        if (m.code == code) return m.text;
    }
    return failure_message(code);
}
