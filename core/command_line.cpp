#include "core/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "convert/command_line_convert.h"
#include "core/failure_messages.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace {

constexpr char kVersion[] = "Telbinder 2.52";
// The exit status of a mistake on the command line or an output that failed:
// nothing was done, or not done whole.
constexpr int kNothingDone = 2;

constexpr char kUsage[] =
    "Usage: telbinder [OPTION]...\n"
    "A full-screen address book and telephone dialer.\n"
    "\n"
    "Its files live in the current folder: the phone book PH.DAT, the settings\n"
    "PH.CFG, and PREVIEW.DAT, CARDX.DBF and CARDX.LBL when you preview, export\n"
    "or edit label layouts. Start it in a folder of its own, for example:\n"
    "  mkdir -p ~/telbinder && cd ~/telbinder && telbinder\n"
    "\n"
    "Keys: F1 help; Alt with a menu's letter (Alt+F, Alt+P ...), or Esc and the\n"
    "letter, opens the menus; Ctrl+X saves and leaves. The bottom row names the\n"
    "keys of each screen.\n"
    "\n"
    "  --lpt1=TARGET ... --lpt4=TARGET\n"
    "                   where printer port LPT1 to LPT4 (Tools/Setup: Listing and\n"
    "                   Label Printer) sends its jobs: a printer device such as\n"
    "                   /dev/usb/lp0, or a file (appended to), both written\n"
    "                   directly; or |COMMAND, a print spooler run for each job\n"
    "                   with the job on its standard input. The bytes are the\n"
    "                   printer's own (ESC/P, code page 437); pdf:TARGET sends\n"
    "                   a PDF of the pages instead, each character where the\n"
    "                   printer puts it (a file gets the whole PDF, replaced,\n"
    "                   once the job ends); text:TARGET plain UTF-8 text, a\n"
    "                   form feed after each page. Default: 'pdf:|lp -s', a PDF\n"
    "                   to the system's print queue; '|lp -s -o raw' sends an\n"
    "                   ESC/P printer its own bytes. When a printer fails, the\n"
    "                   screen says DEVICE NOT READY and standard error tells\n"
    "                   why once you leave\n"
    "  --com1=DEVICE, --com2=DEVICE\n"
    "                   the serial device of COM1 or COM2, such as /dev/ttyUSB0\n"
    "                   (default: /dev/ttyS0 and /dev/ttyS1); or tel:COMMAND, no\n"
    "                   modem: Dial runs COMMAND with the number as a tel: URI,\n"
    "                   such as tel:xdg-open for the desktop's phone application\n"
    "  --import FILE... add the contacts of vCard, LDIF or CSV files to the phone\n"
    "                   book and exit, without the full screen\n"
    "  --export-vcard=FILE, --export-csv=FILE, --export-ldif=FILE\n"
    "                   write the whole phone book as vCards (version 4.0), as\n"
    "                   CSV or as LDIF (for Thunderbird: its categories as mailing\n"
    "                   lists) and exit\n"
    "  --sync=DIR       sync the phone book both ways with DIR, a folder of vCard\n"
    "                   files (*.vcf) as vdirsyncer keeps them, and exit; what\n"
    "                   was last synced is kept in PH.SYN\n"
    "                   FILE - is standard input or output. Each contact that lost\n"
    "                   text or was left out is named on standard error; the exit\n"
    "                   status is 0 when everything came over as it was, 1 when\n"
    "                   something was lost, 2 when nothing was done\n"
    "  --query=TEXT     print the e-mail addresses in the Notes of the records\n"
    "                   whose Name, Notes or category hold TEXT (case and accents\n"
    "                   ignored) as mail clients read them; in muttrc (mutt\n"
    "                   quotes %s itself):\n"
    "                   set query_command = \"cd ~/telbinder && telbinder --query %s\"\n"
    "                   Exit status 0 when an address was found, 1 when none\n"
    "  --list [TEXT]    print the records holding TEXT (all without), one line\n"
    "                   each: Name, Phone 1, Phone 2, category;\n"
    "                   --format=tsv separates them by tabs, for scripts. Both read\n"
    "                   PH.DAT as last saved, also while the program runs\n"
    "  --verbose        with --import, name every contact that lost text (otherwise\n"
    "                   the first 20, then how many more lost each kind of text);\n"
    "                   with --sync, every contact of each change (otherwise 20)\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n";

enum Option {
    kLpt1 = 1,
    kLpt4 = kLpt1 + 3,
    kCom1,
    kCom2,
    kHelp,
    kVersionOption,
    kVerbose,
    kFormat,
    // A conversion's option is this plus its kind.
    kConversionOption,
};

constexpr int conversion_option(ConversionKind kind) {
    return kConversionOption + static_cast<int>(kind);
}
constexpr int kFirstConversion = conversion_option(ConversionKind::kImport);
constexpr int kLastConversion = conversion_option(ConversionKind::kList);

const option kOptions[] = {
    {"lpt1", required_argument, nullptr, kLpt1},
    {"lpt2", required_argument, nullptr, kLpt1 + 1},
    {"lpt3", required_argument, nullptr, kLpt1 + 2},
    {"lpt4", required_argument, nullptr, kLpt4},
    {"com1", required_argument, nullptr, kCom1},
    {"com2", required_argument, nullptr, kCom2},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersionOption},
    {"import", required_argument, nullptr, conversion_option(ConversionKind::kImport)},
    {"export-vcard", required_argument, nullptr, conversion_option(ConversionKind::kExportVcard)},
    {"export-csv", required_argument, nullptr, conversion_option(ConversionKind::kExportCsv)},
    {"export-ldif", required_argument, nullptr, conversion_option(ConversionKind::kExportLdif)},
    {"sync", required_argument, nullptr, conversion_option(ConversionKind::kSync)},
    {"query", required_argument, nullptr, conversion_option(ConversionKind::kQuery)},
    {"list", optional_argument, nullptr, conversion_option(ConversionKind::kList)},
    {"verbose", no_argument, nullptr, kVerbose},
    {"format", required_argument, nullptr, kFormat},
    {nullptr, 0, nullptr, 0},
};

int usage_error(const char* problem) {
    std::fprintf(stderr, "telbinder: %s\n", problem);
    std::fputs(kUsage, stderr);
    return kNothingDone;
}

}  // namespace

namespace {

// Standard input as a stream read a chunk at a time, so that an import of
// a large file through a pipe holds one chunk of it, not all of it.
struct StandardInput : std::streambuf {
    char piece[65536];
    // The stream calls this when the current piece is used up. A short read is passed on at its
    // own length, and a read of 0 bytes ends the stream.
    int_type underflow() override {
        size_t n = std::fread(piece, 1, sizeof piece, stdin);
        if (n == 0) return traits_type::eof();
        setg(piece, piece, piece + n);
        // The conversion keeps a byte 0xFF apart from the end of input: it becomes 255, not the
        // value of eof.
        return traits_type::to_int_type(piece[0]);
    }
};

// Standard output as a stream that hands each chunk the conversion writes
// straight to the file, so that an export to "-" never holds its text whole.
// A failed write throws its Failure out of the stream (badbit is among its
// exceptions), so the conversion reports what went wrong, once.
struct StandardOutput : std::streambuf {
    std::streamsize xsputn(const char* bytes, std::streamsize n) override {
        platform::write_standard_output(std::string_view(bytes, static_cast<size_t>(n)));
        return n;
    }
    // No put area is set up, so a single character put into the stream lands here. A call with eof
    // carries no character and must be answered with something other than eof, which would mean
    // failure.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        char byte = traits_type::to_char_type(c);
        platform::write_standard_output(std::string_view(&byte, 1));
        return c;
    }
};

// The conversions go through these streams, so the program never sets up
// the standard iostreams: the full-screen program starts without their cost.
// The report goes out after the conversion, as one text.
int run_conversion_on_standard_streams(const ConversionRequest& request) {
    // Each buffer is declared before the stream that points to it, and so outlives it.
    StandardInput input;
    std::istream in(&input);
    StandardOutput output;
    std::ostream out(&output);
    // Without this mask the stream would catch the Failure itself and merely set badbit, and the
    // reason would be lost.
    out.exceptions(std::ios::badbit);
    std::ostringstream err;
    int status = run_conversion(request, in, out, err);
    std::string report = err.str();
    std::fwrite(report.data(), 1, report.size(), stderr);
    return status;
}

}  // namespace

int finish_standard_output(int status) {
    // ferror tells of a write that failed earlier, fflush of text still held in the buffer, which
    // may meet a full disk only now.
    bool written = !std::ferror(stdout) && std::fflush(stdout) == 0;
    // Kept at once, since fclose may change errno. An error from the close takes its place only
    // when all went well before, so an earlier failure is not overwritten.
    int error = errno;
    if (std::fclose(stdout) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) return status;
    std::fprintf(stderr, "telbinder: cannot write standard output: %s\n",
                 failure_message(platform::failure_code_for_errno(error)).c_str());
    return kNothingDone;
}

std::optional<int> apply_command_line(int argc, char** argv) {
    optind = 1;
    ConversionRequest conversion;
    for (int opt; (opt = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
        bool takes_value = opt >= kLpt1 && opt <= kCom2;
        if (takes_value && *optarg == '\0')
            return usage_error(
                ("option '" + std::string(argv[optind - 1]) + "' needs a value").c_str());
        if (opt >= kFirstConversion && opt <= kLastConversion) {
            auto kind = static_cast<ConversionKind>(opt - kConversionOption);
            if (conversion.kind != ConversionKind::kNone && conversion.kind != kind)
                return usage_error("one conversion at a time");
            if (kind == ConversionKind::kQuery || kind == ConversionKind::kList) {
                if (conversion.kind == kind) return usage_error("one look-up at a time");
                conversion.kind = kind;
                if (optarg) conversion.text = optarg;
                continue;
            }
            if (kind == ConversionKind::kSync && conversion.kind == kind)
                return usage_error("the phone book is synced with one folder at a time");
            if (kind != ConversionKind::kImport && conversion.kind == kind)
                return usage_error("the phone book is exported to one file");
            conversion.kind = kind;
            conversion.files.push_back(optarg);
        } else if (opt >= kLpt1 && opt <= kLpt4) {
            // "|" with no command would send every job into nothing.
            std::string_view target = optarg;
            for (std::string_view kind : {"text:", "pdf:"}) {
                if (target.starts_with(kind)) target.remove_prefix(kind.size());
            }
            if (target.starts_with('|') && target.find_first_not_of(" \t", 1) == target.npos)
                return usage_error(
                    ("--lpt" + std::to_string(opt - kLpt1 + 1) + " names no command after '|'")
                        .c_str());
            platform::set_printer_target(opt - kLpt1 + 1, optarg);
        } else if (opt == kCom1 || opt == kCom2) {
            std::string_view device = optarg;
            if (device.starts_with("tel:") && device.find_first_not_of(" \t", 4) == device.npos)
                return usage_error(("--com" + std::to_string(opt == kCom1 ? 1 : 2) +
                                    " names no command after 'tel:'")
                                       .c_str());
            platform::set_serial_device(opt == kCom1 ? 1 : 2, optarg);
        } else if (opt == kHelp) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (opt == kVerbose) {
            conversion.verbose = true;
        } else if (opt == kFormat) {
            if (std::string_view(optarg) != "tsv" && std::string_view(optarg) != "text")
                return usage_error("--format is 'text' or 'tsv'");
            conversion.list_format = std::string_view(optarg) == "tsv" ? ListFormat::kTabSeparated
                                                                       : ListFormat::kAligned;
        } else if (opt == kVersionOption) {
            std::puts(kVersion);
            return 0;
        } else {
            std::fputs(kUsage, stderr);
            return kNothingDone;
        }
    }
    if (conversion.kind == ConversionKind::kImport) {
        for (; optind < argc; ++optind)
            conversion.files.push_back(argv[optind]);
    }
    // "--list Doe": the text may follow as an argument of its own.
    if (conversion.kind == ConversionKind::kList && conversion.text.empty() && optind + 1 == argc)
        conversion.text = argv[optind++];
    if (conversion.list_format == ListFormat::kTabSeparated &&
        conversion.kind != ConversionKind::kList)
        return usage_error("--format goes with --list");
    if (optind < argc) {
        std::fprintf(stderr, "telbinder: unexpected argument '%s'\n", argv[optind]);
        std::fputs(kUsage, stderr);
        return kNothingDone;
    }
    if (conversion.kind != ConversionKind::kNone)
        return run_conversion_on_standard_streams(conversion);
    return std::nullopt;
}
