#include "export/vdir_sync.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <memory>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/failure_messages.h"
#include "core/text.h"
#include "data/data_file.h"
#include "export/card_writer.h"
#include "export/contact_import.h"
#include "export/import_report.h"
#include "export/sync_state.h"
#include "export/vcard.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace {

// A card file of the folder as this run finds it.
struct CardFile {
    std::string name;
    std::string bytes;
    // Compared with the state's hash first, so a card with the same bytes needs no conversion.
    uint64_t hash = 0;
    bool readable = false;
    // Once converted: whether it gives a record, the record and its key,
    // and the report lines of what the record could not hold.
    bool converted = false;
    bool usable = false;
    Record record;
    std::string key;
    std::vector<std::string> losses;
    bool lossy = false;
    // An index into the old state's entries; -1 marks a card the state doesn't know, -2 one that
    // pair() matched with a record of equal key, which merge() must not add again.
    int entry = -1;  // the state's contact it is
};

// A record that takes part in the sync, neither empty nor nameless. Its position is the index in
// table_.records, which differs from its index in records_ once a record has been left out.
struct BookRecord {
    int position;
    std::string key;
    int entry = -1;  // the state's contact it is, or the new card it pairs with
    // An index into cards_, set when a card new to the folder has the same key; pair_by() then
    // passes over the record, so no looser match takes it.
    int new_card = -1;
};

// How one side of a contact stands against the last synced state. kUnknown is for a card that is
// there but gives no record to compare; merge() keeps its old entry, so neither side is changed or
// deleted on its account.
enum class Side { kUnchanged, kChanged, kDeleted, kUnknown };

// What the sync did, by the names of the contacts: "changed there: Doe, Jane".
enum Change { kAddedHere, kChangedHere, kDeletedHere, kAddedThere, kChangedThere, kDeletedThere };
constexpr const char* kChangeNames[] = {"added here",  "changed here",  "deleted here",
                                        "added there", "changed there", "deleted there"};
constexpr size_t kChanges = std::size(kChangeNames);

struct Counts {
    std::array<std::vector<std::string>, kChanges> names;
    std::vector<std::string> conflicts;
    int not_brought_in = 0;
};

bool has_uid(std::string_view card) {
    bool found = false;
    for_each_vcard_line(card, [&](const VcardLine& line) {
        if (line.card == 0 && line.depth == 1 && same_ignoring_case(line.name, "UID")) found = true;
    });
    return found;
}

std::string name_text(const Record& record) {
    return platform::cp437_to_utf8(trim_right(field_text(record.fields[kName])));
}

// Reduces a phone number to what pairing compares: "555-0100" and "555 0100" both give "5550100".
// A text without digits gives "", which pair_by() skips.
std::string digits(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// Rebuilds the last synced record from its key, for merge() to hand to rewritten_card() as the old
// version. Only the fields are set; the key's item after them, at index kFieldCount, is passed
// separately.
Record record_of_key(std::string_view key) {
    Record r;
    for (int f = 0; f < kFieldCount; ++f)
        set_field(r.fields[f], key_item(key, f));
    return r;
}

// A category alone makes a record count as non-empty, and so does a single field that isn't blank.
bool empty_record(const Record& r) {
    return r.category == 0 && std::all_of(r.fields.begin(), r.fields.end(), [](const Field& f) {
               return trim(field_text(f)).empty();
           });
}

// Turns cards into records the way --import does, one at a time: a small
// table stands in for the phone book, holding a record of each category
// that has records but no name, so that no new category takes one of those.
struct CardConverter {
    CategoryTable& categories;
    RecordTable scratch;
    int placeholders = 0;

    // Needs the phone book as loaded. Category 0 is passed over, so there are at most
    // kCategoryCount - 1 placeholders and the table has room left for the card being converted.
    CardConverter(CategoryTable& c, const RecordTable& book) : categories(c) {
        allocate_record_table(scratch, kCategoryCount + 1);
        std::array<bool, kCategoryCount> used{};
        for (int p = 0; p <= book.last; ++p) {
            int k = book.records[p].category;
            // The range check keeps a category number outside the table from indexing past `used`.
            if (k >= 0 && k < kCategoryCount) used[k] = true;
        }
        for (int k = 1; k < kCategoryCount; ++k) {
            if (!used[k] || !trim(categories.names[k]).empty()) continue;
            Record& r = scratch.records[placeholders++];
            set_field(r.fields[kName], "\x01");
            r.category = static_cast<int16_t>(k);
        }
    }

    // Must run once per card, which Sync::convert() sees to, as a second run would append the
    // losses again. `categories` is the sync's own table, so a category named for one card is
    // there for the next and reaches the data file in write().
    void convert(CardFile& card, const std::string& folder) {
        card.converted = true;
        std::string source = folder + "/" + card.name;
        // read_cards() has already warned about this card, so it gets no loss line.
        if (!card.readable) return;
        card.lossy = true;  // until it gives a record
        if (!looks_like_vcard(card.bytes)) {
            card.losses.push_back(source + ": not a vCard, left alone");
            return;
        }
        std::vector<Contact> contacts = read_vcards(card.bytes);
        if (contacts.size() != 1) {
            card.losses.push_back(source + ": holds " + std::to_string(contacts.size()) +
                                  " vCards where a card file holds one, left alone");
            return;
        }
        // Cuts the table back to the placeholders, dropping the card converted before: with 3
        // placeholders `last` becomes 2 and the next record goes to index 3; with none it becomes
        // -1.
        scratch.last = placeholders - 1;
        ImportCounts counts = add_contacts(scratch, categories, {record_texts(contacts.front())},
                                           source, card.losses);
        // `lossy` is still true here, so a card that gives no record makes the whole sync lossy
        // once use_losses() sees it.
        if (counts.added != 1) return;
        card.usable = true;
        card.lossy = counts.with_losses > 0;
        card.record = scratch.records[scratch.last];
        // The key depends on the categories, so it is made after add_contacts(), which may have
        // named a new one.
        card.key = record_key(card.record, categories);
    }
};

class Sync {
public:
    Sync(const std::string& folder, std::ostream& err, bool verbose)
        : folder_(folder), err_(err), verbose_(verbose) {}
    int run();

private:
    bool load();
    bool read_cards();
    void pair();
    void merge();
    bool keep_deleted_cards();
    void prune_deleted_cards();
    bool write();
    void report();

    void say(const std::string& line) { write_report_line(err_, line); }
    void warn(const std::string& line) {
        say(line);
        lossy_ = true;
    }
    void convert(CardFile& card) {
        if (!card.converted) converter_->convert(card, folder_);
    }
    Side card_side(int e);
    void pair_entry(int e, int r) {
        entry_record_[e] = r;
        records_[r].entry = e;
    }
    // The unpaired records by a text of theirs, in table order.
    template <typename KeyOf>
    void pair_by(const std::vector<int>& entries, KeyOf key_of_entry, int item);
    bool room_for_one() { return out_count_ + added_count_ < table_.highest + 1; }
    std::string add_new_card(const Record& record);
    void keep_entry(int e) { state_.entries.push_back(old_.entries[e]); }
    void enter(const std::string& file, uint64_t hash, const std::string& key) {
        state_.entries.push_back({hash, file, key});
    }
    // A card that gives no record is left alone, and said so. What a card
    // holds that its record does not is no loss: the card keeps it.
    void tell_left_alone(const CardFile& card) {
        if (card.usable) return;
        for (const auto& line : card.losses)
            say(line);
        lossy_ = lossy_ || card.lossy;
    }
    void count(Change change, const std::string& name) { counts_.names[change].push_back(name); }

    std::string folder_;
    std::ostream& err_;
    bool verbose_;
    bool lossy_ = false;
    RecordTable table_;
    CategoryTable categories_;
    CategoryTable categories_before_;
    SyncState old_, state_;
    std::string old_state_bytes_;
    std::unique_ptr<CardConverter> converter_;
    std::vector<CardFile> cards_;
    std::unordered_map<std::string, int> card_by_name_;
    std::unordered_set<std::string> left_alone_;
    std::vector<BookRecord> records_;
    std::vector<int> entry_record_, entry_card_;
    // What the merge makes of each record: left out, replaced, followed by
    // an extra record; and the records added at the end.
    std::vector<char> drop_;
    std::vector<std::unique_ptr<Record>> replace_, extra_;
    std::vector<Record> appended_;
    int out_count_ = 0, added_count_ = 0;
    std::vector<platform::NamedBytes> writes_;
    std::vector<int> deletes_;    // cards
    std::string deleted_folder_;  // where the cards deleted are kept
    Counts counts_;
};

bool Sync::load() {
    if (!platform::file_exists(folder_)) {
        say(folder_ + ": no such folder; nothing synced");
        return false;
    }
    if (!platform::is_folder(folder_)) {
        say(folder_ + ": not a folder; nothing synced");
        return false;
    }
    if (!load_phone_book(table_, categories_, err_, "synced")) return false;
    categories_before_ = categories_;
    std::string real = platform::real_path(folder_);
    if (platform::file_exists(kSyncStateFileName)) {
        try {
            old_state_bytes_ = platform::read_file(kSyncStateFileName);
        } catch (const platform::Failure& failure) {
            say(std::string("cannot read ") + kSyncStateFileName + ": " +
                read_failure_message(failure.code) + "; nothing synced");
            return false;
        }
        if (!parse_sync_state(old_state_bytes_, old_)) {
            say(std::string(kSyncStateFileName) +
                " is not a sync state this program wrote; nothing synced (remove it to "
                "sync afresh: a first sync deletes nothing)");
            return false;
        }
        if (old_.folder != real) {
            say(std::string(kSyncStateFileName) + " holds the last sync with " + old_.folder +
                ": a first sync with " + real + ", which deletes nothing");
            old_.entries.clear();
        }
    }
    state_.folder = real;
    converter_ = std::make_unique<CardConverter>(categories_, table_);
    return true;
}

bool Sync::read_cards() {
    platform::FolderListing listing;
    try {
        platform::remove_stale_temporary_files_in(folder_, kCardFileEnding);
        listing = platform::list_folder(folder_, kCardFileEnding);
    } catch (const platform::Failure& failure) {
        say("cannot read the folder " + folder_ + ": " + read_failure_message(failure.code) +
            "; nothing synced");
        return false;
    }
    for (const auto& name : listing.links) {
        warn(folder_ + "/" + name + ": not a regular file, left alone");
        left_alone_.insert(name);
    }
    cards_.reserve(listing.files.size());
    for (auto& name : listing.files) {
        if (!usable_card_file_name(name)) {
            warn(folder_ + "/" + platform::cp437_to_utf8(name) +
                 ": a file name with control characters, left alone");
            continue;
        }
        CardFile card;
        card.name = std::move(name);
        try {
            card.bytes = platform::read_file_in(folder_, card.name);
            card.hash = card_hash(card.bytes);
            card.readable = true;
        } catch (const platform::Failure& failure) {
            if (failure.code == platform::kFailureNotAFile)  // changed since the listing
                warn(folder_ + "/" + card.name + ": not a regular file, left alone");
            else
                warn("cannot read " + folder_ + "/" + card.name + ": " +
                     read_failure_message(failure.code) + ", left alone");
        }
        card_by_name_[card.name] = static_cast<int>(cards_.size());
        cards_.push_back(std::move(card));
    }
    // A folder left empty is more likely a wrong or unmounted one than a
    // phone book deleted to its last card.
    if (cards_.empty() && listing.links.empty() && !old_.entries.empty()) {
        say(folder_ + " holds no cards, though " + std::to_string(old_.entries.size()) +
            " were synced with it; nothing synced, nothing deleted (remove " + kSyncStateFileName +
            " to sync afresh)");
        return false;
    }
    return true;
}

// Needs entry_card_ from pair(). Equal hashes settle the matter without a conversion. Different
// bytes with an equal key, as after an edit to something the record doesn't hold, still count as
// unchanged, so the phone book isn't touched.
Side Sync::card_side(int e) {
    int c = entry_card_[e];
    if (c < 0) return left_alone_.count(old_.entries[e].file) ? Side::kUnknown : Side::kDeleted;
    CardFile& card = cards_[c];
    if (!card.readable) return Side::kUnknown;
    if (card.hash == old_.entries[e].card_hash) return Side::kUnchanged;
    convert(card);
    if (!card.usable) return Side::kUnknown;
    return card.key == old_.entries[e].record ? Side::kUnchanged : Side::kChanged;
}

// Pairs entries and records that are both still free and share a text. `item` picks the record's
// text: the whole key when negative, the digits of both phones for kPhone1, otherwise that one
// item. `key_of_entry` gives an entry's texts in order of preference; the first that finds a free
// record wins.
template <typename KeyOf>
void Sync::pair_by(const std::vector<int>& entries, KeyOf key_of_entry, int item) {
    std::unordered_map<std::string, std::vector<int>> free;
    // Runs backwards so that back() is the lowest index: records 2 and 5 with the same text give
    // the list 5, 2, and 2 is taken first.
    for (size_t r = records_.size(); r-- > 0;) {
        if (records_[r].entry >= 0 || records_[r].new_card >= 0) continue;
        std::string_view key = records_[r].key;
        std::vector<std::string> texts;
        if (item == kPhone1) {
            for (int p : {kPhone1, kPhone2})
                texts.push_back(digits(key_item(key, p)));
        } else {
            texts.emplace_back(item < 0 ? key : key_item(key, item));
        }
        // Empty texts stay out, or contacts would pair merely because both lack a number.
        for (auto& text : texts)
            if (!text.empty()) free[text].push_back(static_cast<int>(r));
    }
    for (int e : entries) {
        if (entry_record_[e] >= 0) continue;
        for (const std::string& text : key_of_entry(e)) {
            auto found = free.find(text);
            if (text.empty() || found == free.end()) continue;
            auto& list = found->second;
            // A record is listed under both its phones, so it may have been paired through the
            // other one in the meantime.
            while (!list.empty() && records_[list.back()].entry >= 0)
                list.pop_back();
            if (list.empty()) continue;
            pair_entry(e, list.back());
            list.pop_back();
            break;
        }
    }
}

// Goes from the surest match to the loosest, each pass taking what the earlier ones left: equal
// key, the card's present key, new cards, name, phone digits. If only Ann's number changed in the
// book, her entry fails the first pass and is found by name; if only her name changed, by number.
// An entry left without a record counts as deleted in merge(), a record left without an entry as
// new.
void Sync::pair() {
    for (int p = 0; p <= table_.last; ++p) {
        const Record& r = table_.records[p];
        if (empty_record(r)) continue;
        if (trim(field_text(r.fields[kName])).empty()) {
            warn("record " + std::to_string(p + 1) + " not synced: it has no name");
            continue;
        }
        records_.push_back({p, record_key(r, categories_)});
    }
    size_t entries = old_.entries.size();
    entry_record_.assign(entries, -1);
    entry_card_.assign(entries, -1);
    std::vector<int> all(entries);
    for (size_t e = 0; e < entries; ++e) {
        all[e] = static_cast<int>(e);
        auto found = card_by_name_.find(old_.entries[e].file);
        // Should two entries name the same file, the first gets the card.
        if (found != card_by_name_.end() && cards_[found->second].entry < 0) {
            entry_card_[e] = found->second;
            cards_[found->second].entry = static_cast<int>(e);
        }
    }
    using Texts = std::vector<std::string>;
    pair_by(
        all, [&](int e) { return Texts{old_.entries[e].record}; }, -1);
    // Tries only cards whose bytes changed. After the same edit on both sides the record no longer
    // matches its entry, but it does match the card's present key.
    pair_by(
        all,
        [&](int e) {
            int c = entry_card_[e];
            if (c < 0 || !cards_[c].readable || cards_[c].hash == old_.entries[e].card_hash)
                return Texts{};
            convert(cards_[c]);
            return cards_[c].usable ? Texts{cards_[c].key} : Texts{};
        },
        -1);
    // New cards alike to a record: records_ stand in for entries here.
    std::unordered_map<std::string, std::vector<int>> free;
    for (size_t r = records_.size(); r-- > 0;)
        if (records_[r].entry < 0) free[records_[r].key].push_back(static_cast<int>(r));
    // Comes before the looser passes, so a record equal to a new card isn't given to an old entry
    // of the same name. On a first sync it keeps contacts present on both sides from being
    // doubled.
    for (size_t c = 0; c < cards_.size(); ++c) {
        if (cards_[c].entry >= 0) continue;
        convert(cards_[c]);
        if (!cards_[c].usable) continue;
        auto found = free.find(cards_[c].key);
        if (found == free.end() || found->second.empty()) continue;
        records_[found->second.back()].new_card = static_cast<int>(c);
        cards_[c].entry = -2;  // paired with a record
        found->second.pop_back();
    }
    pair_by(
        all, [&](int e) { return Texts{std::string(key_item(old_.entries[e].record, kName))}; },
        kName);
    pair_by(
        all,
        [&](int e) {
            std::string_view key = old_.entries[e].record;
            return Texts{digits(key_item(key, kPhone1)), digits(key_item(key, kPhone2))};
        },
        kPhone1);
}

// One UUID serves both the file name and the card. The hash is taken before the bytes are moved
// into writes_; counting is left to the caller.
std::string Sync::add_new_card(const Record& record) {
    std::string uuid = random_uuid();
    std::string file = uuid + std::string(kCardFileEnding);
    std::string bytes = new_card(record, categories_, uuid);
    enter(file, card_hash(bytes), record_key(record, categories_));
    writes_.push_back({file, std::move(bytes)});
    return file;
}

void Sync::merge() {
    size_t n = records_.size();
    drop_.assign(n, 0);
    replace_.resize(n);
    extra_.resize(n);
    out_count_ = table_.last + 1;
    if (out_count_ == 1 && empty_record(table_.records[0])) out_count_ = 0;

    for (size_t e = 0; e < old_.entries.size(); ++e) {
        const SyncEntry& entry = old_.entries[e];
        int r = entry_record_[e];
        Side card = card_side(static_cast<int>(e));
        Side book = r < 0                             ? Side::kDeleted
                    : records_[r].key == entry.record ? Side::kUnchanged
                                                      : Side::kChanged;
        if (card == Side::kUnknown) {
            if (entry_card_[e] >= 0) tell_left_alone(cards_[entry_card_[e]]);
            keep_entry(static_cast<int>(e));
            continue;
        }
        CardFile* c = entry_card_[e] >= 0 ? &cards_[entry_card_[e]] : nullptr;
        const Record* now = r >= 0 ? &table_.records[records_[r].position] : nullptr;
        auto conflict = [&](const char* how) {
            const Record& named = now ? *now : c->record;
            counts_.conflicts.push_back(name_text(named) + how);
        };
        if (book == Side::kChanged && card == Side::kChanged && c->key == records_[r].key) {
            enter(c->name, c->hash, c->key);  // the same change on both sides
        } else if (book == Side::kUnchanged && card == Side::kUnchanged) {
            enter(entry.file, c->hash, entry.record);
        } else if (book == Side::kUnchanged && card == Side::kChanged) {
            replace_[r] = std::make_unique<Record>(c->record);
            enter(c->name, c->hash, c->key);
            count(kChangedHere, name_text(c->record));
        } else if (book == Side::kUnchanged && card == Side::kDeleted) {
            drop_[r] = 1;
            --out_count_;
            count(kDeletedHere, name_text(*now));
        } else if (book == Side::kChanged && card == Side::kUnchanged) {
            RewrittenCard rewritten =
                rewritten_card(c->bytes, record_of_key(entry.record),
                               key_item(entry.record, kFieldCount), *now, categories_);
            // What the edit wrote over beyond what the record showed is gone
            // on both sides.
            for (const auto& lost : rewritten.lost)
                warn(folder_ + "/" + c->name + " (" + name_text(*now) + "): " + lost +
                     " lost: the end of the card's longer text, edited");
            enter(c->name, card_hash(rewritten.bytes), records_[r].key);
            writes_.push_back({c->name, std::move(rewritten.bytes)});
            count(kChangedThere, name_text(*now));
        } else if (book == Side::kDeleted && card == Side::kUnchanged) {
            deletes_.push_back(entry_card_[e]);
            count(kDeletedThere, platform::cp437_to_utf8(key_item(entry.record, kName)));
        } else if (book == Side::kDeleted && card == Side::kDeleted) {
        } else if (book == Side::kChanged && card == Side::kDeleted) {
            add_new_card(*now);
            conflict(" (changed here, deleted there: kept)");
        } else if (!room_for_one()) {
            // A conflict whose card's version finds no room waits for a later sync.
            keep_entry(static_cast<int>(e));
            ++counts_.not_brought_in;
        } else if (book == Side::kDeleted) {  // and the card changed
            appended_.push_back(c->record);
            ++added_count_;
            enter(c->name, c->hash, c->key);
            conflict(" (deleted here, changed there: kept)");
        } else {  // changed on both sides
            extra_[r] = std::make_unique<Record>(c->record);
            ++added_count_;
            enter(c->name, c->hash, c->key);
            add_new_card(*now);
            conflict(" (both kept)");
        }
    }
    for (const auto& record : records_) {
        if (record.entry >= 0) continue;
        if (record.new_card >= 0) {
            const CardFile& card = cards_[record.new_card];
            enter(card.name, card.hash, card.key);
        } else {
            const Record& added = table_.records[record.position];
            add_new_card(added);
            count(kAddedThere, name_text(added));
        }
    }
    for (auto& card : cards_) {
        if (card.entry != -1) continue;
        convert(card);
        if (!card.usable) {
            tell_left_alone(card);
            continue;
        }
        if (!has_uid(card.bytes))
            say(folder_ + "/" + card.name + ": a card without a UID, synced by its file name");
        if (!room_for_one()) {
            ++counts_.not_brought_in;
            continue;
        }
        appended_.push_back(card.record);
        ++added_count_;
        enter(card.name, card.hash, card.key);
        count(kAddedHere, name_text(card.record));
    }
    if (counts_.not_brought_in > 0) {
        warn(std::to_string(counts_.not_brought_in) + " cards of " + folder_ +
             " not brought in: the phone book is full at " + std::to_string(table_.highest + 1) +
             " records (they stay in the folder)");
    }
}

// The folder a sync keeps the cards it deletes in: named after the time,
// "2024-05-01-13.45.07", its number after it when one of that name is
// there already.
std::string deletion_folder_name() {
    platform::DateTime t = platform::local_time();
    char name[32];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d-%02d.%02d.%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return name;
}

// Whether a folder of the deleted cards is one a sync made (the user's own
// ones are never removed).
bool is_deletion_folder(std::string_view name) {
    constexpr std::string_view kForm = "0000-00-00-00.00.00";
    if (name.size() < kForm.size()) return false;
    for (size_t k = 0; k < kForm.size(); ++k) {
        bool digit = name[k] >= '0' && name[k] <= '9';
        if (kForm[k] == '0' ? !digit : name[k] != kForm[k]) return false;
    }
    std::string_view number = name.substr(kForm.size());
    return number.empty() || (number.size() > 1 && number[0] == '-' &&
                              number.find_first_not_of("0123456789", 1) == std::string_view::npos);
}

// The cards about to be deleted go, byte for byte, into a folder of their
// own in the deleted cards' folder beside PH.DAT, made durable before any
// of them is deleted.
bool Sync::keep_deleted_cards() {
    if (deletes_.empty()) return true;
    std::string folder;
    try {
        platform::make_folder(kDeletedCardsFolder);
        std::string name = deletion_folder_name();
        folder = std::string(kDeletedCardsFolder) + "/" + name;
        for (int n = 2; platform::file_exists(folder); ++n)
            folder = std::string(kDeletedCardsFolder) + "/" + name + "-" + std::to_string(n);
        platform::make_folder(folder);
        std::vector<platform::NamedBytes> kept;
        for (int c : deletes_)
            kept.push_back({cards_[c].name, cards_[c].bytes});
        platform::replace_files_in(folder, kept);
    } catch (const platform::Failure& failure) {
        say("cannot keep the cards to be deleted in " +
            (folder.empty() ? kDeletedCardsFolder : folder) + ": " + failure_message(failure.code) +
            "; nothing synced");
        return false;
    }
    deleted_folder_ = folder;
    return true;
}

// The deleted cards of the last kKeptDeletions syncs that deleted any stay;
// older ones go, never the ones this sync keeps.
void Sync::prune_deleted_cards() {
    if (!platform::is_folder(kDeletedCardsFolder)) return;
    try {
        std::vector<std::string> folders = platform::subfolders(kDeletedCardsFolder);
        std::erase_if(folders, [](const std::string& f) { return !is_deletion_folder(f); });
        std::string newest = deleted_folder_.substr(deleted_folder_.rfind('/') + 1);
        std::erase(folders, newest);
        size_t keep = kKeptDeletions - (deleted_folder_.empty() ? 0 : 1);
        for (size_t k = 0; k + keep < folders.size(); ++k)
            platform::remove_folder(std::string(kDeletedCardsFolder) + "/" + folders[k]);
    } catch (const platform::Failure& failure) {
        warn(std::string("cannot remove the oldest deleted cards from ") + kDeletedCardsFolder +
             ": " + failure_message(failure.code));
    }
}

bool Sync::write() {
    bool records_changed = !counts_.names[kChangedHere].empty() ||
                           !counts_.names[kDeletedHere].empty() || added_count_ > 0;
    bool categories_changed = categories_.names != categories_before_.names;
    if (!keep_deleted_cards()) return false;
    try {
        platform::replace_files_in(folder_, writes_);
        for (int c : deletes_)
            platform::delete_file_in(folder_, cards_[c].name);
    } catch (const platform::Failure& failure) {
        say("cannot write the cards in " + folder_ + ": " + failure_message(failure.code) +
            "; PH.DAT left as it was");
        return false;
    }
    const char* writing = kDataFileName;
    try {
        if (records_changed || categories_changed) {
            RecordTable out;
            allocate_record_table(out, table_.highest);
            std::vector<int> synced(static_cast<size_t>(table_.last + 1), -1);
            for (size_t k = 0; k < records_.size(); ++k)
                synced[records_[k].position] = static_cast<int>(k);
            for (int p = 0; p <= table_.last; ++p) {
                int k = synced[p];
                // Records the sync leaves out (nameless ones) keep their place.
                if (k < 0) {
                    if (!empty_record(table_.records[p]))
                        out.records[++out.last] = table_.records[p];
                    continue;
                }
                if (drop_[k]) continue;
                out.records[++out.last] = replace_[k] ? *replace_[k] : table_.records[p];
                if (extra_[k]) out.records[++out.last] = *extra_[k];
            }
            for (const auto& record : appended_)
                out.records[++out.last] = record;
            if (out.last < 0) out.last = 0;  // an emptied phone book keeps one empty record
            platform::replace_file(kDataFileName, data_file_bytes(out, categories_));
        }
        writing = kSyncStateFileName;
        std::string bytes = sync_state_bytes(state_);
        if (bytes != old_state_bytes_) platform::replace_file(kSyncStateFileName, bytes);
    } catch (const platform::Failure& failure) {
        say(std::string("cannot write ") + writing + ": " + failure_message(failure.code) +
            "; the next sync finishes this one");
        return false;
    }
    prune_deleted_cards();
    return true;
}

void Sync::report() {
    std::vector<std::string> parts;
    for (size_t k = 0; k < kChanges; ++k) {
        size_t n = counts_.names[k].size();
        if (n > 0) parts.push_back(std::to_string(n) + " " + kChangeNames[k]);
    }
    std::string line = std::string("synced ") + kDataFileName + " with " + folder_ + ": ";
    if (parts.empty() && counts_.conflicts.empty()) line += "nothing changed";
    for (size_t k = 0; k < parts.size(); ++k)
        line += (k ? ", " : "") + parts[k];
    if (!counts_.conflicts.empty()) {
        size_t n = counts_.conflicts.size();
        line += (parts.empty() ? "" : ", ") + std::to_string(n) +
                (n == 1 ? " conflict: " : " conflicts: ");
        for (size_t k = 0; k < n; ++k)
            line += (k ? ", " : "") + counts_.conflicts[k];
    }
    say(line);
    for (size_t k = 0; k < kChanges; ++k) {
        const std::vector<std::string>& names = counts_.names[k];
        if (names.empty()) continue;
        std::string named = std::string(kChangeNames[k]) + ": ";
        size_t shown = verbose_ ? names.size() : std::min(names.size(), kNamedChanges);
        for (size_t n = 0; n < shown; ++n)
            named += (n ? "; " : "") + names[n];
        if (shown < names.size()) named += " and " + std::to_string(names.size() - shown) + " more";
        if (k == kDeletedThere)
            named += std::string(names.size() == 1 ? " (its card is kept in "
                                                   : " (their cards are kept in ") +
                     deleted_folder_ + ")";
        say(named);
    }
}

// A step that fails has said why, so the run ends without the summary line. pair() and merge()
// write no files and cannot refuse.
int Sync::run() {
    if (!load() || !read_cards()) return kConversionRefused;
    pair();
    merge();
    if (!write()) return kConversionRefused;
    report();
    return lossy_ ? kConversionLossy : kConversionExact;
}

}  // namespace

int sync_with_folder(const std::string& folder, std::ostream& err, bool verbose) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.ends_with('/'))
        dir.pop_back();
    return Sync(dir, err, verbose).run();
}
