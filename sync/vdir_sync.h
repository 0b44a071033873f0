// telbinder --sync DIR: a three-way merge between PH.DAT, a folder of cards
// (one vCard a file, as vdirsyncer's filesystem storage keeps them) and the
// state of the last sync (PH.SYN, sync/sync_state.h).
//
// Pairing. A contact of the last sync is found again in the folder by its
// card's file name. In PH.DAT, where records have no identity, it is the
// record that is, in this order of trial: (1) equal to the contact as last
// synced; (2) equal to what its card holds now; then, for cards new to the
// state, (3) a record equal to what the new card holds (the first sync's
// rule: a record and a card alike are one contact); then (4) the first
// record left with the same Name; (5) the first record left sharing a phone
// number (the digits of Phone1 or Phone2). A record none of these finds is
// new; a contact of the last sync that finds no record was deleted here.
//
// Then per contact: a change on one side goes to the other; a deletion on
// one side of a contact unchanged on the other deletes it there too;
// changes on both sides (unless they agree), or a change on one side and a
// deletion on the other, keep both versions on both sides and are reported
// as a conflict by name.
//
// A card the sync deletes is moved, byte for byte, into a folder of its own
// in kDeletedCardsFolder beside PH.DAT, named after the time of the sync;
// the folders of the last kKeptDeletions syncs that deleted cards stay.
//
// Only what is lost on both sides is reported as lost: what a card holds
// that its record cannot (a photo, the original script) stays in the card.
// The report names the contacts of each change, the first kNamedChanges of
// each, all of them with `verbose`.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

inline constexpr char kDeletedCardsFolder[] = "PH.DEL";
inline constexpr size_t kKeptDeletions = 20;
// A report names this many contacts of each change, then how many more.
inline constexpr size_t kNamedChanges = 20;

// Returns an exit status of a conversion (cards/contact_import.h).
int sync_with_folder(const std::string& folder, std::ostream& err, bool verbose = false);
