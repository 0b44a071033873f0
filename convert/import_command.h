// `--import`: contacts from vCard, CSV and LDIF files added to PH.DAT in
// the current directory.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// "-" reads standard input; the report goes to `err`. Each file is read a
// chunk at a time; each contact's losses are told for the first 20
// contacts, then a count of each kind of loss; `verbose` tells every
// contact. Returns one of the conversion's exit statuses.
int import_contact_files(const std::vector<std::string>& files, std::istream& in, std::ostream& err,
                         bool verbose = false);
