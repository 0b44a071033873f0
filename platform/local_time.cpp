/*
 * Splits a clock reading into local calendar fields, dropping its nanoseconds.
 */
#include "platform/local_time.h"

namespace platform {

DateTime local_date_time(const timespec& moment) {
    std::time_t seconds = moment.tv_sec;
    std::tm tm{};
    localtime_r(&seconds, &tm);
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
            tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

}  // namespace platform
