#include "data/data_file.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/app_state.h"
#include "core/text.h"
#include "data/settings.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr int kSlots = 22;
constexpr int kCategorySlot = 14;
// The slot that holds each of the nine fields, in field order.
constexpr int kFieldSlots[kFieldCount] = {1, 3, 5, 8, 9, 10, 11, 12, 13};
// The field held by each slot, -1 for the empty ones.
constexpr int kSlotFields[kSlots] = {-1, 0, -1, 1,  -1, 2,  -1, -1, 3,  4,  5,
                                     6,  7, 8,  -1, -1, -1, -1, -1, -1, -1, -1};

// Gives every position from `first` on empty fields and category 0.
void clear_positions_from(RecordTable& table, int first) {
    for (size_t p = static_cast<size_t>(std::max(first, 0)); p < table.records.size(); ++p) {
        table.records[p].fields.fill(blank_field());
        table.records[p].category = 0;
    }
}

// The next byte in [p, end) that is CR or LF, or end.
const char* line_end(const char* p, const char* end) {
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// Past the line end at p: CR LF, a lone CR or a lone LF.
const char* skip_line_end(const char* p, const char* end) {
    if (p < end && *p == '\r')
        ++p;
    else if (p < end && *p == '\n')
        return p + 1;
    if (p < end && *p == '\n') ++p;
    return p;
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

// Where a record line's slots end: the positions of its separators and of
// its line end, found 16 bytes at a time. Loading is dominated by this scan.
struct SlotScanner {
    const char* p;
    const char* end;
    // Calls slot(begin, end) for every slot closed by a separator before the
    // line end; returns the line end.
    template <typename OnSlot>
    const char* scan(OnSlot slot) {
        const char* start = p;
#if defined(__SSE2__)
        const __m128i sep = _mm_set1_epi8(kFieldSeparator), cr = _mm_set1_epi8('\r'),
                      lf = _mm_set1_epi8('\n');
        for (; end - p >= 64; p += 64) {
            uint64_t seps = 0, eols = 0;
            for (int k = 0; k < 4; ++k) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
                auto bits = [](__m128i hits) {
                    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
                };
                seps |= bits(_mm_cmpeq_epi8(v, sep)) << (16 * k);
                eols |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)))
                        << (16 * k);
            }
            if (eols) seps &= (eols & (0 - eols)) - 1;  // the separators before the line end
            for (; seps; seps &= seps - 1) {
                const char* mark = p + __builtin_ctzll(seps);
                slot(start, mark);
                start = mark + 1;
            }
            if (eols) return p + __builtin_ctzll(eols);
        }
#endif
        for (; p < end && *p != '\r' && *p != '\n'; ++p) {
            if (*p == kFieldSeparator) {
                slot(start, p);
                start = p + 1;
            }
        }
        return p;
    }
};

// Stores a slot's text in a field: cut at 32 characters, padded with spaces.
// With 32 bytes to read from `text`, the copy is two blends of 16 bytes.
void store_field(Field& field, const char* text, size_t length, const char* buffer_end) {
    length = std::min<size_t>(length, kFieldWidth);
#if defined(__SSE2__)
    if (buffer_end - text >= kFieldWidth) {
        alignas(16) static constexpr char kKeep[2 * kFieldWidth] = {
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        const __m128i spaces = _mm_set1_epi8(' ');
        for (int half = 0; half < 2; ++half) {
            const char* keep_at = kKeep + kFieldWidth - length + 16 * half;
            __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep_at));
            __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * half));
            __m128i out = _mm_or_si128(_mm_and_si128(keep, src), _mm_andnot_si128(keep, spaces));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(field.data() + 16 * half), out);
        }
        return;
    }
#endif
    (void)buffer_end;
    field = blank_field();
    std::memcpy(field.data(), text, length);
}

// Reads the slots of the record line after its "$"; text after the last
// separator is ignored. Returns where the line ends.
const char* parse_record(const char* p, const char* end, Record& record) {
    record.category = 0;
    int slot = 0;
    unsigned stored = 0;  // one bit per field
    const char* line_end = SlotScanner{p, end}.scan([&](const char* begin, const char* mark) {
        size_t length = static_cast<size_t>(mark - begin);
        if (slot < kSlots && kSlotFields[slot] >= 0) {
            store_field(record.fields[kSlotFields[slot]], begin, length, end);
            stored |= 1u << kSlotFields[slot];
        } else if (slot == kCategorySlot) {
            record.category = category_value({begin, length});
        }
        ++slot;
    });
    for (int f = 0; f < kFieldCount; ++f) {
        if (!(stored & (1u << f))) record.fields[f] = blank_field();
    }
    return line_end;
}

void append_field(std::string& out, const Field& field) {
    out += trim_right(field_text(field));
}

}  // namespace

bool parse_data_file(std::string_view bytes, RecordTable& table, CategoryTable& categories) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    int category_lines = 0;
    while (p < end) {
        if (*p == '$') {
            Record& record = table.records[++table.last];
            p = parse_record(p + 1, end, record);
            if (table.last > table.highest) {
                record.fields.fill(blank_field());
                record.category = 0;
                table.last = table.highest;
                return false;
            }
        } else {
            const char* eol = line_end(p, end);
            if (*p == '@' && category_lines++ < kCategoryCount) {
                categories.names[category_lines - 1] =
                    pad(std::string_view(p + 1, eol - p - 1), kCategoryNameWidth);
            }
            p = eol;
        }
        p = skip_line_end(p, end);
    }
    return true;
}

std::string data_file_bytes(const RecordTable& table, const CategoryTable& categories) {
    std::string out;
    out.reserve(64 + 19 * kCategoryCount + static_cast<size_t>(table.last + 1) * 320);
    out += kDataVersion;
    out += "\r\n";
    for (int c = 0; c < kCategoryCount; ++c) {
        out += '@';
        out += c == 0 ? pad(kUncategorized, kCategoryNameWidth)
                      : pad(categories.names[c], kCategoryNameWidth);
        out += "\r\n";
    }
    for (int p = 0; p <= table.last; ++p) {
        const Record& r = table.records[p];
        out += '$';
        for (int slot = 0; slot < kSlots; ++slot) {
            if (kSlotFields[slot] >= 0) {
                append_field(out, r.fields[kSlotFields[slot]]);
            } else if (slot == kCategorySlot) {
                out += std::to_string(r.category);
            }
            out += kFieldSeparator;
        }
        out += "\r\n";
    }
    return out;
}

void load_data() {
    for (auto& name : app.categories.names)
        name.clear();
    app.table.last = -1;
    app.table.current = 0;
    if (!platform::file_exists(app.data_file_name)) {
        clear_positions_from(app.table, 0);
        return;
    }
    ui::set_message({" Loading data... "});
    ui::show_message_box(0, 0, ui::kBrightWhite, ui::kCyan, true, false);
    std::string bytes = platform::read_file(app.data_file_name);
    if (!parse_data_file(bytes, app.table, app.categories)) {
        ui::set_message(
            {" OUT of MEMORY - UNABLE to LOAD entire list! ",
             " \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
             "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
             "\xC4",
             "        This data can be VIEWED ONLY.       ", " ",
             " For more information, see OUT of MEMORY at ",
             " the end of the HELP screen by pressing F1. "},
            "PRESS ANY KEY");
        ui::show_message_box(0, 0, ui::kBrightWhite, ui::kRed, true, false);
        ui::wait_for_key();
        ui::close_message_box();
        app.table.read_only = 1;
    }
    clear_positions_from(app.table, app.table.last + 1);
    ui::close_message_box();
}

void save_data() {
    if (app.table.read_only == 1) return;
    ui::set_message({" Saving Data... "});
    ui::show_message_box(0, 0, ui::kBrightWhite, ui::kCyan, true, false);
    write_configuration();
    app.categories.names[0] = pad(kUncategorized, kCategoryNameWidth);
    platform::replace_file(app.data_file_name, data_file_bytes(app.table, app.categories));
    ui::close_message_box();
    app.table.data_changed = 0;
}
