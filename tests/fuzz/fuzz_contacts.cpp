// vCard, LDIF and CSV files from anywhere: any bytes read without a crash;
// the records an import makes go out as vCards, as CSV and as LDIF and come
// back as the same records (a vCard or LDIF entry brings a lone Phone2 back
// as Phone1).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cards/contact_export.h"
#include "cards/contact_import.h"

namespace {

void fresh(RecordTable& table, CategoryTable& categories) {
    table = RecordTable{};
    allocate_record_table(table, 150);
    categories = CategoryTable{};
}

bool blank(const Field& field) {
    return field == blank_field();
}

// The record as a vCard or an LDIF entry brings it back: a lone second
// number comes first.
Record as_vcard_keeps_it(Record r) {
    if (blank(r.fields[kPhone1])) std::swap(r.fields[kPhone1], r.fields[kPhone2]);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RecordTable first, second;
    static CategoryTable first_categories, second_categories;
    std::vector<RecordTexts> contacts;
    if (!read_contacts(std::string(reinterpret_cast<const char*>(data), size), contacts)) return 0;
    fresh(first, first_categories);
    std::vector<std::string> report;
    add_contacts(first, first_categories, contacts, "input", report);
    for (auto format : {ExportFormat::kVcard, ExportFormat::kCsv, ExportFormat::kLdif}) {
        report.clear();
        std::string exported = exported_text(first, first_categories, format, report);
        if (!report.empty()) abort();  // every imported record has a name
        std::vector<RecordTexts> again;
        if (!read_contacts(exported, again)) abort();
        fresh(second, second_categories);
        add_contacts(second, second_categories, again, "export", report);
        // LDIF gives each category as a mailing list, which the report names.
        std::erase_if(report, [](const std::string& line) {
            return line.find("its name is its members' category") != std::string::npos;
        });
        if (!report.empty() || second.last != first.last) abort();
        for (int p = 0; p <= first.last; ++p) {
            Record a = first.records[p], b = second.records[p];
            if (format != ExportFormat::kCsv) a = as_vcard_keeps_it(a);
            if (a.fields != b.fields) abort();
            if (first_categories.names[a.category] != second_categories.names[b.category]) abort();
        }
    }
    return 0;
}
