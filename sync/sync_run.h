// The run of one sync, shared by the files that make it: the cards, records
// and state entries it works on and the steps of `Sync`. The deciding is in
// vdir_sync.cpp, the writing in sync_writes.cpp.
#pragma once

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

namespace sync_run {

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
inline void drop(std::string& bytes) {
    std::string().swap(bytes);
}

inline bool has_uid(std::string_view card) {
    bool found = false;
    for_each_vcard_line(card, [&](const VcardLine& line) {
        if (line.card == 0 && line.depth == 1 && same_ignoring_case(line.name, "UID")) found = true;
    });
    return found;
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
    void count(Change change, std::string name);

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
    std::string key_buffer_;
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

}  // namespace sync_run
