#include "export/command_line_convert.h"

#include <ostream>

#include "core/startup.h"
#include "export/contact_import.h"
#include "export/vdir_sync.h"

int run_conversion(const ConversionRequest& request, std::istream& in, std::ostream& out,
                   std::ostream& err) {
    switch (request.kind) {
        case ConversionKind::kImport:
            if (std::string why = take_phone_book(); !why.empty()) {
                err << why;
                return kConversionRefused;
            }
            return import_contact_files(request.files, in, err);
        case ConversionKind::kExportVcard:
            return export_phone_book(ExportFormat::kVcard, request.files.front(), out, err);
        case ConversionKind::kExportCsv:
            return export_phone_book(ExportFormat::kCsv, request.files.front(), out, err);
        case ConversionKind::kSync:
            if (std::string why = take_phone_book(); !why.empty()) {
                err << why;
                return kConversionRefused;
            }
            return sync_with_folder(request.files.front(), err);
        case ConversionKind::kNone:
            break;
    }
    return kConversionExact;
}
