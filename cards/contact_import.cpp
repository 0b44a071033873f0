#include "cards/contact_import.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <unordered_map>

#include "cards/contact_reader.h"
#include "cards/record_index.h"
#include "core/failure_messages.h"
#include "core/text.h"
#include "data/data_file.h"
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

// Buffers for the texts of a contact that are not stored as they stand.
struct TextBuffers {
    std::string joined, converted;
    std::string original;  // the text as written, when it was not kept so
};

// A text that is not printable ASCII in code page 437, its lines joined
// for a field (`one_line`); `changed` tells whether a character was not
// kept as it was.
[[gnu::noinline]] std::string_view converted_text(std::string_view utf8, TextBuffers& buffers,
                                                  bool on_one_line, bool& changed) {
    std::string_view bytes = on_one_line ? one_line(utf8, buffers.joined) : utf8;
    if (platform::is_printable_ascii(bytes)) return bytes;
    platform::Cp437Conversion c = platform::utf8_to_cp437_transliterated(bytes);
    changed = !c.changes.empty();
    if (changed) buffers.original.assign(bytes);
    buffers.converted = std::move(c.bytes);
    return buffers.converted;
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
// no line break: the text is then a view into `utf8`, else into `buffers`.
// Inline: it runs for every field of every contact.
[[gnu::always_inline]] inline std::string_view stored_text(std::string_view utf8, size_t width,
                                                           std::string_view what,
                                                           std::vector<Loss>& losses,
                                                           TextBuffers& buffers, bool on_one_line) {
    std::string_view bytes = utf8;
    bool changed = false;
    if (!platform::is_printable_ascii(bytes)) [[unlikely]]
        bytes = converted_text(bytes, buffers, on_one_line, changed);
    bytes = trim_right_view(bytes);
    if (changed) [[unlikely]]
        report_conversion(buffers.original, bytes.substr(0, width), what, losses);
    if (bytes.size() > width) [[unlikely]]
        bytes = cut_text(bytes, width, what, losses);
    return bytes;
}

// A field's text stored. Printable ASCII of at most the field's width, as
// most texts are, is the field as it stands once padded with spaces, which
// one look at its 32 bytes tells.
void store_field(Field& field, std::string_view utf8, std::string_view what,
                 std::vector<Loss>& losses, TextBuffers& buffers) {
    if (utf8.size() <= kFieldWidth) {
        Field padded = blank_field();
        std::copy(utf8.begin(), utf8.end(), padded.begin());
        if (is_printable_ascii(padded)) [[likely]] {
            field = padded;
            return;
        }
    }
    set_field(field, stored_text(utf8, kFieldWidth, what, losses, buffers, true));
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

    // `free`: how many more records the phone book can take, of which this
    // is one.
    void add(std::string_view uid, int position, size_t free) {
        if (mapped) {
            position_of[std::string(uid)] = position;
            return;
        }
        PackedUuid uuid;
        if (pack_uuid(uid, uuid)) {
            // Room for a UUID for every record the phone book can still
            // take, made at once: memory not used is never touched, where
            // growing would copy the list again and again.
            if (uuids.empty()) uuids.reserve(free);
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
            std::string().swap(texts);  // an empty string assigned keeps the memory
            noted_texts = std::vector<NotedText>();
        }
        auto it = position_of.find(uid);
        return it == position_of.end() ? nullptr : &it->second;
    }
};

// The adding of one file's contacts, one contact at a time.
struct AddingRun {
    RecordTable& table;
    CategoryTable& categories;
    std::string source;
    ImportReport& report;
    CategoryPlaces places{categories};
    StoredContact contact;      // the contact being added, its buffers used again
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
    std::string joined;
    report_contact(
        run.report,
        contact_label(run.source, number) + " (" + std::string(one_line(name, joined)) + ")",
        losses);
}

// A category name as the phone book would hold it; "" for none.
std::string stored_category(std::string_view name) {
    std::vector<Loss> ignored;
    TextBuffers buffers;
    std::string category =
        trim(stored_text(name, kCategoryNameWidth, "Category", ignored, buffers, false));
    return is_address_book_group(category) ? std::string() : category;
}

// A group card gives its name as the category of each member that has none:
// the members added before it now, the others as they come.
void take_group(AddingRun& run, const RecordTexts& group) {
    std::string joined;
    report_contact(
        run.report, contact_label(run.source, run.number),
        {{"group skipped", "group " + quoted_lost_text(one_line(group.category, joined)) +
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
void add_contact(AddingRun& run, RecordTexts& card) {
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
        std::string joined;
        run.waiting.push_back({run.number, std::string(card.uid),
                               std::string(one_line(card.fields[kName], joined)), equal.fields,
                               std::move(contact.losses)});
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

}  // namespace

std::string too_many_records(int highest) {
    return std::string(kDataFileName) + " holds more records than the " +
           std::to_string(highest + 1) +
           " the phone book has room for here (the program shows it read-only)";
}

bool load_phone_book(RecordTable& table, CategoryTable& categories, std::ostream& err,
                     std::string_view refused, int highest) {
    try {
        allocate_record_table(
            table, highest >= 0 ? highest : highest_index_for(platform::free_memory_bytes()));
        if (!platform::file_exists(kDataFileName)) return true;
        if (read_data_file(kDataFileName, table, categories)) return true;
        write_report_line(err,
                          too_many_records(table.highest) + "; nothing " + std::string(refused));
    } catch (const platform::Failure& failure) {
        write_report_line(err, std::string("cannot read ") + kDataFileName + ": " +
                                   read_failure_message(failure.code));
    }
    return false;
}

void store_contact(const RecordTexts& texts, StoredContact& contact) {
    contact.category.clear();
    contact.losses.clear();
    contact.refused = texts.refused;
    if (!texts.refused.empty()) {
        *contact.record = Record{};
        return;
    }
    contact.record->category = 0;
    contact.record->selection = 0;
    TextBuffers buffers;
    for (int f = 0; f < kFieldCount; ++f)
        store_field(contact.record->fields[f], texts.fields[f], kFieldNames[f], contact.losses,
                    buffers);
    if (!has_name(contact)) return;
    std::string_view category = trim_view(stored_text(texts.category, kCategoryNameWidth,
                                                      "Category", contact.losses, buffers, false));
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

ImportCounts add_contacts(RecordTable& table, CategoryTable& categories,
                          const std::vector<RecordTexts>& contacts, const std::string& source,
                          std::vector<std::string>& report) {
    ImportReport lines;
    lines.line = [&](std::string_view line) { report.emplace_back(line); };
    lines.verbose = true;
    AddingRun run(table, categories, source, lines);
    RecordTexts texts;  // a copy the run may change, its buffers used again
    for (const auto& contact : contacts) {
        texts = contact;
        add_contact(run, texts);
    }
    return finish_adding(run);
}

std::optional<ImportCounts> add_read_contacts(
    RecordTable& table, CategoryTable& categories, const std::string& source, ImportReport& report,
    const std::function<bool(const ContactTaker& take)>& read) {
    AddingRun run(table, categories, source, report);
    if (!read([&](RecordTexts& c) { add_contact(run, c); })) return std::nullopt;
    return finish_adding(run);
}

bool read_contacts(const std::string& text, std::vector<RecordTexts>& contacts) {
    ContactReader reader;
    return read_contacts(reader, text, true, [&](RecordTexts& c) { contacts.push_back(c); });
}
