#include "sync/vdir_sync.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cards/card_writer.h"
#include "cards/contact_import.h"
#include "cards/import_report.h"
#include "cards/record_index.h"
#include "cards/vcard.h"
#include "core/failure_messages.h"
#include "core/text.h"
#include "data/data_file.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "sync/sync_state.h"

namespace {

// What a card gives once converted.
struct CardContent {
    bool usable = false;  // whether it gives a record
    bool has_uid = false;
    bool lossy = false;
    std::unique_ptr<Record> record;
    std::string key;
    std::vector<std::string> losses;
};

// The entry of a card or a record that is no contact of the last sync's
// state: new to it.
constexpr int kNotInState = -1;
// The entry of a new card alike to a record new to the state: the two are
// one contact.
constexpr int kPairedWithRecord = -2;

// A card file of the folder as this run finds it. Its bytes are held only
// until it is converted; a card as last synced has none until the sync
// writes over or deletes it, and reads it again then.
struct CardFile {
    std::string name;
    std::string bytes;
    uint64_t hash = 0;
    int entry = kNotInState;  // the state's contact it is, or kPairedWithRecord
    bool readable = false;
    // Once converted: whether it gives a record, the record and its key,
    // and the report lines of what the record could not hold. A card as
    // last synced is never converted and takes no room for them.
    std::unique_ptr<CardContent> content;
    bool usable() const { return content && content->usable; }
};

// A card the sync writes over or deletes, the contact's state entry, and
// whether the card was found changed by another program meanwhile.
struct CardChange {
    int card;
    int entry;         // in the old state
    size_t new_entry;  // in the new state, for a card written over
    size_t write;      // in the writes, for a card written over
    std::string name;  // the contact's
    bool changed_meanwhile = false;
};

struct BookRecord {
    int position;
    std::string key;          // empty for a record equal to its contact as last synced
    int entry = kNotInState;  // the state's contact it is
    int new_card = -1;        // the new card alike to it, -1 for none
};

// What the write takes once begun, one chunk at a time and each given back
// before the next: a new card (a few KB at most) and the conversions it is
// made with, an output's 64 KB buffer, paths.
constexpr size_t kWriteReserve = 128 * 1024;

// In entry_card_: the contact's card is in the folder as last synced.
constexpr int kCardAsSynced = -2;

enum class Side { kUnchanged, kChanged, kDeleted, kUnknown };

// What the sync did, by the names of the contacts: "changed there: Doe, Jane".
enum Change { kAddedHere, kChangedHere, kDeletedHere, kAddedThere, kChangedThere, kDeletedThere };
constexpr const char* kChangeNames[] = {"added here",  "changed here",  "deleted here",
                                        "added there", "changed there", "deleted there"};
constexpr size_t kChanges = std::size(kChangeNames);

// The names are kept as far as the report shows them: a first sync adds
// thousands.
struct Counts {
    std::array<size_t, kChanges> counts{};
    std::array<std::vector<std::string>, kChanges> names;
    std::vector<std::string> conflicts;
    int not_brought_in = 0;
};

// Gives a string's memory back: assigning an empty string would keep it,
// the short text copied into the buffer the string has.
void drop(std::string& bytes) {
    std::string().swap(bytes);
}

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

std::string digits(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

Record record_of_key(std::string_view key) {
    Record r;
    for (int f = 0; f < kFieldCount; ++f)
        set_field(r.fields[f], key_item(key, f));
    return r;
}

// Turns cards into records the way --import does, one at a time: a small
// table stands in for the phone book, holding a record of each category
// that has records but no name, so that no new category takes one of those.
// Such a stand-in's Name is one no contact has.
constexpr std::string_view kPlaceholderName = "\x01";
struct CardConverter {
    CategoryTable& categories;
    RecordTable scratch;
    int placeholders = 0;

    CardConverter(CategoryTable& c, const RecordTable& book) : categories(c) {
        allocate_record_table(scratch, kCategoryCount + 1);
        std::array<bool, kCategoryCount> used{};
        for (int p = 0; p <= book.last; ++p) {
            int k = book.records[p].category;
            if (k >= 0 && k < kCategoryCount) used[k] = true;
        }
        for (int k = 1; k < kCategoryCount; ++k) {
            if (!used[k] || !trim(categories.names[k]).empty()) continue;
            Record& r = scratch.records[placeholders++];
            set_field(r.fields[kName], kPlaceholderName);
            r.category = static_cast<int16_t>(k);
        }
    }

    void convert(CardFile& card, const std::string& folder) {
        card.content = std::make_unique<CardContent>();
        CardContent& content = *card.content;
        std::string source = folder + "/" + card.name;
        if (!card.readable) return;
        std::string bytes = std::move(card.bytes);
        content.has_uid = has_uid(bytes);
        content.lossy = true;  // until it gives a record
        if (!looks_like_vcard(bytes)) {
            content.losses.push_back(source + ": not a vCard, left alone");
            return;
        }
        std::vector<Contact> contacts = read_vcards(bytes);
        if (contacts.size() != 1) {
            content.losses.push_back(source + ": holds " + std::to_string(contacts.size()) +
                                     " vCards where a card file holds one, left alone");
            return;
        }
        scratch.last = placeholders - 1;
        ImportCounts counts = add_contacts(scratch, categories, {record_texts(contacts.front())},
                                           source, content.losses);
        if (counts.added != 1) return;
        content.usable = true;
        content.lossy = counts.with_losses > 0;
        content.record = std::make_unique<Record>(scratch.records[scratch.last]);
        content.key = record_key(*content.record, categories);
    }
};

class Sync {
public:
    Sync(const std::string& folder, std::ostream& err, bool verbose)
        : folder_(folder), err_(err), verbose_(verbose) {}
    int run();

private:
    bool load();
    void list_records();
    void index_records_by_key();
    int take_record_as_synced(std::string_view key);
    bool read_cards();
    void pair();
    void merge();
    void prepare_writes();
    void rebuild_table();
    bool keep_deleted_cards();
    void prune_deleted_cards();
    bool write();
    bool write_cards();
    void tell_write_failure(std::string_view what, std::string_view name, int code,
                            std::string_view then);
    void report();

    void say(const std::string& line) { write_report_line(err_, line); }
    void warn(const std::string& line) {
        say(line);
        lossy_ = true;
    }
    void convert(CardFile& card) {
        if (!card.content) converter_->convert(card, folder_);
    }
    Side card_side(int e);
    void pair_entry(int e, int r) {
        entry_record_[e] = r;
        records_[r].entry = e;
    }
    // The unpaired records by a text of theirs, in table order.
    template <typename KeyOf>
    void pair_by(const std::vector<int>& entries, KeyOf key_of_entry, int item);
    bool room_for_one() { return out_count_ + added_count_ < capacity_; }
    void add_new_card(int r);
    std::string_view new_card_bytes(size_t k);
    // The old state's entries are not looked at again once merged: one kept
    // is moved over, not copied, but for a card the sync writes over or
    // deletes, whose entry stays for the card changed meanwhile.
    // A contact whose record is as last synced keeps no key: its record's is
    // made when PH.SYN is written.
    void keep_entry(int e) {
        state_record_.push_back(old_.entries[e].record.empty() ? entry_record_[e] : -1);
        state_.entries.push_back(std::move(old_.entries[e]));
    }
    std::string entry_key(int e) const {
        const std::string& key = old_.entries[e].record;
        return key.empty() ? book_key(entry_record_[e]) : key;
    }
    std::string book_key(int r) const {
        return record_key(table_.records[records_[r].position], categories_);
    }
    bool still_as_read(CardFile& card);
    bool still_as_read_now(CardFile& card) noexcept;
    void enter(std::string file, uint64_t hash, std::string key) {
        state_record_.push_back(-1);
        state_.entries.push_back({hash, std::move(file), std::move(key)});
    }
    // A card that gives no record is left alone, and said so. What a card
    // holds that its record does not is no loss: the card keeps it.
    void tell_left_alone(const CardFile& card) {
        if (card.usable() || !card.content) return;
        for (const auto& line : card.content->losses)
            say(line);
        lossy_ = lossy_ || card.content->lossy;
    }
    void count(Change change, std::string name) {
        if (verbose_ || counts_.counts[change] < kNamedChanges)
            counts_.names[change].push_back(std::move(name));
        ++counts_.counts[change];
    }

    std::string folder_;
    std::ostream& err_;
    bool verbose_;
    bool lossy_ = false;
    // The phone book's capacity by the start-up rule, and a table sized to
    // the records and cards this sync can have, within it.
    int capacity_ = 0;
    platform::FolderListing listing_;
    RecordTable table_;
    CategoryTable categories_;
    CategoryTable categories_before_;
    SyncState old_, state_;
    std::vector<int> state_record_;  // for each new entry without a key, its record
    // PH.SYN as read, by its size and hash, to leave one that would be
    // written the same as it is.
    size_t old_state_size_ = 0;
    uint64_t old_state_hash_ = 0;
    std::unique_ptr<CardConverter> converter_;
    // The cards but those as last synced, which their contacts stand for
    // until one is needed (kCardAsSynced); a deque, as one is added then.
    std::deque<CardFile> cards_;
    int cards_as_synced_ = 0;
    std::unordered_set<std::string> left_alone_;
    std::vector<BookRecord> records_;
    // While PH.SYN is read: the records by the hash of their keys, in table
    // order among equal ones, and a buffer to make a key in.
    std::vector<std::pair<uint64_t, int>> by_key_hash_;
    std::string key_room_;
    std::vector<int> entry_record_, entry_card_;
    // What the merge makes of each record: left out, replaced, followed by
    // an extra record; and the records added at the end.
    std::vector<char> drop_;
    std::vector<std::unique_ptr<Record>> replace_, extra_;
    std::vector<Record> appended_;
    int out_count_ = 0, added_count_ = 0;
    // What the write needs, all made before the first file is written, so
    // that memory that runs out leaves every file as it was.
    std::vector<platform::NamedBytes> writes_;  // the cards written over
    // The new cards, made one at a time as they are written: the record
    // each is made of and its entry in the new state.
    struct NewCard {
        int record;
        size_t entry;
    };
    std::vector<NewCard> new_cards_;
    std::string card_bytes_;  // the new card being written
    std::vector<CardChange> rewrites_;
    std::vector<int> rewrite_of_write_;  // -1 for a new card
    std::vector<CardChange> deletes_;
    std::vector<platform::NamedBytes> kept_;  // the deleted cards, for PH.DEL
    bool records_changed_ = false;
    // Heap kept free for what the write takes a chunk at a time (a new
    // card, the output's buffer, paths): held until the write begins.
    std::unique_ptr<char[]> write_reserve_;
    std::string deleted_folder_;  // where the cards deleted are kept
    Counts counts_;
};

// The records PH.DAT holds, counted a chunk at a time; 0 when it cannot be
// read, which loading it then says.
int records_in_phone_book() {
    int records = 0;
    try {
        if (!platform::file_exists(kDataFileName)) return 0;
        CategoryTable categories;
        read_data_file_records(kDataFileName, categories, kMaxHighest,
                               [&](std::span<const Record> batch, int first) {
                                   records = first + static_cast<int>(batch.size());
                               });
    } catch (const platform::Failure&) {
    }
    return records;
}

bool Sync::load() {
    if (!platform::file_exists(folder_)) {
        say(folder_ + ": no such folder; nothing synced");
        return false;
    }
    if (!platform::is_folder(folder_)) {
        say(folder_ + ": not a folder; nothing synced");
        return false;
    }
    capacity_ = highest_index_for(platform::free_memory_bytes()) + 1;
    try {
        platform::remove_stale_temporary_files_in(folder_, kCardFileEnding);
        listing_ = platform::list_folder(folder_, kCardFileEnding);
    } catch (const platform::Failure& failure) {
        say("cannot read the folder " + folder_ + ": " + read_failure_message(failure.code) +
            "; nothing synced");
        return false;
    }
    // Each card brings in a record at most: the table needs no room beyond
    // the phone book's records and the cards. The capacity is worked out
    // before the listing takes memory, as the full-screen program's is.
    int needed = records_in_phone_book() + static_cast<int>(listing_.files.size());
    if (!load_phone_book(table_, categories_, err_, "synced", std::min(needed, capacity_ - 1)))
        return false;
    categories_before_ = categories_;
    list_records();
    std::string real = platform::real_path(folder_);
    if (platform::file_exists(kSyncStateFileName)) {
        index_records_by_key();
        bool parsed;
        // A contact found equal to a record as PH.SYN is read keeps no key.
        auto keep_key = [&](size_t e, std::string_view key) {
            if (old_.folder != real) return true;
            int r = take_record_as_synced(key);
            if (r >= 0) records_[r].entry = static_cast<int>(e);
            return r < 0;
        };
        try {
            parsed = read_sync_state(kSyncStateFileName, old_, old_state_size_, old_state_hash_,
                                     keep_key);
        } catch (const platform::Failure& failure) {
            say(std::string("cannot read ") + kSyncStateFileName + ": " +
                read_failure_message(failure.code) + "; nothing synced");
            return false;
        }
        if (!parsed) {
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
    std::vector<std::pair<uint64_t, int>>().swap(by_key_hash_);
    drop(key_room_);
    state_.folder = real;
    converter_ = std::make_unique<CardConverter>(categories_, table_);
    return true;
}

// The records the sync takes part in (those with a name), none paired yet
// and none with a key: a record equal to a contact as last synced never
// needs one. Those that find no such contact are given theirs by pair().
void Sync::list_records() {
    records_.reserve(static_cast<size_t>(table_.last + 1));
    for (int p = 0; p <= table_.last; ++p) {
        const Record& r = table_.records[p];
        if (empty_record(r) || trim(field_text(r.fields[kName])).empty()) continue;
        records_.push_back({p, std::string()});
    }
}

void Sync::index_records_by_key() {
    by_key_hash_.reserve(records_.size());
    for (size_t r = 0; r < records_.size(); ++r) {
        make_record_key(table_.records[records_[r].position], categories_, key_room_);
        by_key_hash_.emplace_back(key_hash(key_room_), static_cast<int>(r));
    }
    std::sort(by_key_hash_.begin(), by_key_hash_.end());
}

// The first record not yet paired whose key is `key`, -1 for none: among
// those whose key hashes alike, the one that is equal.
int Sync::take_record_as_synced(std::string_view key) {
    uint64_t hash = key_hash(key);
    auto at = std::lower_bound(by_key_hash_.begin(), by_key_hash_.end(), std::pair{hash, -1});
    for (; at != by_key_hash_.end() && at->first == hash; ++at) {
        int r = at->second;
        if (records_[r].entry >= 0) continue;
        make_record_key(table_.records[records_[r].position], categories_, key_room_);
        if (key_room_ == key) return r;
    }
    return -1;
}

bool Sync::read_cards() {
    platform::FolderListing listing = std::move(listing_);
    for (const auto& name : listing.links) {
        warn(folder_ + "/" + name + ": not a regular file, left alone");
        left_alone_.insert(name);
    }
    // The state's contacts by file name, to meet the sorted listing: a card
    // whose bytes are as last synced needs only its hash.
    std::vector<int> by_file(old_.entries.size());
    for (size_t e = 0; e < by_file.size(); ++e)
        by_file[e] = static_cast<int>(e);
    std::sort(by_file.begin(), by_file.end(),
              [&](int a, int b) { return old_.entries[a].file < old_.entries[b].file; });
    entry_card_.assign(old_.entries.size(), -1);
    size_t next_entry = 0;
    for (auto& name : listing.files) {
        if (!usable_card_file_name(name)) {
            warn(folder_ + "/" + platform::cp437_to_utf8(name) +
                 ": a file name with control characters, left alone");
            continue;
        }
        while (next_entry < by_file.size() && old_.entries[by_file[next_entry]].file < name)
            ++next_entry;
        int e = next_entry < by_file.size() && old_.entries[by_file[next_entry]].file == name
                    ? by_file[next_entry]
                    : -1;
        CardFile card;
        try {
            card.bytes = platform::read_file_in(folder_, name);
            card.hash = card_hash(card.bytes);
            card.readable = true;
        } catch (const platform::Failure& failure) {
            if (failure.code == platform::kFailureNotAFile)  // changed since the listing
                warn(folder_ + "/" + name + ": not a regular file, left alone");
            else
                warn("cannot read " + folder_ + "/" + name + ": " +
                     read_failure_message(failure.code) + ", left alone");
        }
        if (card.readable && e >= 0 && card.hash == old_.entries[e].card_hash) {
            entry_card_[e] = kCardAsSynced;
            ++cards_as_synced_;
            continue;
        }
        card.name = std::move(name);
        if (e >= 0) {
            card.entry = e;
            entry_card_[e] = static_cast<int>(cards_.size());
        }
        cards_.push_back(std::move(card));
    }
    // A folder left empty is more likely a wrong or unmounted one than a
    // phone book deleted to its last card.
    if (cards_.empty() && cards_as_synced_ == 0 && listing.links.empty() && !old_.entries.empty()) {
        say(folder_ + " holds no cards, though " + std::to_string(old_.entries.size()) +
            " were synced with it; nothing synced, nothing deleted (remove " + kSyncStateFileName +
            " to sync afresh)");
        return false;
    }
    return true;
}

Side Sync::card_side(int e) {
    int c = entry_card_[e];
    if (c == kCardAsSynced) return Side::kUnchanged;
    if (c < 0) return left_alone_.count(old_.entries[e].file) ? Side::kUnknown : Side::kDeleted;
    CardFile& card = cards_[c];
    if (!card.readable) return Side::kUnknown;
    if (card.hash == old_.entries[e].card_hash) return Side::kUnchanged;
    convert(card);
    if (!card.usable()) return Side::kUnknown;
    return card.content->key == entry_key(e) ? Side::kUnchanged : Side::kChanged;
}

// Records by a text of theirs, the first in the table first: a list for
// each text, threaded through the links, found by a view of the text.
struct RecordsByText {
    struct Link {
        int record;
        int next;
    };
    std::vector<Link> links;
    std::unordered_map<std::string_view, int> first;

    void add(std::string_view text, int record) {
        if (text.empty()) return;
        auto at = first.try_emplace(text, -1).first;
        links.push_back({record, at->second});
        at->second = static_cast<int>(links.size()) - 1;
    }
    // The first record with the text that `taken` does not refuse, taken
    // off its list; -1 for none.
    template <typename Taken>
    int take(std::string_view text, Taken taken) {
        auto found = first.find(text);
        if (text.empty() || found == first.end()) return -1;
        int& link = found->second;
        while (link >= 0 && taken(links[link].record))
            link = links[link].next;
        if (link < 0) return -1;
        int record = links[link].record;
        link = links[link].next;
        return record;
    }
};

template <typename KeyOf>
void Sync::pair_by(const std::vector<int>& entries, KeyOf key_of_entry, int item) {
    if (std::all_of(entries.begin(), entries.end(), [&](int e) { return entry_record_[e] >= 0; }))
        return;
    RecordsByText free;
    // The numbers' digits, which the views point into: never moved.
    std::vector<std::string> digit_texts;
    if (item == kPhone1) digit_texts.reserve(2 * records_.size());
    for (size_t r = records_.size(); r-- > 0;) {
        if (records_[r].entry >= 0 || records_[r].new_card >= 0) continue;
        std::string_view key = records_[r].key;
        if (item == kPhone1) {
            for (int p : {kPhone1, kPhone2}) {
                digit_texts.push_back(digits(key_item(key, p)));
                free.add(digit_texts.back(), static_cast<int>(r));
            }
        } else {
            free.add(item < 0 ? key : key_item(key, item), static_cast<int>(r));
        }
    }
    for (int e : entries) {
        if (entry_record_[e] >= 0) continue;
        for (const std::string& text : key_of_entry(e)) {
            int r = free.take(text, [&](int r) { return records_[r].entry >= 0; });
            if (r < 0) continue;
            pair_entry(e, r);
            break;
        }
    }
}

void Sync::pair() {
    size_t entries = old_.entries.size();
    entry_record_.assign(entries, -1);
    // The records equal to a contact as last synced were paired as PH.SYN
    // was read, each to the first such contact: the others need their keys.
    for (size_t r = 0; r < records_.size(); ++r) {
        if (records_[r].entry >= 0)
            entry_record_[records_[r].entry] = static_cast<int>(r);
        else
            records_[r].key = book_key(static_cast<int>(r));
    }
    for (int p = 0; p <= table_.last; ++p) {
        const Record& r = table_.records[p];
        if (!empty_record(r) && trim(field_text(r.fields[kName])).empty())
            warn("record " + std::to_string(p + 1) + " not synced: it has no name");
    }
    std::vector<int> all(entries);
    for (size_t e = 0; e < entries; ++e)
        all[e] = static_cast<int>(e);
    using Texts = std::vector<std::string>;
    pair_by(
        all,
        [&](int e) {
            int c = entry_card_[e];
            if (c < 0 || !cards_[c].readable || cards_[c].hash == old_.entries[e].card_hash)
                return Texts{};
            convert(cards_[c]);
            return cards_[c].usable() ? Texts{cards_[c].content->key} : Texts{};
        },
        -1);
    // New cards alike to a record: records_ stand in for entries here.
    if (std::any_of(cards_.begin(), cards_.end(), [](const CardFile& c) { return c.entry < 0; })) {
        RecordsByText free;
        for (size_t r = records_.size(); r-- > 0;)
            if (records_[r].entry < 0) free.add(records_[r].key, static_cast<int>(r));
        for (size_t c = 0; c < cards_.size(); ++c) {
            if (cards_[c].entry >= 0) continue;
            convert(cards_[c]);
            if (!cards_[c].usable()) continue;
            int r = free.take(cards_[c].content->key, [](int) { return false; });
            if (r < 0) continue;
            records_[r].new_card = static_cast<int>(c);
            cards_[c].entry = kPairedWithRecord;
        }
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

// A new card for a record, made when it is written: a first sync writes
// thousands, and holds one at a time. The record's key is not needed again.
void Sync::add_new_card(int r) {
    new_cards_.push_back({r, state_.entries.size()});
    std::string file;
    file.reserve(kUuidLength + kCardFileEnding.size());  // in a buffer of its own size
    file += random_uuid();
    file += kCardFileEnding;
    enter(std::move(file), 0, std::move(records_[r].key));
}

// The bytes of the new card k, its hash in its entry.
std::string_view Sync::new_card_bytes(size_t k) {
    const NewCard& card = new_cards_[k];
    SyncEntry& entry = state_.entries[card.entry];
    std::string_view file = entry.file;
    file.remove_suffix(kCardFileEnding.size());
    card_bytes_ =
        new_card(table_.records[records_[card.record].position], categories_, std::string(file));
    entry.card_hash = card_hash(card_bytes_);
    return card_bytes_;
}

void Sync::merge() {
    size_t n = records_.size();
    drop_.assign(n, 0);
    replace_.resize(n);
    extra_.resize(n);
    out_count_ = table_.last + 1;
    if (out_count_ == 1 && empty_record(table_.records[0])) out_count_ = 0;
    // The new state in one block, of the size it mostly ends at: an entry
    // for each contact of the last sync, each record and card new to it (a
    // conflict of which both versions are kept adds one).
    auto unpaired = [](const auto& list) {
        return std::count_if(list.begin(), list.end(),
                             [](const auto& x) { return x.entry == kNotInState; });
    };
    state_.entries.reserve(old_.entries.size() + static_cast<size_t>(unpaired(records_)) +
                           static_cast<size_t>(unpaired(cards_)));
    state_record_.reserve(state_.entries.capacity());

    for (size_t e = 0; e < old_.entries.size(); ++e) {
        const SyncEntry& entry = old_.entries[e];
        int r = entry_record_[e];
        Side card = card_side(static_cast<int>(e));
        Side book = r < 0                                                        ? Side::kDeleted
                    : records_[r].key.empty() || records_[r].key == entry.record ? Side::kUnchanged
                                                                                 : Side::kChanged;
        if (card == Side::kUnknown) {
            if (entry_card_[e] >= 0) tell_left_alone(cards_[entry_card_[e]]);
            keep_entry(static_cast<int>(e));
            continue;
        }
        if (entry_card_[e] == kCardAsSynced) {
            if (book == Side::kUnchanged) {
                keep_entry(static_cast<int>(e));
                continue;
            }
            // Written over or deleted: the card is needed now.
            CardFile& card = cards_.emplace_back();
            card.name = entry.file;
            card.hash = entry.card_hash;
            card.readable = true;
            card.entry = static_cast<int>(e);
            entry_card_[e] = static_cast<int>(cards_.size() - 1);
        }
        CardFile* c = entry_card_[e] >= 0 ? &cards_[entry_card_[e]] : nullptr;
        const Record* now = r >= 0 ? &table_.records[records_[r].position] : nullptr;
        auto conflict = [&](const char* how) {
            const Record& named = now ? *now : *c->content->record;
            counts_.conflicts.push_back(name_text(named) + how);
        };
        if (book == Side::kChanged && card == Side::kChanged &&
            c->content->key == records_[r].key) {
            enter(c->name, c->hash, c->content->key);  // the same change on both sides
        } else if (book == Side::kUnchanged && card == Side::kUnchanged) {
            uint64_t hash = c->hash;
            keep_entry(static_cast<int>(e));
            state_.entries.back().card_hash = hash;
        } else if (book == Side::kUnchanged && card == Side::kChanged) {
            replace_[r] = std::move(c->content->record);
            enter(c->name, c->hash, c->content->key);
            count(kChangedHere, name_text(*replace_[r]));
        } else if (book == Side::kUnchanged && card == Side::kDeleted) {
            drop_[r] = 1;
            --out_count_;
            count(kDeletedHere, name_text(*now));
        } else if (book == Side::kChanged && card == Side::kUnchanged) {
            if (!still_as_read(*c)) {
                rewrites_.push_back({entry_card_[e], static_cast<int>(e), 0, 0, name_text(*now)});
                rewrites_.back().changed_meanwhile = true;
                keep_entry(static_cast<int>(e));
                continue;
            }
            RewrittenCard rewritten =
                rewritten_card(c->bytes, record_of_key(entry.record),
                               key_item(entry.record, kFieldCount), *now, categories_);
            drop(c->bytes);
            // What the edit wrote over beyond what the record showed is gone
            // on both sides.
            for (const auto& lost : rewritten.lost)
                warn(folder_ + "/" + c->name + " (" + name_text(*now) + "): " + lost +
                     " lost: the end of the card's longer text, edited");
            rewrites_.push_back({entry_card_[e], static_cast<int>(e), state_.entries.size(),
                                 writes_.size(), name_text(*now)});
            enter(c->name, card_hash(rewritten.bytes), records_[r].key);
            writes_.push_back({c->name, std::move(rewritten.bytes)});
        } else if (book == Side::kDeleted && card == Side::kUnchanged) {
            std::string name = platform::cp437_to_utf8(key_item(entry.record, kName));
            deletes_.push_back({entry_card_[e], static_cast<int>(e), 0, 0, std::move(name)});
            if (!still_as_read(*c)) {
                deletes_.back().changed_meanwhile = true;
                keep_entry(static_cast<int>(e));
            }
        } else if (book == Side::kDeleted && card == Side::kDeleted) {
        } else if (book == Side::kChanged && card == Side::kDeleted) {
            add_new_card(r);
            conflict(" (changed here, deleted there: kept)");
        } else if (!room_for_one()) {
            // A conflict whose card's version finds no room waits for a later sync.
            keep_entry(static_cast<int>(e));
            ++counts_.not_brought_in;
        } else if (book == Side::kDeleted) {  // and the card changed
            appended_.push_back(*c->content->record);
            ++added_count_;
            enter(c->name, c->hash, c->content->key);
            conflict(" (deleted here, changed there: kept)");
        } else {  // changed on both sides
            extra_[r] = std::move(c->content->record);
            ++added_count_;
            enter(c->name, c->hash, c->content->key);
            add_new_card(r);
            conflict(" (both kept)");
        }
    }
    for (size_t r = 0; r < records_.size(); ++r) {
        const BookRecord& record = records_[r];
        if (record.entry >= 0) continue;
        if (record.new_card >= 0) {
            CardFile& card = cards_[record.new_card];
            enter(card.name, card.hash, std::move(card.content->key));
        } else {
            count(kAddedThere, name_text(table_.records[record.position]));
            add_new_card(static_cast<int>(r));
        }
    }
    for (auto& card : cards_) {
        if (card.entry != kNotInState) continue;
        convert(card);
        if (!card.usable()) {
            tell_left_alone(card);
            continue;
        }
        if (!card.content->has_uid)
            say(folder_ + "/" + card.name + ": a card without a UID, synced by its file name");
        if (!room_for_one()) {
            ++counts_.not_brought_in;
            continue;
        }
        appended_.push_back(*card.content->record);
        ++added_count_;
        enter(card.name, card.hash, card.content->key);
        count(kAddedHere, name_text(*card.content->record));
    }
    if (counts_.not_brought_in > 0) {
        warn(std::to_string(counts_.not_brought_in) + " cards of " + folder_ +
             " not brought in: the phone book is full at " + std::to_string(capacity_) +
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
    if (kept_.empty()) return true;
    std::string folder;
    try {
        platform::make_folder(kDeletedCardsFolder);
        std::string name = deletion_folder_name();
        folder = std::string(kDeletedCardsFolder) + "/" + name;
        for (int n = 2; platform::file_exists(folder); ++n)
            folder = std::string(kDeletedCardsFolder) + "/" + name + "-" + std::to_string(n);
        platform::make_folder(folder);
        platform::replace_files_in(folder, kept_);
    } catch (const platform::Failure& failure) {
        tell_write_failure("keep the cards to be deleted in",
                           folder.empty() ? kDeletedCardsFolder : folder, failure.code,
                           "nothing synced");
        return false;
    } catch (const std::bad_alloc&) {
        tell_write_failure("keep the cards to be deleted in", kDeletedCardsFolder,
                           platform::kFailureOutOfMemory, "nothing synced");
        return false;
    }
    deleted_folder_ = std::move(folder);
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
    } catch (const std::bad_alloc&) {
        // Nothing is lost: the next sync that deletes cards removes them.
    }
}

// Whether a card still holds the bytes the sync read, read again into
// card.bytes: false when another program changed, removed or replaced it
// meanwhile.
bool Sync::still_as_read(CardFile& card) {
    try {
        std::string bytes = platform::read_file_in(folder_, card.name);
        if (card_hash(bytes) != card.hash) return false;
        card.bytes = std::move(bytes);
        return true;
    } catch (const platform::Failure&) {
        return false;
    }
}

// The same at the moment of writing over or deleting the card, where a
// card that cannot be read for want of memory is left alone too.
bool Sync::still_as_read_now(CardFile& card) noexcept {
    try {
        bool same = still_as_read(card);
        drop(card.bytes);
        return same;
    } catch (...) {
        return false;
    }
}

// The records as the merge leaves them, in place: the ones kept close up,
// then, from the end, each followed by its extra record; the records added
// go last. No record moves down before its place is read. Each synced
// record's position is then its new one, which its new card is made from.
void Sync::rebuild_table() {
    std::vector<int> synced(static_cast<size_t>(table_.last + 1), -1);
    for (size_t k = 0; k < records_.size(); ++k)
        synced[records_[k].position] = static_cast<int>(k);
    std::vector<int> kept_record;  // by position, after closing up
    kept_record.reserve(synced.size());
    int kept = 0;
    for (int p = 0; p <= table_.last; ++p) {
        int k = synced[p];
        // Records the sync leaves out (nameless ones) keep their place.
        if (k < 0 ? empty_record(table_.records[p]) : drop_[k] != 0) continue;
        if (k >= 0 && replace_[k]) table_.records[p] = *replace_[k];
        if (kept != p) table_.records[kept] = table_.records[p];
        kept_record.push_back(k);
        ++kept;
    }
    auto has_extra = [&](int k) { return k >= 0 && extra_[k]; };
    int extras = static_cast<int>(std::count_if(kept_record.begin(), kept_record.end(), has_extra));
    for (int p = kept - 1, to = kept + extras - 1; p >= 0; --p) {
        int k = kept_record[p];
        if (has_extra(k)) table_.records[to--] = *extra_[k];
        if (k >= 0) records_[k].position = to;
        table_.records[to--] = table_.records[p];
    }
    int last = kept + extras - 1;
    for (const auto& record : appended_)
        table_.records[++last] = record;
    // What is left of the old records past the new last one goes, the
    // first one too when none is left.
    for (int p = last + 1; p <= table_.last; ++p)
        table_.records[p] = Record{};
    table_.last = std::max(last, 0);  // an emptied phone book keeps one empty record
}

// Everything the write needs that takes memory, made before the first file
// is written: the deleted cards' copies, room for PH.SYN's entries as they
// may end. PH.DAT, PH.SYN and the new cards are made as they are written,
// a chunk at a time, in the memory kept free for them.
void Sync::prepare_writes() {
    bool categories_changed = categories_.names != categories_before_.names;
    records_changed_ = counts_.counts[kChangedHere] > 0 || counts_.counts[kDeletedHere] > 0 ||
                       added_count_ > 0 || categories_changed;
    if (records_changed_) rebuild_table();
    rewrite_of_write_.assign(writes_.size(), -1);
    for (size_t k = 0; k < rewrites_.size(); ++k)
        if (!rewrites_[k].changed_meanwhile)
            rewrite_of_write_[rewrites_[k].write] = static_cast<int>(k);
    // A card deleted but changed meanwhile brings its old entry back.
    for (const auto& change : deletes_) {
        if (change.changed_meanwhile) continue;
        CardFile& card = cards_[change.card];
        kept_.push_back({card.name, std::move(card.bytes)});
    }
    state_.entries.reserve(state_.entries.size() + deletes_.size());
    state_record_.reserve(state_.entries.capacity());
    write_reserve_ = std::make_unique<char[]>(kWriteReserve);
}

// A failure once the write has begun, said where memory may have run out:
// without memory for the line, written as it is.
void Sync::tell_write_failure(std::string_view what, std::string_view name, int code,
                              std::string_view then) {
    try {
        say("cannot " + std::string(what) + " " + std::string(name) + ": " + failure_message(code) +
            "; " + std::string(then));
    } catch (const std::bad_alloc&) {
        err_ << "telbinder: cannot " << what << ' ' << name << ": not enough memory; " << then
             << '\n';
    }
}

bool Sync::write_cards() {
    try {
        size_t rewrites = writes_.size();
        platform::replace_files_in(
            folder_, rewrites + new_cards_.size(),
            [&](size_t k) -> const std::string& {
                return k < rewrites ? writes_[k].name
                                    : state_.entries[new_cards_[k - rewrites].entry].file;
            },
            [&](size_t k) {
                if (k < rewrites) return std::string_view(writes_[k].bytes);
                return new_card_bytes(k - rewrites);
            },
            [&](size_t k) {
                if (k >= rewrites) return true;  // a new card
                CardChange& change = rewrites_[rewrite_of_write_[k]];
                if (still_as_read_now(cards_[change.card])) return true;
                change.changed_meanwhile = true;
                state_.entries[change.new_entry] = std::move(old_.entries[change.entry]);
                return false;
            });
        std::string().swap(card_bytes_);
        for (auto& change : deletes_) {
            if (change.changed_meanwhile) continue;
            const std::string& name = cards_[change.card].name;
            if (still_as_read_now(cards_[change.card])) {
                platform::delete_file_in(folder_, name);
                continue;
            }
            change.changed_meanwhile = true;
            state_record_.push_back(-1);
            state_.entries.push_back(std::move(old_.entries[change.entry]));
            try {  // its copy in PH.DEL is no deleted card
                platform::delete_file_in(deleted_folder_, name);
            } catch (const platform::Failure&) {
            }
        }
    } catch (const platform::Failure& failure) {
        tell_write_failure("write the cards in", folder_, failure.code, "PH.DAT left as it was");
        return false;
    } catch (const std::bad_alloc&) {
        tell_write_failure("write the cards in", folder_, platform::kFailureOutOfMemory,
                           "PH.DAT left as it was");
        return false;
    }
    return true;
}

// A file written a chunk at a time through an output, which is abandoned
// (its temporary file removed) when writing fails.
template <typename WritePieces>
void replace_file_in_pieces(const char* name, WritePieces write_chunks) {
    platform::Output out = platform::open_replacing_file(name);
    try {
        write_chunks([&](std::string_view chunk) { platform::write_output(out, chunk); });
        platform::close_output(out);
    } catch (...) {
        platform::abandon_output(out);
        throw;
    }
}

bool Sync::write() {
    write_reserve_.reset();
    if (!keep_deleted_cards() || !write_cards()) return false;
    const char* writing = kDataFileName;
    try {
        if (records_changed_)
            replace_file_in_pieces(kDataFileName, [&](const auto& write) {
                write_data_file(table_, categories_, write);
            });
        writing = kSyncStateFileName;
        // PH.SYN as it would be written, by its size and hash: one the same
        // as it is stays.
        size_t size = 0;
        uint64_t hash = kNoBytesHash;
        auto key_of = [&](size_t k) { return book_key(state_record_[k]); };
        write_sync_state(
            state_,
            [&](std::string_view chunk) {
                size += chunk.size();
                hash = card_hash(chunk, hash);
            },
            key_of);
        if (size != old_state_size_ || hash != old_state_hash_)
            replace_file_in_pieces(kSyncStateFileName, [&](const auto& write) {
                write_sync_state(state_, write, key_of);
            });
    } catch (const platform::Failure& failure) {
        tell_write_failure("write", writing, failure.code, "the next sync finishes this one");
        return false;
    } catch (const std::bad_alloc&) {
        tell_write_failure("write", writing, platform::kFailureOutOfMemory,
                           "the next sync finishes this one");
        return false;
    }
    prune_deleted_cards();
    return true;
}

void Sync::report() {
    // The cards written over or deleted; the ones another program changed
    // meanwhile wait for the next sync.
    for (auto [changes, change] :
         {std::pair{&rewrites_, kChangedThere}, {&deletes_, kDeletedThere}})
        for (auto& c : *changes) {
            if (!c.changed_meanwhile) {
                count(change, std::move(c.name));
                continue;
            }
            warn(folder_ + "/" + cards_[c.card].name + " (" + c.name +
                 "): changed by another program while the sync ran, left alone; the next sync "
                 "takes it");
        }
    std::vector<std::string> parts;
    for (size_t k = 0; k < kChanges; ++k) {
        size_t n = counts_.counts[k];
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
        size_t count = counts_.counts[k];
        if (count == 0) continue;
        std::string named = std::string(kChangeNames[k]) + ": ";
        for (size_t n = 0; n < names.size(); ++n)
            named += (n ? "; " : "") + names[n];
        if (names.size() < count) named += " and " + std::to_string(count - names.size()) + " more";
        if (k == kDeletedThere)
            named +=
                std::string(count == 1 ? " (its card is kept in " : " (their cards are kept in ") +
                deleted_folder_ + ")";
        say(named);
    }
}

// All the memory the sync takes is taken before the first file is written
// (but small names and paths): memory that runs out before leaves every
// file as it was, and sync_with_folder() says so.
int Sync::run() {
    if (!load() || !read_cards()) return kConversionRefused;
    pair();
    merge();
    prepare_writes();
    if (!write()) return kConversionRefused;
    // The report's memory is what the write held.
    std::vector<platform::NamedBytes>().swap(writes_);
    std::vector<platform::NamedBytes>().swap(kept_);
    try {
        report();
    } catch (const std::bad_alloc&) {
        err_ << "telbinder: synced, but not enough memory to say what changed\n";
        return kConversionLossy;
    }
    return lossy_ ? kConversionLossy : kConversionExact;
}

}  // namespace

int sync_with_folder(const std::string& folder, std::ostream& err, bool verbose) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.ends_with('/'))
        dir.pop_back();
    try {
        return Sync(dir, err, verbose).run();
    } catch (const std::bad_alloc&) {
        // What was held is freed by now; nothing was written.
        err << "telbinder: not enough memory for the sync; nothing changed\n";
        return kConversionRefused;
    }
}
