#include "export/command_line_convert.h"

#include <getopt.h>

#include <iostream>

#include "export/contact_import.h"

const char kConversionUsage[] =
    "  --import FILE...     add the contacts of vCard or CSV files to PH.DAT\n"
    "  --export-vcard FILE  write the phone book as vCards (version 4.0)\n"
    "  --export-csv FILE    write the phone book as CSV\n"
    "FILE - is standard input or output. The exit status is 0 when everything\n"
    "came over as it was, 1 when text was lost or contacts were left out (each\n"
    "is named on standard error), 2 when nothing was done.\n";

int run_conversion(const ConversionRequest& request, std::istream& in, std::ostream& out,
                   std::ostream& err) {
    switch (request.kind) {
        case ConversionKind::kImport:
            return import_contact_files(request.files, in, err);
        case ConversionKind::kExportVcard:
            return export_phone_book(ExportFormat::kVcard, request.files.front(), out, err);
        case ConversionKind::kExportCsv:
            return export_phone_book(ExportFormat::kCsv, request.files.front(), out, err);
        case ConversionKind::kNone:
            break;
    }
    return kConversionExact;
}

std::optional<int> run_conversion_command(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    static const option kOptions[] = {
        {"import", required_argument, nullptr, 'i'},
        {"export-vcard", required_argument, nullptr, 'v'},
        {"export-csv", required_argument, nullptr, 'c'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    ConversionRequest request;
    bool usage_error = false;
    optind = 0;  // a fresh scan, also when called again
    for (int o; (o = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
        ConversionKind kind = o == 'i'   ? ConversionKind::kImport
                              : o == 'v' ? ConversionKind::kExportVcard
                              : o == 'c' ? ConversionKind::kExportCsv
                                         : ConversionKind::kNone;
        if (o == 'h') {
            std::cout << "Usage: telbinder [OPTION]\n"
                         "Without options, the full-screen phone book in the current directory.\n"
                      << kConversionUsage;
            return 0;
        }
        if (kind == ConversionKind::kNone ||
            (request.kind != ConversionKind::kNone && request.kind != kind) ||
            (kind != ConversionKind::kImport && request.kind == kind)) {
            usage_error = true;
            break;
        }
        request.kind = kind;
        request.files.push_back(optarg);
    }
    for (int k = optind; k < argc && !usage_error; ++k) {
        if (request.kind == ConversionKind::kImport) {
            request.files.push_back(argv[k]);
        } else {
            usage_error = true;
        }
    }
    if (usage_error || request.kind == ConversionKind::kNone) {
        std::cerr << "telbinder: one conversion at a time, and one file to export to\n"
                  << "Usage: telbinder [OPTION]\n"
                  << kConversionUsage;
        return kConversionRefused;
    }
    return run_conversion(request, std::cin, std::cout, std::cerr);
}
