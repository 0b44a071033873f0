#include "export/contact_import.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "core/failure_handler.h"
#include "core/text.h"
#include "data/data_file.h"
#include "export/csv.h"
#include "export/import_report.h"
#include "export/vcard.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace {

constexpr const char* kFieldNames[kFieldCount] = {
    "Name", "Address", "City/St/Zip", "Phone1", "Phone2", "Notes1", "Notes2", "Notes3", "Notes4"};

std::string quoted(std::string_view text) {
    std::string out(1, '"');
    out.append(text);
    out += '"';
    return out;
}

// How many different characters a report line names for one field before
// it says "...": a name in a script of its own changes every letter.
constexpr size_t kShownChanges = 8;

// The text in code page 437, cut to `width` characters; what did not come
// over as it was is added to `losses`, named after `what`.
std::string stored_text(std::string_view utf8, size_t width, const std::string& what,
                        std::vector<std::string>& losses) {
    platform::Cp437Conversion c = platform::utf8_to_cp437_transliterated(utf8);
    if (!c.changes.empty()) {
        std::unordered_set<std::string> named;
        std::string changes;
        for (const auto& change : c.changes) {
            std::string text =
                quoted(change.original) + " as " + quoted(platform::cp437_to_utf8(change.written));
            if (!named.insert(text).second) continue;
            if (!changes.empty()) changes += ", ";
            if (named.size() > kShownChanges) {
                changes += "...";
                break;
            }
            changes += text;
        }
        losses.push_back(what + " " + changes);
    }
    std::string bytes = trim_right(c.bytes);
    if (bytes.size() > width) {
        losses.push_back(what + " cut to " + std::to_string(width) + " characters, " +
                         quoted_lost_text(platform::cp437_to_utf8(bytes.substr(width))) + " lost");
        bytes.resize(width);
    }
    return bytes;
}

bool blank(const Field& field) {
    return std::all_of(field.begin(), field.end(), [](char c) { return c == ' '; });
}

bool empty_record(const Record& r) {
    return r.category == 0 &&
           std::all_of(r.fields.begin(), r.fields.end(), [](const Field& f) { return blank(f); });
}

struct CategoryPlaces {
    CategoryTable& categories;
    std::array<bool, kCategoryCount> used{};

    // The category of the name: the one that bears it, else the first that
    // has neither a name nor records; uncategorized when every one is taken.
    int16_t place(const std::string& name, std::vector<std::string>& losses) {
        if (name.empty() || upper(name) == upper(kUncategorized)) return 0;
        for (int c = 1; c < kCategoryCount; ++c) {
            if (upper(trim(categories.names[c])) == upper(name)) return static_cast<int16_t>(c);
        }
        for (int c = 1; c < kCategoryCount; ++c) {
            if (trim(categories.names[c]).empty() && !used[c]) {
                categories.names[c] = pad(name, kCategoryNameWidth);
                return static_cast<int16_t>(c);
            }
        }
        losses.push_back("category " + quoted(platform::cp437_to_utf8(name)) +
                         " not kept: all 16 categories are taken, the contact is uncategorized");
        return 0;
    }
};

std::string contact_label(const std::string& source, size_t number) {
    return source + ": contact " + std::to_string(number);
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

// Pieces of an export handed to its target at a time.
constexpr size_t kExportPiece = 64 * 1024;

struct UidBitsHash {
    size_t operator()(const UidBits& bits) const { return bits.high ^ bits.low; }
};

// Replaces the file with what `produce` hands its writer, a piece at a time:
// the old file stays whole until the new one is complete.
void replace_in_pieces(const std::string& file,
                       const std::function<void(const ExportWriter&)>& produce) {
    platform::Output output = platform::open_replacing_file(file);
    try {
        produce([&](std::string_view piece) { platform::write_output(output, piece); });
        platform::close_output(output);
    } catch (...) {
        // A conversion has no other output open: none is left half written,
        // and no temporary file stays behind.
        platform::abandon_outputs();
        throw;
    }
}

std::string failure_text(const platform::Failure& failure) {
    return failure_message(failure.code);
}

std::string too_many_records(const RecordTable& table) {
    return std::string(kDataFileName) + " holds more records than the " +
           std::to_string(table.highest + 1) +
           " the phone book has room for here (the program shows it read-only)";
}

// The phone book of the current directory, sized by the start-up rule.
// False, with the reason on `err`, when PH.DAT cannot be read or holds more
// records than that: the conversion is then refused, nothing `refused`.
bool load_phone_book(RecordTable& table, CategoryTable& categories, std::ostream& err,
                     std::string_view refused) {
    try {
        size_record_table(table, platform::free_memory_bytes());
        if (!platform::file_exists(kDataFileName)) return true;
        if (read_data_file(kDataFileName, table, categories)) return true;
        write_report_line(err, too_many_records(table) + "; nothing " + std::string(refused));
    } catch (const platform::Failure& failure) {
        write_report_line(
            err, std::string("cannot read ") + kDataFileName + ": " + failure_text(failure));
    }
    return false;
}

}  // namespace

ImportCounts add_contacts(RecordTable& table, CategoryTable& categories,
                          const std::vector<RecordTexts>& contacts, const std::string& source,
                          std::vector<std::string>& report) {
    ImportCounts counts;
    CategoryPlaces places{categories};
    for (int p = 0; p <= table.last; ++p) {
        int c = table.records[p].category;
        if (c >= 0 && c < kCategoryCount) places.used[c] = true;
    }
    // An emptied phone book keeps one empty record: the first contact takes it.
    if (table.last == 0 && empty_record(table.records[0])) table.last = -1;
    size_t first_without_room = 0;
    for (size_t k = 0; k < contacts.size(); ++k) {
        const RecordTexts& contact = contacts[k];
        std::string name = one_line(contact.fields[kName]);
        std::vector<std::string> losses;
        Record record;
        for (int f = 0; f < kFieldCount; ++f)
            set_field(record.fields[f], stored_text(one_line(contact.fields[f]), kFieldWidth,
                                                    kFieldNames[f], losses));
        // A Name of spaces only (tabs too become spaces) is no name.
        if (blank(record.fields[kName])) {
            ++counts.skipped;
            report.push_back(contact_label(source, k + 1) + ": skipped, it has no name");
            continue;
        }
        if (table.last >= table.highest) {
            ++counts.not_written;
            if (first_without_room == 0) first_without_room = k + 1;
            continue;
        }
        std::string category =
            trim(stored_text(contact.category, kCategoryNameWidth, "Category", losses));
        // What reads as a group once stored would be taken as one when read back.
        if (is_address_book_group(category)) category.clear();
        record.category = places.place(category, losses);
        for (const auto& what : contact.not_kept)
            losses.push_back(what + " not kept");
        table.records[++table.last] = record;
        places.used[record.category] = true;
        ++counts.added;
        if (!losses.empty()) {
            ++counts.with_losses;
            report.push_back(contact_label(source, k + 1) + " (" + name +
                             "): " + join(losses, "; "));
        }
    }
    if (counts.not_written > 0) {
        report.push_back(source + ": contacts " + std::to_string(first_without_room) + " to " +
                         std::to_string(contacts.size()) + ": " +
                         std::to_string(counts.not_written) +
                         " not written, the phone book is full at " +
                         std::to_string(table.highest + 1) + " records");
    }
    return counts;
}

bool read_contacts(const std::string& text, std::vector<RecordTexts>& contacts) {
    if (!looks_like_vcard(text)) return read_csv_contacts(text, contacts);
    for (const auto& contact : read_vcards(text))
        contacts.push_back(record_texts(contact));
    return true;
}

void write_exported(const RecordTable& table, const CategoryTable& categories, ExportFormat format,
                    const ExportWriter& write, std::vector<std::string>& report) {
    std::array<std::string, kCategoryCount> category_texts;
    for (int c = 0; c < kCategoryCount; ++c) {
        Record of_category;
        of_category.category = static_cast<int16_t>(c);
        category_texts[c] = category_text(of_category, categories);
    }
    auto category_of = [&](const Record& r) -> const std::string& {
        bool categorized = r.category >= 0 && r.category < kCategoryCount;
        return category_texts[categorized ? r.category : 0];
    };
    std::vector<int> exported;  // the positions written, in order
    for (int p = 0; p <= table.last; ++p) {
        const Record& r = table.records[p];
        if (empty_record(r)) continue;
        if (blank(r.fields[kName])) {
            report.push_back("record " + std::to_string(p + 1) + " not exported: it has no name");
            continue;
        }
        exported.push_back(p);
    }
    // The vCards' UIDs hash each record's content, two records at a time.
    std::vector<RecordHash> hashes;
    if (format == ExportFormat::kVcard) {
        hashes.resize(exported.size());
        size_t k = 0;
        for (; k + 1 < exported.size(); k += 2) {
            const Record& a = table.records[exported[k]];
            const Record& b = table.records[exported[k + 1]];
            auto pair = record_hashes(a, category_of(a), b, category_of(b));
            hashes[k] = pair[0];
            hashes[k + 1] = pair[1];
        }
        if (k < exported.size()) {
            const Record& last = table.records[exported[k]];
            hashes[k] = record_hash(last, category_of(last));
        }
    }
    // Records alike in every field share their first UID; each twin after
    // the first gets its own from the count of those before it.
    std::unordered_map<UidBits, int, UidBitsHash> twins;
    twins.reserve(hashes.size());
    ExportedContact contact;
    std::string out;
    out.reserve(kExportPiece + kExportPiece / 4);
    if (format == ExportFormat::kCsv) append_csv_row(out, csv_header());
    for (size_t k = 0; k < exported.size(); ++k) {
        const Record& r = table.records[exported[k]];
        if (format == ExportFormat::kCsv) {
            append_csv_record(out, r, category_of(r));
        } else {
            UidBits first = uid_bits(hashes[k], 0);
            int earlier = twins[first]++;
            UidBits uid = earlier == 0 ? first : uid_bits(hashes[k], earlier);
            set_exported_contact(contact, r, category_of(r), uid);
            append_vcard(out, contact);
        }
        if (out.size() >= kExportPiece) {
            write(out);
            out.clear();
        }
    }
    if (!out.empty()) write(out);
}

std::string exported_text(const RecordTable& table, const CategoryTable& categories,
                          ExportFormat format, std::vector<std::string>& report) {
    std::string text;
    write_exported(
        table, categories, format, [&](std::string_view piece) { text += piece; }, report);
    return text;
}

int import_contact_files(const std::vector<std::string>& files, std::istream& in,
                         std::ostream& err) {
    RecordTable table;
    CategoryTable categories;
    std::vector<std::vector<RecordTexts>> sources(files.size());
    if (!load_phone_book(table, categories, err, "imported")) return kConversionRefused;
    for (size_t k = 0; k < files.size(); ++k) {
        std::string text;
        if (files[k] == "-") {
            std::ostringstream s;
            s << in.rdbuf();
            text = s.str();
        } else {
            try {
                text = platform::read_file(files[k]);
            } catch (const platform::Failure& failure) {
                write_report_line(err, "cannot read " + files[k] + ": " + failure_text(failure) +
                                           "; nothing imported");
                return kConversionRefused;
            }
        }
        if (!read_contacts(text, sources[k])) {
            write_report_line(err, files[k] +
                                       ": neither vCards nor a CSV file whose first row names "
                                       "known columns; nothing imported");
            return kConversionRefused;
        }
    }

    ImportCounts total;
    for (size_t k = 0; k < files.size(); ++k) {
        std::vector<std::string> report;
        std::string source = files[k] == "-" ? "standard input" : files[k];
        ImportCounts c = add_contacts(table, categories, sources[k], source, report);
        for (const auto& line : report)
            write_report_line(err, line);
        total.added += c.added;
        total.with_losses += c.with_losses;
        total.skipped += c.skipped;
        total.not_written += c.not_written;
    }
    if (total.added > 0) {
        try {
            replace_in_pieces(kDataFileName, [&](const ExportWriter& write) {
                write_data_file(table, categories, write);
            });
        } catch (const platform::Failure& failure) {
            write_report_line(err, std::string("cannot write ") + kDataFileName + ": " +
                                       failure_text(failure) + "; nothing imported");
            return kConversionRefused;
        }
    }
    std::string summary = std::to_string(total.added) +
                          (total.added == 1 ? " contact" : " contacts") + " added to " +
                          kDataFileName;
    if (total.with_losses > 0)
        summary += ", " + std::to_string(total.with_losses) + " of them with text lost";
    if (total.skipped > 0) summary += "; " + std::to_string(total.skipped) + " skipped";
    if (total.not_written > 0) summary += "; " + std::to_string(total.not_written) + " not written";
    write_report_line(err, summary);
    bool lossy = total.with_losses > 0 || total.skipped > 0 || total.not_written > 0;
    return lossy ? kConversionLossy : kConversionExact;
}

int export_phone_book(ExportFormat format, const std::string& file, std::ostream& out,
                      std::ostream& err) {
    RecordTable table;
    CategoryTable categories;
    if (!load_phone_book(table, categories, err, "exported")) return kConversionRefused;
    std::vector<std::string> report;
    std::string target = file == "-" ? "standard output" : file;
    // The text goes out a piece at a time as it is made, never whole.
    try {
        if (file == "-") {
            write_exported(
                table, categories, format,
                [&](std::string_view piece) { out.write(piece.data(), piece.size()); }, report);
            out.flush();
            if (!out) throw platform::Failure{platform::kFailureIoError};
        } else {
            replace_in_pieces(file, [&](const ExportWriter& write) {
                write_exported(table, categories, format, write, report);
            });
        }
    } catch (const platform::Failure& failure) {
        write_report_line(err, "cannot write " + target + ": " + failure_text(failure));
        return kConversionRefused;
    }
    for (const auto& line : report)
        write_report_line(err, line);
    return report.empty() ? kConversionExact : kConversionLossy;
}
