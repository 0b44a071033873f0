#include "sync/vdir_sync.h"

#include "sync/sync_run.h"

namespace sync_run {

namespace {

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

}  // namespace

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
    drop(key_buffer_);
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
        make_record_key(table_.records[records_[r].position], categories_, key_buffer_);
        by_key_hash_.emplace_back(key_hash(key_buffer_), static_cast<int>(r));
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
        make_record_key(table_.records[records_[r].position], categories_, key_buffer_);
        if (key_buffer_ == key) return r;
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

namespace {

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

}  // namespace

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

void Sync::count(Change change, std::string name) {
    if (verbose_ || counts_.counts[change] < kNamedChanges)
        counts_.names[change].push_back(std::move(name));
    ++counts_.counts[change];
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

}  // namespace sync_run

int sync_with_folder(const std::string& folder, std::ostream& err, bool verbose) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.ends_with('/'))
        dir.pop_back();
    try {
        return sync_run::Sync(dir, err, verbose).run();
    } catch (const std::bad_alloc&) {
        // What was held is freed by now; nothing was written.
        err << "telbinder: not enough memory for the sync; nothing changed\n";
        return kConversionRefused;
    }
}
