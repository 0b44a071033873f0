#include "convert/import_command.h"

#include <functional>
#include <istream>
#include <new>
#include <optional>
#include <ostream>

#include "cards/contact_export.h"
#include "cards/contact_import.h"
#include "cards/contact_reader.h"
#include "cards/import_report.h"
#include "core/failure_messages.h"
#include "core/text.h"
#include "data/data_file.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace {

// Writes what `produce` hands its writer to the output, a chunk at a time,
// and closes it: a replaced file stays whole until the new one is complete.
void write_in_pieces(platform::Output output,
                     const std::function<void(const ExportWriter&)>& produce) {
    try {
        produce([&](std::string_view chunk) { platform::write_output(output, chunk); });
        platform::close_output(output);
    } catch (...) {
        // A conversion has no other output open: none is left half written,
        // and no temporary file stays behind.
        platform::abandon_outputs();
        throw;
    }
}

constexpr size_t kStandardInputChunk = 64 * 1024;
// What the reader gets at a time while the format of a file is told.
constexpr size_t kFormatPart = 4096;

std::string source_name(const std::string& file) {
    return file == "-" ? "standard input" : file;
}

std::string neither_text(const std::string& file) {
    return file +
           ": neither vCards, LDIF nor a CSV file whose first row names known columns; nothing "
           "imported";
}

// Reads `file` ("-": standard input) a chunk at a time into `reader`;
// `take` gets each contact. False when the file is neither vCards, LDIF nor CSV.
// With `only_format`, stops once the format is known.
bool read_contact_file(const std::string& file, std::istream& in, ContactReader& reader,
                       bool only_format, const std::function<void(RecordTexts&)>& take) {
    bool known = true;
    // The format is told by the first row or card: the reader then gets a
    // small part of a chunk at a time, not to read the whole chunk first.
    size_t part = only_format ? kFormatPart : std::string_view::npos;
    auto use = [&](std::string_view chunk, bool end) -> size_t {
        for (size_t at = 0;; at += part) {
            bool last = chunk.size() - at <= part;
            known = read_contacts(reader, chunk.substr(at, part), end && last, take);
            if (!known || (only_format && format_known(reader))) return platform::kStopReading;
            if (last) return chunk.size();
        }
    };
    if (file != "-") {
        platform::read_file_in_pieces(file, use);
        return known;
    }
    std::string chunk(kStandardInputChunk, '\0');
    for (bool end = false; !end;) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        size_t n = static_cast<size_t>(in.gcount());
        end = n < chunk.size();
        if (use(std::string_view(chunk.data(), n), end) == platform::kStopReading) break;
    }
    if (in.bad()) throw platform::Failure{platform::kFailureIoError};
    return known;
}

// About how many contacts the files hold, from their sizes: a card or a row
// of a phone's or a service's export takes a hundred bytes and more.
size_t expected_contacts(const std::vector<std::string>& files) {
    constexpr long long kBytesPerContact = 100;
    long long bytes = 0;
    for (const auto& file : files) {
        if (file == "-") continue;
        try {
            bytes += platform::file_size(file);
        } catch (const platform::Failure&) {
            // Gone since it was looked at: it counts as none, and reading it
            // says why it cannot be read.
        }
    }
    return static_cast<size_t>(bytes / kBytesPerContact);
}

void add_up(ImportCounts& total, const ImportCounts& c) {
    total.added += c.added;
    total.with_losses += c.with_losses;
    total.skipped += c.skipped;
    total.not_written += c.not_written;
    total.already_there += c.already_there;
}

int import_files(const std::vector<std::string>& files, std::istream& in, std::ostream& err,
                 bool verbose) {
    RecordTable table;
    CategoryTable categories;
    if (!load_phone_book(table, categories, err, "imported")) return kConversionRefused;
    // Every file is there and of a known kind before anything is added.
    for (const auto& file : files) {
        if (file == "-") continue;
        try {
            ContactReader reader;
            if (!read_contact_file(file, in, reader, true, [](RecordTexts&) {})) {
                write_report_line(err, neither_text(file));
                return kConversionRefused;
            }
        } catch (const platform::Failure& failure) {
            write_report_line(err, "cannot read " + file + ": " +
                                       read_failure_message(failure.code) + "; nothing imported");
            return kConversionRefused;
        }
    }

    table.records.expect(static_cast<size_t>(table.last + 1) + expected_contacts(files));

    ImportReport report;
    report.line = [&](std::string_view line) { write_report_line(err, line); };
    report.verbose = verbose;
    ImportCounts total;
    for (const auto& file : files) {
        ContactReader reader;
        std::optional<ImportCounts> counts;
        try {
            counts = add_read_contacts(table, categories, source_name(file), report,
                                       [&](const ContactTaker& take) {
                                           return read_contact_file(file, in, reader, false, take);
                                       });
        } catch (const platform::Failure& failure) {
            write_report_line(err, "cannot read " + source_name(file) + ": " +
                                       read_failure_message(failure.code) + "; nothing imported");
            return kConversionRefused;
        }
        if (!counts) {
            write_report_line(err, neither_text(file));
            return kConversionRefused;
        }
        add_up(total, *counts);
    }
    finish_report(report);
    if (total.added > 0) {
        try {
            write_in_pieces(
                platform::open_replacing_file(kDataFileName),
                [&](const ExportWriter& write) { write_data_file(table, categories, write); });
        } catch (const platform::Failure& failure) {
            write_report_line(err, std::string("cannot write ") + kDataFileName + ": " +
                                       failure_message(failure.code) + "; nothing imported");
            return kConversionRefused;
        }
    }
    std::string summary = with_thousands(total.added) +
                          (total.added == 1 ? " contact" : " contacts") + " added to " +
                          kDataFileName;
    if (total.with_losses > 0)
        summary += ", " + with_thousands(total.with_losses) + " of them with text lost";
    if (total.already_there > 0)
        summary += "; " + with_thousands(total.already_there) + " already there";
    if (total.skipped > 0) summary += "; " + with_thousands(total.skipped) + " skipped";
    if (total.not_written > 0) summary += "; " + with_thousands(total.not_written) + " not written";
    write_report_line(err, summary);
    bool lossy = total.with_losses > 0 || total.skipped > 0 || total.not_written > 0;
    return lossy ? kConversionLossy : kConversionExact;
}

}  // namespace

int import_contact_files(const std::vector<std::string>& files, std::istream& in, std::ostream& err,
                         bool verbose) {
    try {
        return import_files(files, in, err, verbose);
    } catch (const std::bad_alloc&) {
        // What was held is freed by now; PH.DAT was not written.
        err << "telbinder: not enough memory for the import; nothing imported\n";
        return kConversionRefused;
    }
}
