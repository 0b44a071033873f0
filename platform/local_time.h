// The local date and time of a reading of the real-time clock.
#pragma once

#include <ctime>

#include "platform/platform.h"

namespace platform {

// The local date and time of the second the moment falls in.
DateTime local_date_time(const timespec& moment);

}  // namespace platform
