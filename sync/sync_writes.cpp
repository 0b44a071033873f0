// The writing of a sync: the deleted cards kept in PH.DEL, the cards
// written over and deleted, PH.DAT and PH.SYN, all that takes memory made
// before the first file is written.
#include "sync/sync_run.h"
#include "sync/vdir_sync.h"

namespace sync_run {

namespace {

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

}  // namespace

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

namespace {

// A file written a chunk at a time through an output, which is abandoned
// (its temporary file removed) when writing fails.
template <typename WriteChunks>
void replace_file_in_chunks(const char* name, WriteChunks write_chunks) {
    platform::Output out = platform::open_replacing_file(name);
    try {
        write_chunks([&](std::string_view chunk) { platform::write_output(out, chunk); });
        platform::close_output(out);
    } catch (...) {
        platform::abandon_output(out);
        throw;
    }
}

}  // namespace

bool Sync::write() {
    write_reserve_.reset();
    if (!keep_deleted_cards() || !write_cards()) return false;
    const char* writing = kDataFileName;
    try {
        if (records_changed_)
            replace_file_in_chunks(kDataFileName, [&](const auto& write) {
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
            replace_file_in_chunks(kSyncStateFileName, [&](const auto& write) {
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

}  // namespace sync_run
