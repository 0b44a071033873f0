// Looking up the phone book from the shell and from mail clients, without
// the full screen:
//   telbinder --query TEXT           the e-mail addresses of the matching
//                                    records, as mutt's query_command reads them
//   telbinder --list [TEXT]          the matching records, one line each
// Both read PH.DAT as it was last saved (a save replaces it whole, so a
// reader never meets a half-written one) and write nothing, so they run while
// the full-screen program holds the folder.
#pragma once

#include <iosfwd>
#include <string_view>

enum class ListFormat { kAligned, kTabSeparated };

// Exit statuses: 0 when something was found, 1 when nothing was, 2 when the
// phone book cannot be read.
int query_phone_book(std::string_view text, std::ostream& out, std::ostream& err);
int list_phone_book(std::string_view text, ListFormat format, std::ostream& out, std::ostream& err);
