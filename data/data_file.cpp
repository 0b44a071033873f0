#include "data/data_file.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "core/app_state.h"
#include "core/text.h"
#include "data/settings.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr int kSlots = 22;
constexpr int kCategorySlot = 14;
// The slot that holds each of the nine fields, in field order.
constexpr int kFieldSlots[kFieldCount] = {1, 3, 5, 8, 9, 10, 11, 12, 13};

// A record line as runs: the separators closing the slots before each
// field, before the category, and after it to the line's end.
struct LineLayout {
    int separators_before[kFieldCount];
    int separators_before_category;
    int separators_after_category;
};
constexpr LineLayout kLineLayout = [] {
    LineLayout layout{};
    int closed = 0;  // slots closed so far
    for (int f = 0; f < kFieldCount; ++f) {
        layout.separators_before[f] = kFieldSlots[f] - closed;
        closed = kFieldSlots[f];
    }
    layout.separators_before_category = kCategorySlot - closed;
    layout.separators_after_category = kSlots - kCategorySlot;
    return layout;
}();
constexpr char kSeparators[8] = {kFieldSeparator, kFieldSeparator, kFieldSeparator,
                                 kFieldSeparator, kFieldSeparator, kFieldSeparator,
                                 kFieldSeparator, kFieldSeparator};
static_assert(std::is_sorted(std::begin(kFieldSlots), std::end(kFieldSlots)) &&
              kFieldSlots[kFieldCount - 1] < kCategorySlot);
static_assert(std::all_of(std::begin(kLineLayout.separators_before),
                          std::end(kLineLayout.separators_before),
                          [](int n) { return n >= 1 && n <= 4; }) &&
              kLineLayout.separators_before_category <= 4 &&
              kLineLayout.separators_after_category <= 8);

// Gives every position from `first` on empty fields and category 0; those
// never reached are empty already.
void clear_positions_from(RecordTable& table, int first) {
    for (size_t p = static_cast<size_t>(std::max(first, 0)); p < table.records.reached(); ++p) {
        table.records[p].fields.fill(blank_field());
        table.records[p].category = 0;
    }
}

// Category numbers are written as plain digits: read those directly.
int16_t category_value(std::string_view text) {
    if (!text.empty() && text.size() <= 4 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int value = 0;
        for (char c : text)
            value = value * 10 + (c - '0');
        return static_cast<int16_t>(value);
    }
    return static_cast<int16_t>(numeric_value(text));
}

// The separators of a record line, as many as the slots read need, and its
// end: loading is dominated by this scan.
struct LineMarks {
    static constexpr int kKept = 15;  // separators closing slots 0 to 14
    const char* separators[kKept];
    int count = 0;
    const char* end = nullptr;
};
static_assert(kCategorySlot < LineMarks::kKept);

// Reads the slots of the record line after its "$"; a slot counts only when
// a separator closes it, so text after the last separator is ignored.
// Returns where the line ends.
const char* parse_record(const char* p, const char* end, Record& record) {
    LineMarks marks;
    marks.end = platform::line_separators(p, end, kFieldSeparator, marks.separators,
                                          LineMarks::kKept, marks.count);
    auto slot_begin = [&](int slot) { return slot == 0 ? p : marks.separators[slot - 1] + 1; };
    for (int f = 0; f < kFieldCount; ++f) {
        int slot = kFieldSlots[f];
        if (slot < marks.count) {
            // Cut at 32 characters and padded with spaces; the piece read
            // goes on to `end`.
            const char* begin = slot_begin(slot);
            platform::copy_padded(record.fields[f],
                                  {begin, static_cast<size_t>(marks.separators[slot] - begin)},
                                  static_cast<size_t>(end - begin));
        } else {
            record.fields[f] = blank_field();
        }
    }
    record.category = 0;
    if (kCategorySlot < marks.count) {
        const char* begin = slot_begin(kCategorySlot);
        record.category =
            category_value({begin, static_cast<size_t>(marks.separators[kCategorySlot] - begin)});
    }
    return marks.end;
}

}  // namespace

namespace {

struct DataFileParser {
    CategoryTable& categories;
    int highest;    // the table's last position
    int last = -1;  // the last record read whole
    int category_lines = 0;
    bool overflow = false;
};

// Parses the complete lines of `bytes` and returns how many bytes they take.
// A last line without its end waits for the next chunk of the file, unless
// this is the end of the file. Each record is read into `records.at()` of
// its position.
template <typename Records>
size_t parse_lines(DataFileParser& parser, Records& records, std::string_view bytes, bool at_end) {
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    const char* p = begin;
    while (p < end) {
        const char* line = p;
        if (*p == '$') {
            int position = parser.last + 1;
            Record& record = records.at(position);
            p = parse_record(p + 1, end, record);
            if (p == end && !at_end) return static_cast<size_t>(line - begin);
            if (position > parser.highest) {
                records.beyond_room(record);
                parser.overflow = true;
                return bytes.size();
            }
            parser.last = position;
            records.read_whole(position);
        } else {
            const char* eol = line_end(p, end);
            if (eol == end && !at_end) return static_cast<size_t>(line - begin);
            if (*p == '@' && parser.category_lines++ < kCategoryCount) {
                parser.categories.names[parser.category_lines - 1] =
                    pad(std::string_view(p + 1, eol - p - 1), kCategoryNameWidth);
            }
            p = eol;
        }
        p = skip_line_end(p, end);
    }
    return bytes.size();
}

// The records go straight into the table, whose last position follows the
// reading: a file that fails half way leaves what was read.
struct TableRecords {
    RecordTable& table;
    Record& at(int position) { return table.records[static_cast<size_t>(position)]; }
    void read_whole(int position) { table.last = position; }
    // The spare position stays empty.
    void beyond_room(Record& record) {
        record.fields.fill(blank_field());
        record.category = 0;
    }
};

// The records a batch at a time, once the category lines are all read: a
// category's name may come after its records in a file put together by
// hand, and until then they wait.
struct StreamedRecords {
    static constexpr size_t kBatch = 256;  // records: 75 KB, staying in the cache
    DataFileParser& parser;
    const RecordBatches& take;
    std::vector<Record> batch = std::vector<Record>(kBatch);
    size_t used = 0;
    int first = 0;  // the position of batch[0]

    Record& at(int position) {
        auto index = static_cast<size_t>(position - first);
        if (index == used) {
            if (used == batch.size() && parser.category_lines >= kCategoryCount) {
                hand_over();
                index = 0;
            } else if (used == batch.size()) {
                batch.resize(2 * batch.size());
            }
            ++used;
        }
        return batch[index];
    }
    void read_whole(int) {}
    void beyond_room(Record&) {}
    // The records read whole so far.
    void hand_over() {
        auto whole = static_cast<size_t>(parser.last + 1 - first);
        if (whole > 0) take(std::span<const Record>(batch.data(), whole), first);
        first = parser.last + 1;
        used = 0;
    }
};

}  // namespace

bool parse_data_file(std::string_view bytes, RecordTable& table, CategoryTable& categories) {
    DataFileParser parser{categories, table.highest};
    TableRecords records{table};
    parse_lines(parser, records, bytes, true);
    return !parser.overflow;
}

bool read_data_file(const std::string& name, RecordTable& table, CategoryTable& categories) {
    DataFileParser parser{categories, table.highest};
    TableRecords records{table};
    platform::read_file_in_pieces(name, [&](std::string_view bytes, bool at_end) {
        size_t used = parse_lines(parser, records, bytes, at_end);
        return parser.overflow ? platform::kStopReading : used;
    });
    return !parser.overflow;
}

bool read_data_file_records(const std::string& name, CategoryTable& categories, int highest,
                            const RecordBatches& take) {
    DataFileParser parser{categories, highest};
    StreamedRecords records{parser, take};
    platform::read_file_in_pieces(name, [&](std::string_view bytes, bool at_end) {
        size_t used = parse_lines(parser, records, bytes, at_end);
        return parser.overflow ? platform::kStopReading : used;
    });
    if (parser.overflow) return false;
    records.hand_over();
    return true;
}

void write_data_file(const RecordTable& table, const CategoryTable& categories,
                     const std::function<void(std::string_view)>& write) {
    constexpr size_t kChunk = 64 * 1024;
    std::string out;
    out += kDataVersion;
    out += "\r\n";
    for (int c = 0; c < kCategoryCount; ++c) {
        out += '@';
        out += c == 0 ? pad(kUncategorized, kCategoryNameWidth)
                      : pad(categories.names[c], kCategoryNameWidth);
        out += "\r\n";
    }
    // The records go into a buffer sized beforehand, a line's longest at a
    // time: each field is copied whole and the line goes on where its text
    // ends.
    size_t used = out.size();
    out.resize(kChunk + kSavedBytesPerRecord);
    for (int p = 0; p <= table.last; ++p) {
        const Record& r = table.records[p];
        char* at = out.data() + used;
        *at++ = '$';
        // Each field after the separators of the slots before it, written
        // four at a time and kept as many as there are.
        for (int f = 0; f < kFieldCount; ++f) {
            std::memcpy(at, kSeparators, 4);
            at += kLineLayout.separators_before[f];
            const Field& field = r.fields[f];
            std::memcpy(at, field.data(), kFieldWidth);
            at += field_length(field);
        }
        std::memcpy(at, kSeparators, 4);
        at += kLineLayout.separators_before_category;
        at = std::to_chars(at, at + 8, r.category).ptr;
        std::memcpy(at, kSeparators, 8);
        at += kLineLayout.separators_after_category;
        *at++ = '\r';
        *at++ = '\n';
        used = static_cast<size_t>(at - out.data());
        if (used >= kChunk) {
            write(std::string_view(out.data(), used));
            used = 0;
        }
    }
    write(std::string_view(out.data(), used));
}

std::string data_file_bytes(const RecordTable& table, const CategoryTable& categories) {
    std::string bytes;
    bytes.reserve(64 + 19 * kCategoryCount +
                  static_cast<size_t>(table.last + 1) * kSavedBytesPerRecord);
    write_data_file(table, categories, [&](std::string_view chunk) { bytes += chunk; });
    return bytes;
}

void load_data() {
    for (auto& name : app.categories.names)
        name.clear();
    app.table.last = -1;
    app.table.current = 0;
    if (!platform::file_exists(app.data_file_name)) {
        clear_positions_from(app.table, 0);
        app.table.read_only = 0;
        return;
    }
    ui::show_box({" Loading data... "}, ui::kCyan);
    bool whole = true;
    try {
        whole = read_data_file(app.data_file_name, app.table, app.categories);
    } catch (...) {
        // A file that could not be read, or not held in memory, is never
        // written over: what was read can be viewed, nothing is saved.
        app.table.read_only = 1;
        clear_positions_from(app.table, app.table.last + 1);
        ui::close_message_box();
        throw;
    }
    app.table.read_only = whole ? 0 : 1;
    if (!whole) {
        ui::show_box(
            {" OUT of MEMORY - UNABLE to LOAD entire list! ",
             " \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
             "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
             "\xC4",
             "        This data can be VIEWED ONLY.       ", " ",
             " For more information, see OUT of MEMORY at ",
             " the end of the HELP screen by pressing F1. "},
            ui::kRed, "PRESS ANY KEY");
        ui::wait_for_key_or_alt();
        ui::close_message_box();
    }
    clear_positions_from(app.table, app.table.last + 1);
    ui::close_message_box();
}

void save_data(const SaveProgress& progress) {
    if (app.table.read_only == 1) return;
    progress.start();
    // The phone book is written even when the settings cannot be; the first
    // failure is reported once both were tried.
    std::optional<platform::Failure> settings_failure;
    try {
        write_configuration();
    } catch (const platform::Failure& failure) {
        settings_failure = failure;
    }
    app.categories.names[0] = pad(kUncategorized, kCategoryNameWidth);
    platform::replace_file(app.data_file_name, data_file_bytes(app.table, app.categories));
    progress.end();
    app.table.data_changed = 0;
    if (settings_failure) throw *settings_failure;
}

void save_rescue_copy() {
    std::string bytes = data_file_bytes(app.table, app.categories);
    for (const std::string& name :
         {std::string(kRescueFileName), platform::home_folder() + "/" + kRescueFileName}) {
        try {
            platform::replace_file(name, bytes);
            return;
        } catch (const platform::Failure&) {
        }
    }
}
