#include "data/phone_book_lock.h"

#include "platform/platform.h"

std::string take_phone_book() {
    if (long holder = platform::lock_phone_book()) {
        return "telbinder: the phone book in this folder is in use by another Telbinder (process " +
               std::to_string(holder) + ")\n";
    }
    platform::remove_stale_temporary_files();
    return {};
}
