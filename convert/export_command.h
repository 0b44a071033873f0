// `--export-vcard`, `--export-csv` and `--export-ldif`: PH.DAT of the
// current directory written to a file, a device or standard output.
#pragma once

#include <iosfwd>
#include <string>

#include "cards/contact_export.h"

// "-" writes standard output; the report goes to `err`. Returns one of the
// conversion's exit statuses.
int export_phone_book(ExportFormat format, const std::string& file, std::ostream& out,
                      std::ostream& err);
