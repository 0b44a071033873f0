// The conversions on the command line, beside the full-screen program:
//   telbinder --import FILE...
//   telbinder --export-vcard FILE
//   telbinder --export-csv FILE
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

enum class ConversionKind { kNone, kImport, kExportVcard, kExportCsv };

struct ConversionRequest {
    ConversionKind kind = ConversionKind::kNone;
    std::vector<std::string> files;
};

// The lines the usage text gives the conversions.
extern const char kConversionUsage[];

// Runs the requested conversion in the current directory and returns its
// exit status (see export/contact_import.h).
int run_conversion(const ConversionRequest& request, std::istream& in, std::ostream& out,
                   std::ostream& err);

// The conversion the arguments ask for, run; nothing when they ask for none,
// and the full-screen program is to start.
std::optional<int> run_conversion_command(int argc, char** argv);
