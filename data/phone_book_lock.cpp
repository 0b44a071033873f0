/*
 * Turns the outcome of locking the folder into text, empty when the lock was taken; leftover files
 * are cleared only in that case.
 */
#include "data/phone_book_lock.h"

#include "platform/platform.h"

std::string hold_phone_book() {
    if (long holder = platform::lock_phone_book()) {
        return "telbinder: the phone book in this folder is in use by another Telbinder (process " +
               std::to_string(holder) + ")\n";
    }
    return {};
}

std::string take_phone_book() {
    std::string why = hold_phone_book();
    if (why.empty()) platform::remove_stale_temporary_files();
    return why;
}
