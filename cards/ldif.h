// LDIF files (RFC 2849) as Thunderbird and other address books write them:
// one entry a contact, `dn:` first, entries apart by blank lines, folded
// lines, base64 values (`attr:: ...`) and comments; the inetOrgPerson and
// mozillaAbPersonAlpha attributes. A mailing list (groupOfNames) names its
// members by their dn, as a group card names its members by their UID.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cards/contact.h"
#include "data/records.h"

// Whether a file's content is LDIF: it starts with "dn:", "version:" or a
// comment, after blank lines.
bool looks_like_ldif(std::string_view text);

// The entries of a text that arrives a chunk at a time: `take` gets each
// entry's contact once its blank line (or the `end`) is read, with `refused`
// set for an entry that is no contact to add (a change record). What is
// held between chunks is one entry and one line, the line kept up to
// kLongestValue bytes.
struct LdifStream {
    struct State;
    std::unique_ptr<State> state;
    LdifStream();
    ~LdifStream();
};
void read_ldif(LdifStream& stream, std::string_view chunk, bool end,
               const std::function<void(Contact& contact, const std::string& refused)>& take);

// The dn the export gives a record: "cn=Jane Doe,mail=jane@example.com", the
// values escaped as RFC 4514 asks, "mail=" left out without an e-mail. The
// n-th record after the first with the same dn gets "+uid=n" after its
// name, as a mailing list names its members by dn.
std::string ldif_dn(const ExportedParts& parts, int earlier_duplicates = 0);
// A dn as entries and lists are matched by it: without regard to case, as a
// directory compares cn and mail, and without the blanks around "," and
// "=". The export tells records apart by it.
std::string ldif_dn_key(std::string_view dn);
// One entry of a record, its lines folded at 76 octets, with the blank line
// after it. Values that are not safe as they stand (beyond ASCII, line
// breaks, a leading space, colon or "<", a trailing space) go in base64.
void append_ldif_entry(std::string& out, const ExportedParts& parts, std::string_view dn);
// A mailing list of the records of one category, by their dn.
void append_ldif_list(std::string& out, std::string_view name,
                      const std::vector<std::string>& member_dns);
