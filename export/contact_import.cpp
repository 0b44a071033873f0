#include "export/contact_import.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <unordered_map>

#include "core/failure_messages.h"
#include "core/text.h"
#include "data/data_file.h"
#include "export/contact_reader.h"
#include "export/csv.h"
#include "export/import_report.h"
#include "export/ldif.h"
#include "export/vcard.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view kFieldNames[kFieldCount] = {
    "Name", "Address", "City/St/Zip", "Phone1", "Phone2", "Notes1", "Notes2", "Notes3", "Notes4"};

std::string quoted(std::string_view text) {
    std::string out(1, '"');
    out.append(text);
    out += '"';
    return out;
}

// The loss of a text that is not kept as it was written, told once for
// the field: the whole text and what the field keeps of it.
void report_conversion(std::string_view original, std::string_view kept, std::string_view what,
                       std::vector<Loss>& losses) {
    std::string name(what);
    losses.push_back(
        {name + " in other letters", name + " " + quoted_lost_text(original) + " kept as " +
                                         quoted_lost_text(platform::cp437_to_utf8(kept))});
}

// Room for the texts of a contact that are not stored as they stand.
struct TextRoom {
    std::string joined, converted;
    std::string original;  // the text as written, when it was not kept so
};

// A text that is not printable ASCII in code page 437, its lines joined
// for a field (`one_line`); `changed` tells whether a character was not
// kept as it was.
[[gnu::noinline]] std::string_view converted_text(std::string_view utf8, TextRoom& room,
                                                  bool on_one_line, bool& changed) {
    std::string_view bytes = on_one_line ? one_line(utf8, room.joined) : utf8;
    if (platform::is_printable_ascii(bytes)) return bytes;
    platform::Cp437Conversion c = platform::utf8_to_cp437_transliterated(bytes);
    changed = !c.changes.empty();
    if (changed) room.original.assign(bytes);
    room.converted = std::move(c.bytes);
    return room.converted;
}

// The first `width` characters of a longer text; what is cut off is added
// to `losses`.
[[gnu::noinline]] std::string_view cut_text(std::string_view bytes, size_t width,
                                            std::string_view what, std::vector<Loss>& losses) {
    std::string cut = std::string(what) + " cut to " + std::to_string(width) + " characters";
    losses.push_back(
        {cut,
         cut + ", " + quoted_lost_text(platform::cp437_to_utf8(bytes.substr(width))) + " lost"});
    return bytes.substr(0, width);
}

// The text in code page 437 without its trailing spaces, cut to `width`
// characters, with its lines joined for a field (`on_one_line`); what did
// not come over as it was is added to `losses`, named after `what`.
// Printable ASCII, most of any text, is the same in code page 437 and holds
// no line break: the text is then a view into `utf8`, else into `room`.
// Made in place for every field of every contact.
[[gnu::always_inline]] inline std::string_view stored_text(std::string_view utf8, size_t width,
                                                           std::string_view what,
                                                           std::vector<Loss>& losses,
                                                           TextRoom& room, bool on_one_line) {
    std::string_view bytes = utf8;
    bool changed = false;
    if (!platform::is_printable_ascii(bytes)) [[unlikely]]
        bytes = converted_text(bytes, room, on_one_line, changed);
    bytes = trim_right_view(bytes);
    if (changed) [[unlikely]]
        report_conversion(room.original, bytes.substr(0, width), what, losses);
    if (bytes.size() > width) [[unlikely]]
        bytes = cut_text(bytes, width, what, losses);
    return bytes;
}

// A field's text stored. Printable ASCII of at most the field's width, as
// most texts are, is the field as it stands once padded with spaces, which
// one look at its 32 bytes tells.
void store_field(Field& field, std::string_view utf8, std::string_view what,
                 std::vector<Loss>& losses, TextRoom& room) {
    if (utf8.size() <= kFieldWidth) {
        Field padded = blank_field();
        std::copy(utf8.begin(), utf8.end(), padded.begin());
        if (is_printable_ascii(padded)) [[likely]] {
            field = padded;
            return;
        }
    }
    set_field(field, stored_text(utf8, kFieldWidth, what, losses, room, true));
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
    // The names without their spaces, as looked up for every contact; only
    // place() names a category while contacts are added.
    std::array<std::string, kCategoryCount> names;

    explicit CategoryPlaces(CategoryTable& c) : categories(c) {
        for (int k = 0; k < kCategoryCount; ++k)
            names[k] = trim(categories.names[k]);
    }

    // The category of the name: the one that bears it, else the first that
    // has neither a name nor records; uncategorized when every one is taken.
    int16_t place(std::string_view name, std::vector<Loss>& losses) {
        if (name.empty()) return 0;
        for (int c = 1; c < kCategoryCount; ++c) {
            if (same_ignoring_case(names[c], name)) return static_cast<int16_t>(c);
        }
        for (int c = 1; c < kCategoryCount; ++c) {
            if (names[c].empty() && !used[c]) {
                categories.names[c] = pad(name, kCategoryNameWidth);
                names[c] = trim(categories.names[c]);
                return static_cast<int16_t>(c);
            }
        }
        losses.push_back({"category not kept", "category " + quoted(platform::cp437_to_utf8(name)) +
                                                   " not kept: all 16 categories are taken, the "
                                                   "contact is uncategorized"});
        return 0;
    }
};

std::string contact_label(const std::string& source, size_t number) {
    return source + ": contact " + std::to_string(number);
}

// The kind of a thing not kept is its name before the quoted text:
// "country" of `country "Hungary"`.
Loss not_kept_loss(const std::string& what) {
    size_t quote = what.find(" \"");
    return {what.substr(0, quote) + " not kept", what + " not kept"};
}

// Whether a category name is no category's: blank, or uncategorized's own.
bool names_no_category(std::string_view name) {
    name = trim_view(name);
    return name.empty() || same_ignoring_case(name, kUncategorized);
}

// The category name of a record as a contact's compares with it.
std::string category_identity(std::string_view name) {
    return names_no_category(name) ? std::string() : upper(trim(name));
}

// A hash of the fields, eight bytes at a time. Records alike in their
// fields share it whatever their category, so that a contact whose category
// a later group card may still give finds them.
uint64_t fields_hash(const Record& record) {
    uint64_t h = 0x243F6A8885A308D3ULL;
    auto mix = [&](uint64_t word) {
        h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 32;
    };
    for (const auto& f : record.fields) {
        for (size_t k = 0; k < f.size(); k += 8) {
            uint64_t word;
            std::memcpy(&word, f.data() + k, 8);
            mix(word);
        }
    }
    return h;
}

int category_of(const Record& r) {
    return r.category >= 0 && r.category < kCategoryCount ? r.category : 0;
}

// Pieces of an export handed to its target at a time.
constexpr size_t kExportPiece = 64 * 1024;

// How many records with the same first UID came before, for each record in
// turn: an open-addressed table of the UIDs seen, held in two flat arrays
// (one pass over a chained hash map's nodes cost a tenth of the export),
// kept at most half full.
struct TwinCounts {
    std::vector<UidBits> seen;  // {0, 0} marks a free slot: no UID has those bits
    std::vector<int> counts;
    size_t used = 0;

    // Room for `expected` UIDs without growing: growing moves every UID to
    // memory of its own, and each look-up there waits for the memory.
    explicit TwinCounts(size_t expected) {
        size_t slots = 16;
        while (slots < 2 * expected)
            slots *= 2;
        seen.resize(slots);
        counts.resize(slots);
    }

    // Where the look-up of `bits` starts: asked of the cache a little before
    // it, as the table is larger than the cache and each look-up would
    // otherwise wait for the memory.
    const UidBits* first_place(const UidBits& bits) const { return &seen[first_slot(bits)]; }
    // The number of earlier records with `first`, counting this one in.
    int earlier(const UidBits& first) {
        size_t at = slot(first);
        if (seen[at] == first) return counts[at]++;
        if (2 * ++used > seen.size()) {
            grow();
            at = slot(first);
        }
        seen[at] = first;
        counts[at] = 1;
        return 0;
    }

private:
    size_t first_slot(const UidBits& bits) const {
        // The bits are already hash bits; the multiplication spreads the
        // ones the version and variant fixed.
        auto at = static_cast<size_t>((bits.high ^ bits.low) * 0x9E3779B97F4A7C15ULL >> 20);
        return at & (seen.size() - 1);
    }
    // Where `bits` are, or the free slot where they go.
    size_t slot(const UidBits& bits) const {
        for (size_t at = first_slot(bits);; at = (at + 1) & (seen.size() - 1)) {
            if (seen[at] == bits || seen[at] == UidBits{}) return at;
        }
    }
    void grow() {
        std::vector<UidBits> old_seen(2 * seen.size());
        std::vector<int> old_counts(2 * seen.size());
        old_seen.swap(seen);
        old_counts.swap(counts);
        for (size_t k = 0; k < old_seen.size(); ++k) {
            if (old_seen[k] == UidBits{}) continue;
            size_t at = slot(old_seen[k]);
            seen[at] = old_seen[k];
            counts[at] = old_counts[k];
        }
    }
};

// Writes what `produce` hands its writer to the output, a piece at a time,
// and closes it: a replaced file stays whole until the new one is complete.
void write_in_pieces(platform::Output output,
                     const std::function<void(const ExportWriter&)>& produce) {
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

std::string too_many_records(int highest) {
    return std::string(kDataFileName) + " holds more records than the " +
           std::to_string(highest + 1) +
           " the phone book has room for here (the program shows it read-only)";
}

std::string too_many_records(const RecordTable& table) {
    return too_many_records(table.highest);
}

}  // namespace

bool load_phone_book(RecordTable& table, CategoryTable& categories, std::ostream& err,
                     std::string_view refused) {
    try {
        size_record_table(table, platform::free_memory_bytes());
        if (!platform::file_exists(kDataFileName)) return true;
        if (read_data_file(kDataFileName, table, categories)) return true;
        write_report_line(err, too_many_records(table) + "; nothing " + std::string(refused));
    } catch (const platform::Failure& failure) {
        write_report_line(err, std::string("cannot read ") + kDataFileName + ": " +
                                   read_failure_message(failure.code));
    }
    return false;
}

namespace {

// A UID in the form of a UUID as a card's UID is compared ("0A1B2C3D-...",
// upper case), held as its 16 bytes: most cards have one.
struct PackedUuid {
    std::array<unsigned char, 16> bytes;
};
constexpr size_t kUuidTextLength = 36;
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

bool pack_uuid(std::string_view text, PackedUuid& uuid) {
    static constexpr auto kDigitValue = [] {
        std::array<unsigned, 256> value{};
        value.fill(16);
        for (unsigned d = 0; d < 16; ++d)
            value[static_cast<unsigned char>(kUpperHexDigits[d])] = d;
        return value;
    }();
    if (text.size() != kUuidTextLength || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return false;
    // The digits in pairs, between the dashes; a byte that is no digit
    // reads as 16, which no digit's value reaches.
    constexpr unsigned char kPairAt[16] = {0,  2,  4,  6,  9,  11, 14, 16,
                                           19, 21, 24, 26, 28, 30, 32, 34};
    unsigned no_digit = 0;
    for (size_t k = 0; k < 16; ++k) {
        unsigned high = kDigitValue[static_cast<unsigned char>(text[kPairAt[k]])];
        unsigned low = kDigitValue[static_cast<unsigned char>(text[kPairAt[k] + 1])];
        no_digit |= high | low;
        uuid.bytes[k] = static_cast<unsigned char>(high << 4 | low);
    }
    return no_digit < 16;
}

std::string uuid_text(const PackedUuid& uuid) {
    std::string text;
    for (size_t k = 0; k < 16; ++k) {
        if (k == 4 || k == 6 || k == 8 || k == 10) text += '-';
        text += kUpperHexDigits[uuid.bytes[k] >> 4];
        text += kUpperHexDigits[uuid.bytes[k] & 15];
    }
    return text;
}

// The records added, by the UID of their card, for the group cards that
// name their members. Most files hold no group: until the first group looks
// a member up, the UIDs are only noted one after the other (a map entry for
// every card cost more than the rest of adding it), a UUID as its 16 bytes
// and any other UID in one text.
struct AddedByUid {
    struct NotedUuid {
        PackedUuid uuid;
        int position;
    };
    struct NotedText {
        size_t at, length;
        int position;
    };
    std::vector<NotedUuid> uuids;
    std::string texts;
    std::vector<NotedText> noted_texts;
    std::unordered_map<std::string, int> position_of;
    bool mapped = false;

    // `room`: how many more records the phone book can take, of which this
    // is one.
    void add(std::string_view uid, int position, size_t room) {
        if (mapped) {
            position_of[std::string(uid)] = position;
            return;
        }
        PackedUuid uuid;
        if (pack_uuid(uid, uuid)) {
            // Room for a UUID for every record the phone book can still
            // take, made at once: memory not used is never touched, where
            // growing would copy the list again and again.
            if (uuids.empty()) uuids.reserve(room);
            uuids.push_back({uuid, position});
            return;
        }
        noted_texts.push_back({texts.size(), uid.size(), position});
        texts.append(uid);
    }
    // The record last added with the UID, or nullptr.
    const int* find(const std::string& uid) {
        if (!mapped) {
            // A UID is a UUID or not: the same UID is never in both lists.
            for (const auto& n : uuids)
                position_of[uuid_text(n.uuid)] = n.position;
            for (const auto& n : noted_texts)
                position_of[texts.substr(n.at, n.length)] = n.position;
            mapped = true;
            uuids = std::vector<NotedUuid>();
            texts = std::string();
            noted_texts = std::vector<NotedText>();
        }
        auto it = position_of.find(uid);
        return it == position_of.end() ? nullptr : &it->second;
    }
};

// The unmatched records with the fields of `record`: the first whose
// category has the name `category` too, and the first of any category.
struct EqualRecords {
    int whole = -1, fields = -1;
};

EqualRecords equal_records(const RecordIndex& index, const Record& record,
                           std::string_view category) {
    EqualRecords equal;
    if (index.positions.empty()) return equal;
    std::string key = category_identity(category);
    uint64_t h = fields_hash(record);
    size_t mask = index.positions.size() - 1;
    for (size_t slot = h & mask; index.positions[slot] >= 0; slot = (slot + 1) & mask) {
        int p = index.positions[slot];
        if (index.hashes[slot] != h || index.matched[p]) continue;
        const Record& r = index.table->records[p];
        if (r.fields != record.fields) continue;
        if (equal.fields < 0) equal.fields = p;
        if (index.category_keys[category_of(r)] == key) {
            equal.whole = p;
            return equal;
        }
    }
    return equal;
}

// The adding of one file's contacts, one contact at a time.
struct AddingRun {
    RecordTable& table;
    CategoryTable& categories;
    std::string source;
    ImportReport& report;
    CategoryPlaces places{categories};
    StoredContact contact;      // the contact being added, its room used again
    Record without_room;        // its fields when the phone book has no room left
    RecordIndex already_there;  // the phone book before this file
    size_t number = 0;          // of the contact in the file
    size_t first_without_room = 0;
    ImportCounts counts;
    // Groups name their members by UID, before or after the members' cards.
    AddedByUid added;
    std::unordered_map<std::string, std::string> group_of;  // UID: its first group's name
    // A contact without a category, with a UID, whose fields a record of the
    // phone book has: whether it is already there depends on the category
    // a group card further on may give it, so it waits for the file's end.
    struct Waiting {
        size_t number;
        std::string uid, name;
        int alike;  // the phone book's record with the same fields
        std::vector<Loss> losses;
    };
    std::vector<Waiting> waiting;

    AddingRun(RecordTable& t, CategoryTable& c, std::string s, ImportReport& r)
        : table(t), categories(c), source(std::move(s)), report(r) {
        for (int p = 0; p <= table.last; ++p) {
            int category = table.records[p].category;
            if (category >= 0 && category < kCategoryCount) places.used[category] = true;
        }
        // An emptied phone book keeps one empty record: the first contact takes it.
        if (table.last == 0 && empty_record(table.records[0])) table.last = -1;
        already_there = index_records(table, categories);
    }
};

void no_room_for(AddingRun& run, size_t number) {
    ++run.counts.not_written;
    if (run.first_without_room == 0 || number < run.first_without_room)
        run.first_without_room = number;
}

// A contact added, named in the report when it lost something.
void counted_added(AddingRun& run, std::string_view name, size_t number,
                   const std::vector<Loss>& losses) {
    ++run.counts.added;
    if (losses.empty()) return;
    ++run.counts.with_losses;
    report_contact(run.report, contact_label(run.source, number) + " (" + one_line(name) + ")",
                   losses);
}

// A category name as the phone book would hold it; "" for none.
std::string stored_category(std::string_view name) {
    std::vector<Loss> ignored;
    TextRoom room;
    std::string category =
        trim(stored_text(name, kCategoryNameWidth, "Category", ignored, room, false));
    return is_address_book_group(category) ? std::string() : category;
}

// A group card gives its name as the category of each member that has none:
// the members added before it now, the others as they come.
void take_group(AddingRun& run, const RecordViews& group) {
    report_contact(run.report, contact_label(run.source, run.number),
                   {{"group skipped", "group " + quoted_lost_text(one_line(group.category)) +
                                          " skipped, its name is its members' category"}});
    std::string category = stored_category(group.category);
    if (category.empty()) return;
    for (const auto& member : group.members) {
        const int* added = run.added.find(member);
        if (!added) {
            run.group_of.emplace(member, std::string(group.category));
            continue;
        }
        Record& record = run.table.records[*added];
        if (record.category != 0) continue;
        std::vector<Loss> no_room;  // all 16 taken: the member stays uncategorized
        record.category = run.places.place(category, no_room);
        run.places.used[record.category] = true;
    }
}

// The card's views are the run's to change: a member of a group read
// before it gets the group's name as its category.
void add_contact(AddingRun& run, RecordViews& card) {
    ++run.number;
    if (card.group) return take_group(run, card);
    bool no_group = card.uid.empty() || run.group_of.empty();
    auto group = no_group ? run.group_of.end() : run.group_of.find(std::string(card.uid));
    if (group != run.group_of.end() && trim_view(card.category).empty())
        card.category = group->second;
    // The record is made where it is added, when there is room: no copy
    // of it is made. One that is not added leaves the place empty again.
    RecordTable& table = run.table;
    bool room = table.last < table.highest;
    StoredContact& contact = run.contact;
    contact.record = room ? &table.records[table.last + 1] : &run.without_room;
    Record& record = *contact.record;
    auto left_out = [&](int& count) {
        ++count;
        if (room) record = Record{};
    };
    store_contact(card, contact);
    if (!contact.refused.empty()) {
        left_out(run.counts.skipped);
        report_contact(
            run.report, contact_label(run.source, run.number),
            {{"skipped, its character set is not read here", "skipped, " + contact.refused}});
        return;
    }
    if (!has_name(contact)) {
        left_out(run.counts.skipped);
        report_contact(run.report, contact_label(run.source, run.number),
                       {{"skipped, it has no name", "skipped, it has no name"}});
        return;
    }
    EqualRecords equal = equal_records(run.already_there, record, contact.category);
    if (equal.fields >= 0 && contact.category.empty() && !card.uid.empty()) {
        run.waiting.push_back({run.number, std::string(card.uid), one_line(card.fields[kName]),
                               equal.fields, std::move(contact.losses)});
        if (room) record = Record{};
        return;
    }
    if (equal.whole >= 0) {
        run.already_there.matched[equal.whole] = true;
        left_out(run.counts.already_there);
        return;
    }
    if (!room) {
        no_room_for(run, run.number);
        return;
    }
    ++table.last;
    record.category = run.places.place(contact.category, contact.losses);
    run.places.used[record.category] = true;
    if (!card.uid.empty())
        run.added.add(card.uid, table.last, static_cast<size_t>(table.highest - table.last + 1));
    counted_added(run, card.fields[kName], run.number, contact.losses);
}

// The contacts that waited for the groups of the file, now that every
// group is known: already there, or added after the others.
void take_waiting(AddingRun& run) {
    RecordTable& table = run.table;
    for (auto& w : run.waiting) {
        auto group = run.group_of.find(w.uid);
        std::string category = group == run.group_of.end() ? "" : stored_category(group->second);
        const Record alike = table.records[w.alike];
        if (take_equal_record(run.already_there, alike, category)) {
            ++run.counts.already_there;
            continue;
        }
        if (table.last >= table.highest) {
            no_room_for(run, w.number);
            continue;
        }
        Record& record = table.records[++table.last];
        record = alike;
        record.selection = 0;
        record.category = run.places.place(category, w.losses);
        run.places.used[record.category] = true;
        counted_added(run, w.name, w.number, w.losses);
    }
    run.waiting.clear();
}

ImportCounts finish_adding(AddingRun& run) {
    take_waiting(run);
    if (run.counts.not_written > 0) {
        run.report.line(run.source + ": contacts " + std::to_string(run.first_without_room) +
                        " to " + std::to_string(run.number) + ": " +
                        std::to_string(run.counts.not_written) +
                        " not written, the phone book is full at " +
                        std::to_string(run.table.highest + 1) + " records");
    }
    return run.counts;
}

void add_up(ImportCounts& total, const ImportCounts& c) {
    total.added += c.added;
    total.with_losses += c.with_losses;
    total.skipped += c.skipped;
    total.not_written += c.not_written;
    total.already_there += c.already_there;
}

}  // namespace

void store_contact(const RecordViews& texts, StoredContact& contact) {
    contact.category.clear();
    contact.losses.clear();
    contact.refused = texts.refused;
    if (!texts.refused.empty()) {
        *contact.record = Record{};
        return;
    }
    contact.record->category = 0;
    contact.record->selection = 0;
    TextRoom room;
    for (int f = 0; f < kFieldCount; ++f)
        store_field(contact.record->fields[f], texts.fields[f], kFieldNames[f], contact.losses,
                    room);
    if (!has_name(contact)) return;
    std::string_view category = trim_view(
        stored_text(texts.category, kCategoryNameWidth, "Category", contact.losses, room, false));
    // What reads as a group once stored would be taken as one when read back.
    if (!is_address_book_group(category) && !names_no_category(category))
        contact.category.assign(category);
    for (const auto& what : texts.not_kept)
        contact.losses.push_back(not_kept_loss(what));
}

bool has_name(const StoredContact& contact) {
    // A Name of spaces only (tabs too become spaces) is no name.
    return !blank(contact.record->fields[kName]);
}

RecordIndex index_records(const RecordTable& table, const CategoryTable& categories) {
    RecordIndex index;
    index.table = &table;
    for (int c = 1; c < kCategoryCount; ++c)
        index.category_keys[c] = category_identity(categories.names[c]);
    size_t records = 0;
    for (int p = 0; p <= table.last; ++p)
        records += !empty_record(table.records[p]);
    if (records == 0) return index;  // into an empty phone book: nothing to compare
    size_t slots = 16;
    while (slots < 2 * records)
        slots *= 2;
    index.hashes.resize(slots);
    index.positions.assign(slots, -1);
    index.matched.assign(static_cast<size_t>(table.last) + 1, false);
    for (int p = 0; p <= table.last; ++p) {
        const Record& r = table.records[p];
        if (empty_record(r)) continue;
        uint64_t h = fields_hash(r);
        size_t slot = h & (slots - 1);
        while (index.positions[slot] >= 0)
            slot = (slot + 1) & (slots - 1);
        index.hashes[slot] = h;
        index.positions[slot] = p;
    }
    return index;
}

bool take_equal_record(RecordIndex& index, const Record& record, std::string_view category) {
    int p = equal_records(index, record, category).whole;
    if (p < 0) return false;
    index.matched[p] = true;
    return true;
}

ImportCounts add_contacts(RecordTable& table, CategoryTable& categories,
                          const std::vector<RecordTexts>& contacts, const std::string& source,
                          std::vector<std::string>& report) {
    ImportReport lines;
    lines.line = [&](std::string_view line) { report.emplace_back(line); };
    lines.verbose = true;
    AddingRun run(table, categories, source, lines);
    RecordViews views;
    for (const auto& contact : contacts) {
        set_record_views(views, contact);
        add_contact(run, views);
    }
    return finish_adding(run);
}

bool read_contacts(const std::string& text, std::vector<RecordTexts>& contacts) {
    ContactReader reader;
    return read_contacts(reader, text, true,
                         [&](RecordViews& c) { contacts.push_back(record_texts(c)); });
}

namespace {

// An export under way: the records go out a batch at a time, each card or
// row made straight into the piece that goes to the writer when full.
struct ExportRun {
    ExportFormat format;
    const ExportWriter& write;
    std::vector<std::string>& report;
    std::array<std::string, kCategoryCount> category_texts;
    // Records alike in every field share their first UID; each twin after
    // the first gets its own from the count of those before it.
    TwinCounts twins;
    std::vector<const Record*> exported;  // of a batch
    std::vector<RecordHash> hashes;
    std::vector<UidBits> first_uids;  // of the hashes
    ExportedParts parts;
    ExportedContact contact;                                     // of an LDIF entry
    std::unordered_map<std::string, int> dns;                    // LDIF: how often each was given
    std::array<std::vector<std::string>, kCategoryCount> lists;  // LDIF: each category's dns
    std::string rows;                                            // the CSV or LDIF piece
    std::vector<char> cards;  // the vCard piece, with room for one more card
    size_t cards_used = 0;

    // `expected`: about how many records there are.
    ExportRun(ExportFormat f, const CategoryTable& categories, size_t expected,
              const ExportWriter& w, std::vector<std::string>& r)
        : format(f), write(w), report(r), twins(f == ExportFormat::kVcard ? expected : 0) {
        for (int c = 0; c < kCategoryCount; ++c) {
            Record of_category;
            of_category.category = static_cast<int16_t>(c);
            category_texts[c] = category_text(of_category, categories);
        }
        if (format == ExportFormat::kCsv) {
            rows.reserve(kExportPiece + kExportPiece / 4);
            append_csv_row(rows, csv_header());
        } else {
            cards.resize(kExportPiece + kLongestRecordCard);
        }
    }
    const std::string& category_of(const Record& r) const {
        bool categorized = r.category >= 0 && r.category < kCategoryCount;
        return category_texts[categorized ? r.category : 0];
    }
};

void write_card(ExportRun& run, const Record& r, RecordHash hash, UidBits first) {
    int earlier = run.twins.earlier(first);
    char uid[kUidTextLength];
    put_uid_text(uid, earlier == 0 ? first : uid_bits(hash, earlier));
    set_exported_parts(run.parts, r);
    char* end = put_vcard(run.cards.data() + run.cards_used, run.parts, run.category_of(r),
                          std::string_view(uid, kUidTextLength));
    run.cards_used = static_cast<size_t>(end - run.cards.data());
    if (run.cards_used >= kExportPiece) {
        run.write(std::string_view(run.cards.data(), run.cards_used));
        run.cards_used = 0;
    }
}

void export_records(ExportRun& run, std::span<const Record> records, int first_position) {
    run.exported.clear();
    for (size_t k = 0; k < records.size(); ++k) {
        const Record& r = records[k];
        if (empty_record(r)) continue;
        if (blank(r.fields[kName])) {
            run.report.push_back("record " + std::to_string(first_position + k + 1) +
                                 " not exported: it has no name");
            continue;
        }
        run.exported.push_back(&r);
    }
    if (run.format == ExportFormat::kLdif) {
        for (const Record* r : run.exported) {
            const std::string& category = run.category_of(*r);
            set_exported_contact(run.contact, *r, category, UidBits{});
            std::string dn = ldif_dn(run.contact);
            if (int earlier = run.dns[ldif_dn_key(dn)]++; earlier > 0)
                dn = ldif_dn(run.contact, earlier);
            append_ldif_entry(run.rows, run.contact, dn);
            if (!category.empty()) run.lists[r->category].push_back(std::move(dn));
            if (run.rows.size() >= kExportPiece) {
                run.write(run.rows);
                run.rows.clear();
            }
        }
        return;
    }
    if (run.format == ExportFormat::kCsv) {
        for (const Record* r : run.exported) {
            append_csv_record(run.rows, *r, run.category_of(*r));
            if (run.rows.size() >= kExportPiece) {
                run.write(run.rows);
                run.rows.clear();
            }
        }
        return;
    }
    // The vCards' UIDs hash each record's content, two records at a time.
    const std::vector<const Record*>& e = run.exported;
    run.hashes.resize(e.size());
    size_t k = 0;
    for (; k + 1 < e.size(); k += 2) {
        auto pair =
            record_hashes(*e[k], run.category_of(*e[k]), *e[k + 1], run.category_of(*e[k + 1]));
        run.hashes[k] = pair[0];
        run.hashes[k + 1] = pair[1];
    }
    if (k < e.size()) run.hashes[k] = record_hash(*e[k], run.category_of(*e[k]));
    run.first_uids.resize(e.size());
    for (k = 0; k < e.size(); ++k)
        run.first_uids[k] = uid_bits(run.hashes[k], 0);
    constexpr size_t kAhead = 8;  // cards made while a twin count's slot comes in
    for (k = 0; k < e.size(); ++k) {
        // Inline here: a function that only prefetches counts as doing
        // nothing, and the compiler leaves out the call.
        if (k + kAhead < e.size())
            __builtin_prefetch(run.twins.first_place(run.first_uids[k + kAhead]));
        write_card(run, *e[k], run.hashes[k], run.first_uids[k]);
    }
}

void finish_export(ExportRun& run) {
    // A category is a mailing list of its records, as Thunderbird keeps one.
    for (int c = 0; c < kCategoryCount; ++c)
        if (!run.lists[c].empty()) append_ldif_list(run.rows, run.category_texts[c], run.lists[c]);
    if (!run.rows.empty()) run.write(run.rows);
    if (run.cards_used > 0) run.write(std::string_view(run.cards.data(), run.cards_used));
}

}  // namespace

void write_exported(const RecordTable& table, const CategoryTable& categories, ExportFormat format,
                    const ExportWriter& write, std::vector<std::string>& report) {
    ExportRun run(format, categories, static_cast<size_t>(table.last + 1), write, report);
    std::vector<Record> batch;
    for (int p = 0; p <= table.last; ++p)
        batch.push_back(table.records[p]);
    export_records(run, batch, 0);
    finish_export(run);
}

std::string exported_text(const RecordTable& table, const CategoryTable& categories,
                          ExportFormat format, std::vector<std::string>& report) {
    std::string text;
    write_exported(
        table, categories, format, [&](std::string_view piece) { text += piece; }, report);
    return text;
}

namespace {

constexpr size_t kStandardInputPiece = 64 * 1024;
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

// Reads `file` ("-": standard input) a piece at a time into `reader`;
// `take` gets each contact. False when the file is neither vCards, LDIF nor CSV.
// With `only_format`, stops once the format is known.
bool read_contact_file(const std::string& file, std::istream& in, ContactReader& reader,
                       bool only_format, const std::function<void(RecordViews&)>& take) {
    bool known = true;
    // The format is told by the first row or card: the reader then gets a
    // small part of a piece at a time, not to read the whole piece first.
    size_t part = only_format ? kFormatPart : std::string_view::npos;
    auto use = [&](std::string_view piece, bool end) -> size_t {
        for (size_t at = 0;; at += part) {
            bool last = piece.size() - at <= part;
            known = read_contacts(reader, piece.substr(at, part), end && last, take);
            if (!known || (only_format && format_known(reader))) return platform::kStopReading;
            if (last) return piece.size();
        }
    };
    if (file != "-") {
        platform::read_file_in_pieces(file, use);
        return known;
    }
    std::string piece(kStandardInputPiece, '\0');
    for (bool end = false; !end;) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        size_t n = static_cast<size_t>(in.gcount());
        end = n < piece.size();
        if (use(std::string_view(piece.data(), n), end) == platform::kStopReading) break;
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
            if (!read_contact_file(file, in, reader, true, [](RecordViews&) {})) {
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
        AddingRun run(table, categories, source_name(file), report);
        ContactReader reader;
        try {
            if (!read_contact_file(file, in, reader, false,
                                   [&](RecordViews& c) { add_contact(run, c); })) {
                write_report_line(err, neither_text(file));
                return kConversionRefused;
            }
        } catch (const platform::Failure& failure) {
            write_report_line(err, "cannot read " + source_name(file) + ": " +
                                       read_failure_message(failure.code) + "; nothing imported");
            return kConversionRefused;
        }
        add_up(total, finish_adding(run));
    }
    finish_report(report);
    if (total.added > 0) {
        try {
            write_in_pieces(
                platform::open_replacing_file(kDataFileName),
                [&](const ExportWriter& write) { write_data_file(table, categories, write); });
        } catch (const platform::Failure& failure) {
            write_report_line(err, std::string("cannot write ") + kDataFileName + ": " +
                                       failure_text(failure) + "; nothing imported");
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

namespace {

// What stopped an export, in the order the report names it: the phone book
// that cannot be read, or is too big, before the target that cannot be
// written.
struct ExportStop {
    std::string read_failure;  // the whole report line
    std::string write_failure;
};

// Reads the phone book a batch at a time into `run`; false, with the line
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
                stop.write_failure = failure_text(failure);
            }
        }
        return open;
    };
    ExportWriter write = [&](std::string_view piece) {
        if (!opened() || !stop.write_failure.empty()) return;
        try {
            target.write(piece);
        } catch (const platform::Failure& failure) {
            stop.write_failure = failure_text(failure);
        }
    };
    CategoryTable categories;
    size_t expected = expected_records(highest);
    std::optional<ExportRun> run;
    bool read =
        read_phone_book(categories, highest, stop, [&](std::span<const Record> records, int first) {
            if (!run) run.emplace(format, categories, expected, write, report);
            if (stop.write_failure.empty()) export_records(*run, records, first);
        });
    if (read && stop.write_failure.empty()) {
        if (!run) run.emplace(format, categories, expected, write, report);
        finish_export(*run);
        try {
            // An empty phone book makes an empty file.
            if (opened() && stop.write_failure.empty()) target.close();
        } catch (const platform::Failure& failure) {
            stop.write_failure = failure_text(failure);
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
                        [&](std::string_view piece) { platform::write_output(output, piece); },
                        [&] { platform::close_output(output); }};
    if (file == "-") {
        target = {platform::check_export_to_standard_output,
                  [&](std::string_view piece) { out.write(piece.data(), piece.size()); },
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
