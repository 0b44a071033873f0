#include "convert/export_command.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <span>

#include "cards/contact_export.h"
#include "cards/contact_import.h"
#include "core/failure_messages.h"
#include "data/data_file.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace {

// What stopped an export, in the order the report names it: the phone book
// that cannot be read, or is too big, before the target that cannot be
// written.
struct ExportStop {
    std::string read_failure;  // the whole report line
    std::string write_failure;
};

// Reads the phone book a batch at a time into `take`; false, with the line
// in `stop`, when it cannot be read or holds more records than there is
// room for.
bool read_phone_book(CategoryTable& categories, int highest, ExportStop& stop,
                     const RecordBatches& take) {
    try {
        if (!platform::file_exists(kDataFileName)) return true;
        if (read_data_file_records(kDataFileName, categories, highest, take)) return true;
        stop.read_failure = too_many_records(highest) + "; nothing exported";
    } catch (const platform::Failure& failure) {
        stop.read_failure =
            std::string("cannot read ") + kDataFileName + ": " + read_failure_message(failure.code);
    }
    return false;
}

// About how many records the phone book holds, from the size of PH.DAT: a
// record's line as the program writes it takes at least 25 bytes ("$", 22
// separators, CR LF), and there are never more than the room for them.
size_t expected_records(int highest) {
    constexpr long long kShortestRecordLine = 25;
    try {
        if (!platform::file_exists(kDataFileName)) return 0;
        return static_cast<size_t>(std::min<long long>(
            highest + 1, platform::file_size(kDataFileName) / kShortestRecordLine));
    } catch (const platform::Failure&) {
        return 0;  // reading it fails too, and says why
    }
}

// Where an export goes: each call throws Failure when the target fails.
struct ExportTarget {
    std::function<void()> open;
    ExportWriter write;
    std::function<void()> close;
};

// Reads the phone book and writes what it makes as it goes. A target that
// fails is reported only when the phone book could be read to its end, and
// a phone book that cannot be read leaves no file written.
void export_streaming(ExportFormat format, const ExportTarget& target, int highest,
                      std::vector<std::string>& report, ExportStop& stop) {
    bool open = false;
    auto opened = [&] {
        if (!open && stop.write_failure.empty()) {
            try {
                target.open();
                open = true;
            } catch (const platform::Failure& failure) {
                stop.write_failure = failure_message(failure.code);
            }
        }
        return open;
    };
    ExportWriter write = [&](std::string_view chunk) {
        if (!opened() || !stop.write_failure.empty()) return;
        try {
            target.write(chunk);
        } catch (const platform::Failure& failure) {
            stop.write_failure = failure_message(failure.code);
        }
    };
    CategoryTable categories;
    size_t expected = expected_records(highest);
    bool read = false;
    export_record_batches(
        format, categories, expected, write, report, [&](const RecordBatches& take) {
            read = read_phone_book(categories, highest, stop,
                                   [&](std::span<const Record> records, int first) {
                                       if (stop.write_failure.empty()) take(records, first);
                                   });
            return read && stop.write_failure.empty();
        });
    if (read && stop.write_failure.empty()) {
        try {
            // An empty phone book makes an empty file.
            if (opened() && stop.write_failure.empty()) target.close();
        } catch (const platform::Failure& failure) {
            stop.write_failure = failure_message(failure.code);
        }
    }
    // A conversion has no other output open: none is left half written, and
    // no temporary file stays behind.
    if (!read || !stop.write_failure.empty()) platform::abandon_outputs();
}

}  // namespace

int export_phone_book(ExportFormat format, const std::string& file, std::ostream& out,
                      std::ostream& err) {
    int highest = highest_index_for(platform::free_memory_bytes());
    std::vector<std::string> report;
    ExportStop stop;
    platform::Output output = 0;
    ExportTarget target{[&] { output = platform::open_export_file(file); },
                        [&](std::string_view chunk) { platform::write_output(output, chunk); },
                        [&] { platform::close_output(output); }};
    if (file == "-") {
        target = {platform::check_export_to_standard_output,
                  [&](std::string_view chunk) { out.write(chunk.data(), chunk.size()); },
                  [&] {
                      out.flush();
                      if (!out) throw platform::Failure{platform::kFailureIoError};
                  }};
    }
    // Standard output and a device take the bytes as they come: the phone
    // book is read once before, so that one it refuses leaves them nothing.
    bool as_they_come = file == "-" || !platform::replaced_on_close(file);
    CategoryTable categories;
    if (!as_they_come || read_phone_book(categories, highest, stop, [](auto, int) {}))
        export_streaming(format, target, highest, report, stop);
    if (!stop.read_failure.empty()) {
        write_report_line(err, stop.read_failure);
        return kConversionRefused;
    }
    if (!stop.write_failure.empty()) {
        std::string target_name = file == "-" ? "standard output" : file;
        write_report_line(err, "cannot write " + target_name + ": " + stop.write_failure);
        return kConversionRefused;
    }
    for (const auto& line : report)
        write_report_line(err, line);
    return report.empty() ? kConversionExact : kConversionLossy;
}
