// The conversions the command line asks for (core/command_line.cpp), beside
// the full-screen program:
//   telbinder --import FILE...
//   telbinder --export-vcard FILE
//   telbinder --export-csv FILE
//   telbinder --export-ldif FILE
//   telbinder --sync DIR
//   telbinder --query TEXT, telbinder --list [TEXT]
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "convert/phone_book_lookup.h"

enum class ConversionKind {
    kNone,
    kImport,
    kExportVcard,
    kExportCsv,
    kExportLdif,
    kSync,
    kQuery,
    kList
};

struct ConversionRequest {
    ConversionKind kind = ConversionKind::kNone;
    std::vector<std::string> files;
    bool verbose = false;   // the import and the sync name every contact, not the first 20
    std::string text = {};  // what --query and --list look for
    ListFormat list_format = ListFormat::kAligned;
};

// Runs the requested conversion in the current directory and returns its
// exit status (see cards/contact_import.h).
int run_conversion(const ConversionRequest& request, std::istream& in, std::ostream& out,
                   std::ostream& err);
