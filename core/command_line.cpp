#include "core/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "export/command_line_convert.h"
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
    "  --import FILE... add the contacts of vCard or CSV files to the phone book\n"
    "                   and exit, without the full screen\n"
    "  --export-vcard=FILE, --export-csv=FILE\n"
    "                   write the whole phone book as vCards (version 4.0) or as\n"
    "                   CSV and exit\n"
    "  --sync=DIR       sync the phone book both ways with DIR, a folder of vCard\n"
    "                   files (*.vcf) as vdirsyncer keeps them, and exit; what\n"
    "                   was last synced is kept in PH.SYN\n"
    "                   FILE - is standard input or output. Each contact that lost\n"
    "                   text or was left out is named on standard error; the exit\n"
    "                   status is 0 when everything came over as it was, 1 when\n"
    "                   something was lost, 2 when nothing was done\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n";

enum Option {
    kLpt1 = 1,
    kLpt4 = kLpt1 + 3,
    kCom1,
    kCom2,
    kHelp,
    kVersionOption,
    kImport,
    kExportVcard,
    kExportCsv,
    kSync,
};

const option kOptions[] = {
    {"lpt1", required_argument, nullptr, kLpt1},
    {"lpt2", required_argument, nullptr, kLpt1 + 1},
    {"lpt3", required_argument, nullptr, kLpt1 + 2},
    {"lpt4", required_argument, nullptr, kLpt4},
    {"com1", required_argument, nullptr, kCom1},
    {"com2", required_argument, nullptr, kCom2},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersionOption},
    {"import", required_argument, nullptr, kImport},
    {"export-vcard", required_argument, nullptr, kExportVcard},
    {"export-csv", required_argument, nullptr, kExportCsv},
    {"sync", required_argument, nullptr, kSync},
    {nullptr, 0, nullptr, 0},
};

constexpr ConversionKind kConversions[] = {ConversionKind::kImport, ConversionKind::kExportVcard,
                                           ConversionKind::kExportCsv, ConversionKind::kSync};

int usage_error(const char* problem) {
    std::fprintf(stderr, "telbinder: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

namespace {

std::string read_standard_input() {
    std::string bytes;
    char piece[65536];
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, stdin)) > 0;)
        bytes.append(piece, n);
    return bytes;
}

// The conversions go through strings, so the program never sets up the
// standard iostreams: the full-screen program starts without their cost.
int run_conversion_on_standard_streams(const ConversionRequest& request) {
    bool reads_standard_input =
        request.kind == ConversionKind::kImport &&
        std::find(request.files.begin(), request.files.end(), "-") != request.files.end();
    std::istringstream in(reads_standard_input ? read_standard_input() : std::string());
    std::ostringstream out, err;
    int status = run_conversion(request, in, out, err);
    std::string text = out.str(), report = err.str();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fwrite(report.data(), 1, report.size(), stderr);
    return status;
}

}  // namespace

std::optional<int> apply_command_line(int argc, char** argv) {
    optind = 1;
    ConversionRequest conversion;
    for (int opt; (opt = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
        bool takes_value = opt >= kLpt1 && opt <= kCom2;
        if (takes_value && *optarg == '\0')
            return usage_error(
                ("option '" + std::string(argv[optind - 1]) + "' needs a value").c_str());
        if (opt >= kImport && opt <= kSync) {
            ConversionKind kind = kConversions[opt - kImport];
            if (conversion.kind != ConversionKind::kNone && conversion.kind != kind)
                return usage_error("one conversion at a time");
            if (kind == ConversionKind::kSync && conversion.kind == kind)
                return usage_error("the phone book is synced with one folder at a time");
            if (kind != ConversionKind::kImport && conversion.kind == kind)
                return usage_error("the phone book is exported to one file");
            conversion.kind = kind;
            conversion.files.push_back(optarg);
        } else if (opt >= kLpt1 && opt <= kLpt4) {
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
    if (conversion.kind == ConversionKind::kImport) {
        for (; optind < argc; ++optind)
            conversion.files.push_back(argv[optind]);
    }
    if (optind < argc) {
        std::fprintf(stderr, "telbinder: unexpected argument '%s'\n", argv[optind]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (conversion.kind != ConversionKind::kNone)
        return run_conversion_on_standard_streams(conversion);
    return std::nullopt;
}
