// The one failure type of the program: thrown wherever an operation cannot
// go on and caught by the main loop's error handler, which shows the message
// for the code.
#pragma once

namespace platform {

struct Failure {
    int code;
};

// Failure codes the platform produces. The numbers are the ones the error
// handler knows; anything else shows as "SYSTEM ERROR <code>".
enum FailureCode : int {
    kFailureOutOfMemory = 7,
    kFailureOutOfTextMemory = 14,
    kFailureDeviceTimeout = 24,
    kFailureDeviceFault = 25,
    kFailureOutOfPaper = 27,
    kFailureBadFileName = 52,
    kFailureFileNotFound = 53,
    kFailureIoError = 57,
    kFailureDiskFull = 61,
    kFailureBadName = 64,
    kFailureDeviceUnavailable = 68,
    kFailureWriteProtected = 70,
    kFailureDiskNotReady = 71,
    kFailureDiskMediaError = 72,
    kFailureAccess = 75,
    kFailurePathNotFound = 76,
    kFailureInvalidName = 81,
    // This program's own, beyond the ones above: an output that would write
    // over a folder, over something that is neither a file nor a device, or
    // over one of the files the phone book keeps in its folder.
    kFailureIsFolder = 100,
    kFailureNotAFile = 101,
    kFailureProgramFile = 102,
    // Not an error to report: the terminal went away or the program was told
    // to stop. The handler runs the exit sequence at once.
    kFailureHangup = -1,
};

// Errors without a code of their own show as SYSTEM ERROR with this base
// plus the operating system's error number.
constexpr int kFailureSystemBase = 200;

int failure_code_for_errno(int error_number);

}  // namespace platform
