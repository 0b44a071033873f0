// PH.SYN, beside PH.DAT: how each contact looked when the phone book and a
// folder of cards were last synced. Records carry no identity of their own;
// this file is what tells an edited record from a deleted and a new one.
//
// A text file of code page 437 bytes, lines ended by CR LF:
//   TELBINDER SYNC 1
//   FOLDER <the folder's path, links resolved>
//   or, for a path that holds a CR or LF, ESCAPED FOLDER <the path with
//   backslash, CR and LF written \\, \r and \n>
//   then one line per contact, its items ended by the PH.DAT field
//   separator (character 20), in this order: the 16 hex digits of the card
//   file's hash, the card's file name in the folder, the nine fields of the
//   record and the name of its category (empty for uncategorized), all
//   without trailing spaces.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/categories.h"
#include "data/records.h"
#include "platform/bytes.h"

inline constexpr char kSyncStateFileName[] = "PH.SYN";
inline constexpr std::string_view kCardFileEnding = ".vcf";

// A record as the sync compares it: its fields and category name. Two
// records are the same contact's when their keys are equal.
std::string record_key(const Record& record, const CategoryTable& categories);
// The same into `key`, in the buffer it has: for a key looked at and dropped.
void make_record_key(const Record& record, const CategoryTable& categories, std::string& key);
// A hash to find a key by: equal keys hash alike, and unequal ones seldom.
uint64_t key_hash(std::string_view key);
// Field 0 to 8 of a key, or kFieldCount for its category name.
std::string_view key_item(std::string_view key, int item);

struct SyncEntry {
    uint64_t card_hash = 0;  // of the card file's bytes as last read or written
    std::string file;        // the card's file name in the folder
    std::string record;      // the record's key as last synced
};

struct SyncState {
    std::string folder;
    std::vector<SyncEntry> entries;
};

// FNV-1a of the bytes; of bytes that follow others when given the hash of
// those, so that a file handed over in chunks hashes as it would whole.
inline constexpr uint64_t kNoBytesHash = platform::kFnvStart;
uint64_t card_hash(std::string_view bytes, uint64_t before = kNoBytesHash);
// Whether a name from the folder or the state may be a card's: a plain file
// name of printable characters ending in ".vcf", never a path.
bool usable_card_file_name(std::string_view name);

std::string sync_state_bytes(const SyncState& state);
// The same bytes handed to `write` a line at a time, for a writer that never
// holds them whole. An entry without a record (a key is never empty) has
// the one `key_of` gives for its index.
void write_sync_state(const SyncState& state, const std::function<void(std::string_view)>& write,
                      const std::function<std::string(size_t)>& key_of = {});
// False when the bytes are not a state file this program wrote.
bool parse_sync_state(std::string_view bytes, SyncState& state);
// Asked of each contact in the file's order, by its entry's index and its
// key, whether its entry keeps the key: a caller that finds the key
// elsewhere (a record equal to it) keeps none and holds no copy.
using KeepKey = std::function<bool(size_t entry, std::string_view key)>;
// The same, reading the file `name` a chunk at a time, never whole, with
// the size and the hash of its bytes; each key kept that `keep_key` (when
// given) says is. Throws platform::Failure when it cannot be read.
bool read_sync_state(const std::string& name, SyncState& state, size_t& size, uint64_t& hash,
                     const KeepKey& keep_key = {});
