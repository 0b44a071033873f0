#include "convert/command_line_convert.h"

#include <new>
#include <ostream>

#include "cards/contact_import.h"
#include "convert/export_command.h"
#include "convert/import_command.h"
#include "convert/phone_book_lookup.h"
#include "data/phone_book_lock.h"
#include "sync/vdir_sync.h"

namespace {

// An export holds the phone book and all of its text at once: memory that
// runs out is said, and nothing has been written.
int export_whole_book(ExportFormat format, const std::string& file, std::ostream& out,
                      std::ostream& err) {
    try {
        return export_phone_book(format, file, out, err);
    } catch (const std::bad_alloc&) {
        err << "telbinder: not enough memory for the export; nothing exported\n";
        return kConversionRefused;
    }
}

}  // namespace

int run_conversion(const ConversionRequest& request, std::istream& in, std::ostream& out,
                   std::ostream& err) {
    switch (request.kind) {
        case ConversionKind::kImport:
            if (std::string why = take_phone_book(); !why.empty()) {
                err << why;
                return kConversionRefused;
            }
            return import_contact_files(request.files, in, err, request.verbose);
        case ConversionKind::kExportVcard:
            return export_whole_book(ExportFormat::kVcard, request.files.front(), out, err);
        case ConversionKind::kExportCsv:
            return export_whole_book(ExportFormat::kCsv, request.files.front(), out, err);
        case ConversionKind::kExportLdif:
            return export_whole_book(ExportFormat::kLdif, request.files.front(), out, err);
        case ConversionKind::kSync:
            if (std::string why = take_phone_book(); !why.empty()) {
                err << why;
                return kConversionRefused;
            }
            return sync_with_folder(request.files.front(), err, request.verbose);
        case ConversionKind::kQuery:
            return query_phone_book(request.text, out, err);
        case ConversionKind::kList:
            return list_phone_book(request.text, request.list_format, out, err);
        case ConversionKind::kNone:
            break;
    }
    return kConversionExact;
}
