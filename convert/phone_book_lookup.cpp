#include "convert/phone_book_lookup.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "cards/contact.h"
#include "core/failure_messages.h"
#include "core/text.h"
#include "data/categories.h"
#include "data/data_file.h"
#include "data/records.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace {

constexpr int kFound = 0;
constexpr int kNothingFound = 1;
constexpr int kUnreadable = 2;

// The letters of code page 437 from 80h on as the plain lower-case letters
// a search matches them by ("jurgen" finds Jürgen); the other bytes from 80h
// on stand for themselves.
constexpr std::array<const char*, 128> kPlainLetters = {
    "c", "u",  "e",  "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "a", "a",  // 80
    "e", "ae", "ae", "o", "o", "o", "u", "u", "y", "o", "u", "",  "",  "",  "",  "f",  // 90
    "a", "i",  "o",  "u", "n", "n", "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   // A0
    "",  "",   "",   "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   // B0
    "",  "",   "",   "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   // C0
    "",  "",   "",   "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   // D0
    "",  "ss", "",   "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   // E0
    "",  "",   "",   "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "",   // F0
};

// Code page 437 text as a search compares it: lower case, accents off.
std::string folded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z') {
            out += static_cast<char>(byte - 'A' + 'a');
        } else if (byte >= 0x80 && *kPlainLetters[byte - 0x80]) {
            out += kPlainLetters[byte - 0x80];
        } else {
            out += c;
        }
    }
    return out;
}

// What the user typed (UTF-8) as a search compares it.
std::string folded_query(std::string_view utf8) {
    return folded(platform::utf8_to_cp437_transliterated(utf8).bytes);
}

std::string_view text_of(const Field& field) {
    return std::string_view(field.data(), field_length(field));
}

bool matches(const Record& record, const CategoryTable& categories, const std::string& query) {
    if (query.empty()) return true;
    auto holds = [&](std::string_view text) {
        return folded(text).find(query) != std::string::npos;
    };
    if (holds(text_of(record.fields[kName]))) return true;
    for (int k = kNotes1; k <= kNotes4; ++k)
        if (holds(text_of(record.fields[k]))) return true;
    return record.category >= 1 && record.category < kCategoryCount &&
           holds(trim(categories.names[record.category]));
}

// The records of PH.DAT that match, in the phone book's order; false, with
// the reason written to `err`, when the file cannot be read whole.
bool matching_records(std::string_view text, std::vector<Record>& found, CategoryTable& categories,
                      std::ostream& err) {
    std::string query = folded_query(text);
    int highest = highest_index_for(platform::free_memory_bytes());
    try {
        if (!platform::file_exists(kDataFileName)) return true;
        bool whole = read_data_file_records(kDataFileName, categories, highest,
                                            [&](std::span<const Record> records, int) {
                                                for (const Record& record : records)
                                                    if (matches(record, categories, query))
                                                        found.push_back(record);
                                            });
        if (whole) return true;
        err << "telbinder: " << kDataFileName
            << " holds more records than there is room for here\n";
    } catch (const platform::Failure& failure) {
        err << "telbinder: cannot read " << kDataFileName << ": " << failure_message(failure.code)
            << "\n";
    }
    return false;
}

// The e-mail addresses a Notes line holds: the words with an "@" that look
// like one, as a note may say "Work: jane@example.com".
void append_addresses(std::vector<std::string>& addresses, std::string_view line) {
    constexpr std::string_view kBreaks = " \t,;<>()\"";
    for (size_t at = 0; at < line.size();) {
        size_t begin = line.find_first_not_of(kBreaks, at);
        if (begin == std::string_view::npos) break;
        size_t end = std::min(line.find_first_of(kBreaks, begin), line.size());
        std::string_view word = line.substr(begin, end - begin);
        while (!word.empty() && (word.back() == '.' || word.back() == ':'))
            word.remove_suffix(1);
        if (word.starts_with("mailto:")) word.remove_prefix(7);
        if (looks_like_email(word)) addresses.push_back(platform::cp437_to_utf8(word));
        at = end;
    }
}

// "Jane Doe" for the Name "Doe, Jane", as an address's name is written; a
// firm's name or one not written "Last, First" as it stands.
std::string display_name(const Record& record) {
    std::string name = platform::cp437_to_utf8(text_of(record.fields[kName]));
    NameViews parts = name_views(name);
    if (parts.given.empty()) return name;
    return std::string(parts.given) + " " + std::string(parts.family);
}

}  // namespace

int query_phone_book(std::string_view text, std::ostream& out, std::ostream& err) {
    std::vector<Record> found;
    CategoryTable categories;
    if (!matching_records(text, found, categories, err)) return kUnreadable;
    std::string lines;
    int count = 0;
    for (const Record& record : found) {
        std::vector<std::string> addresses;
        for (int k = kNotes1; k <= kNotes4; ++k)
            append_addresses(addresses, text_of(record.fields[k]));
        // Code page 437 has a glyph for every byte, tabs and line breaks
        // too, so no text splits the line a mail client reads.
        std::string name = display_name(record);
        std::string other = category_text(record, categories);
        for (const std::string& address : addresses) {
            lines += address + "\t" + name + "\t" + other + "\n";
            ++count;
        }
    }
    // The first line is the client's to show as it likes.
    out << "Telbinder: " << count << (count == 1 ? " address" : " addresses") << "\n" << lines;
    return count > 0 ? kFound : kNothingFound;
}

int list_phone_book(std::string_view text, ListFormat format, std::ostream& out,
                    std::ostream& err) {
    std::vector<Record> found;
    CategoryTable categories;
    if (!matching_records(text, found, categories, err)) return kUnreadable;
    // The columns in code page 437, where every character takes one column
    // of a terminal: a text's width is its length.
    constexpr int kColumns = 4;
    auto cells = [&](const Record& r) {
        std::string_view category;
        if (r.category >= 1 && r.category < kCategoryCount) category = categories.names[r.category];
        return std::array<std::string_view, kColumns>{
            text_of(r.fields[kName]), text_of(r.fields[kPhone1]), text_of(r.fields[kPhone2]),
            trim_view(category)};
    };
    std::array<size_t, kColumns> widths{};
    for (const Record& r : found) {
        auto row = cells(r);
        for (int c = 0; c < kColumns; ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    const char separator = format == ListFormat::kTabSeparated ? '\t' : ' ';
    for (const Record& r : found) {
        auto row = cells(r);
        std::string line;
        for (int c = 0; c < kColumns; ++c) {
            if (c > 0) line += separator;
            platform::append_cp437_as_utf8(line, row[c]);
            if (format == ListFormat::kAligned && c + 1 < kColumns)
                line.append(widths[c] - row[c].size() + 1, ' ');
        }
        if (format == ListFormat::kAligned) line.erase(line.find_last_not_of(' ') + 1);
        out << line << "\n";
    }
    return found.empty() ? kNothingFound : kFound;
}
