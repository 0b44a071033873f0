// What a print queue is told about a job beyond its bytes. CUPS's lp and
// lpr take options: a PDF of an envelope asks for the envelope's paper (a
// sheet's job takes the queue's own paper), and a text job in small print
// asks for 15 characters per inch, so that CUPS's text filter neither wraps
// its lines nor prints them at 10.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// The spooler command with the job's options after its first word, when
// that is lp or lpr (by any path); the user's own options after them win.
// Any other command as it stands.
std::string with_queue_options(std::string_view command, const PrinterJob& job, bool pdf);

}  // namespace platform
