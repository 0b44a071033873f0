// PH.SYN: any bytes read without a crash; a state it accepts names only
// card files inside the folder, and is written back to the same state. The
// bytes taken as a folder's path, whatever they hold, read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sync/sync_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SyncState first, second;
    SyncState in_folder{std::string(bytes), {}};
    if (!parse_sync_state(sync_state_bytes(in_folder), first) || first.folder != bytes) abort();
    if (!parse_sync_state(bytes, first)) return 0;
    for (const auto& entry : first.entries) {
        if (!usable_card_file_name(entry.file)) abort();
    }
    if (!parse_sync_state(sync_state_bytes(first), second)) abort();
    if (second.folder != first.folder || second.entries.size() != first.entries.size()) abort();
    for (size_t k = 0; k < first.entries.size(); ++k) {
        const SyncEntry &a = first.entries[k], &b = second.entries[k];
        if (a.card_hash != b.card_hash || a.file != b.file || a.record != b.record) abort();
    }
    return 0;
}
