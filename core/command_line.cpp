#include "core/command_line.h"

#include <getopt.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace {

constexpr char kVersion[] = "Telbinder 2.52";

constexpr char kUsage[] =
    "Usage: telbinder [OPTION]...\n"
    "A full-screen address book and telephone dialer. Run it in the folder that\n"
    "holds the phone book (PH.DAT) and its settings (PH.CFG).\n"
    "\n"
    "  --lpt1=TARGET ... --lpt4=TARGET\n"
    "                   where printer port LPT1 to LPT4 sends its jobs: a printer\n"
    "                   device such as /dev/usb/lp0, or a file (appended to), both\n"
    "                   written directly; or |COMMAND, a print spooler run for each\n"
    "                   job with the job on its standard input\n"
    "                   (default: '|lp -s -o raw', the system's print queue)\n"
    "  --com1=DEVICE, --com2=DEVICE\n"
    "                   the serial device of COM1 or COM2, such as /dev/ttyUSB0\n"
    "                   (default: /dev/ttyS0 and /dev/ttyS1)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n";

enum Option { kLpt1 = 1, kLpt4 = kLpt1 + 3, kCom1, kCom2, kHelp, kVersionOption };

const option kOptions[] = {
    {"lpt1", required_argument, nullptr, kLpt1},
    {"lpt2", required_argument, nullptr, kLpt1 + 1},
    {"lpt3", required_argument, nullptr, kLpt1 + 2},
    {"lpt4", required_argument, nullptr, kLpt4},
    {"com1", required_argument, nullptr, kCom1},
    {"com2", required_argument, nullptr, kCom2},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

std::optional<int> apply_command_line(int argc, char** argv) {
    optind = 1;
    for (int opt; (opt = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
        bool takes_value = opt >= kLpt1 && opt <= kCom2;
        if (takes_value && *optarg == '\0') {
            std::fprintf(stderr, "telbinder: option '%s' needs a value\n", argv[optind - 1]);
            std::fputs(kUsage, stderr);
            return 2;
        }
        if (opt >= kLpt1 && opt <= kLpt4) {
            platform::set_printer_target(opt - kLpt1 + 1, optarg);
        } else if (opt == kCom1 || opt == kCom2) {
            platform::set_serial_device(opt == kCom1 ? 1 : 2, optarg);
        } else if (opt == kHelp) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (opt == kVersionOption) {
            std::puts(kVersion);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "telbinder: unexpected argument '%s'\n", argv[optind]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    return std::nullopt;
}
