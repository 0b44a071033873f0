// The conversions the command line asks for (core/command_line.cpp), beside
// the full-screen program:
//   telbinder --import FILE...
//   telbinder --export-vcard FILE
//   telbinder --export-csv FILE
//   telbinder --sync DIR
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

enum class ConversionKind { kNone, kImport, kExportVcard, kExportCsv, kSync };

struct ConversionRequest {
    ConversionKind kind = ConversionKind::kNone;
    std::vector<std::string> files;
    bool verbose = false;  // the import names every contact that lost text
};

// Runs the requested conversion in the current directory and returns its
// exit status (see export/contact_import.h).
int run_conversion(const ConversionRequest& request, std::istream& in, std::ostream& out,
                   std::ostream& err);
