// The import of vCard and CSV files from anywhere, as the command runs it,
// under a memory limit (tests/fuzz/fuzz_import.options): any bytes end in an
// exit status with PH.DAT whole, and memory follows the largest contact, so
// a blow-up is a finding. The first byte sets the size of the chunks the
// reader gets the rest in; read in chunks or at once, the contacts are the
// same. Each reader gives the same contacts again for the file written back
// as the export writes it: CSV rows through the row writer, a vCard's lines
// each with CR LF.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cards/contact_import.h"
#include "cards/contact_reader.h"
#include "cards/csv.h"
#include "cards/vcard.h"
#include "convert/import_command.h"
#include "data/data_file.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

bool same(const RecordTexts& a, const RecordTexts& b) {
    return a.fields == b.fields && a.category == b.category && a.not_kept == b.not_kept;
}

std::vector<RecordTexts> csv_contacts(const std::string& text, bool& known) {
    std::vector<RecordTexts> contacts;
    known = read_csv_contacts(text, contacts);
    return contacts;
}

std::vector<RecordTexts> vcard_contacts(const std::string& text) {
    std::vector<RecordTexts> contacts;
    for (const Contact& c : read_vcards(text))
        contacts.push_back(record_texts(c));
    return contacts;
}

void same_contacts(const std::vector<RecordTexts>& a, const std::vector<RecordTexts>& b) {
    if (a.size() != b.size()) abort();
    for (size_t k = 0; k < a.size(); ++k)
        if (!same(a[k], b[k])) abort();
}

// The rows as the export's row writer writes them, and the same contacts
// read from them; not when a cell may have been cut at the length a cell is
// kept to, which the rows written back no longer show.
void check_csv_written_back(const std::string& text) {
    std::string again;
    for (const CsvRow& row : read_csv_rows(text)) {
        for (const std::string& cell : row)
            if (cell.size() >= kLongestValue) return;
        append_csv_row(again, row);
    }
    bool known = false, known_again = false;
    std::vector<RecordTexts> first = csv_contacts(text, known);
    std::vector<RecordTexts> second = csv_contacts(again, known_again);
    if (known != known_again) abort();
    same_contacts(first, second);
}

// Each line, as the reader ends lines (CR LF, CR or LF), with the export's
// CR LF, and the same contacts read from them.
void check_vcard_written_back(const std::string& text) {
    std::string again;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        again.append(text, start, i - start);
        again += "\r\n";
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) again.append(text, start) += "\r\n";
    same_contacts(vcard_contacts(text), vcard_contacts(again));
}

}  // namespace

// The memory limit is for the import: AddressSanitizer's quarantine of freed
// blocks (256 MB by default) would reach it by itself over many runs.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    start_in_scratch_folder();
    size_t piece = 1 + data[0] % 64;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    check_csv_written_back(text);
    check_vcard_written_back(text);

    std::vector<RecordTexts> whole, pieces;
    bool known = read_contacts(text, whole);
    ContactReader reader;
    bool known_in_pieces = true;
    for (size_t at = 0; at <= text.size() && known_in_pieces; at += piece) {
        std::string_view part = std::string_view(text).substr(std::min(at, text.size()), piece);
        known_in_pieces = read_contacts(reader, part, at + piece > text.size(),
                                        [&](RecordTexts& c) { pieces.push_back(c); });
    }
    if (known != known_in_pieces) abort();
    if (known) {
        if (whole.size() != pieces.size()) abort();
        for (size_t k = 0; k < whole.size(); ++k)
            if (!same(whole[k], pieces[k])) abort();
    }

    headless::reset({}, 0);  // the smallest table, 100 records
    if (platform::file_exists(kDataFileName)) platform::delete_file(kDataFileName);
    std::istringstream in(text);
    std::ostringstream err;
    int status = import_contact_files({"-"}, in, err);
    if (status < kConversionExact || status > kConversionRefused) abort();
    if (status == kConversionRefused && platform::file_exists(kDataFileName)) abort();
    return 0;
}
