// Helpers of the platform's file code, shared by its files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

[[noreturn]] void fail_with_errno();
// The mode a replaced file keeps: the old file's when it is a regular file,
// or what a new file gets.
mode_t mode_for(const std::string& name);
// "dir/" of "dir/name"; empty for a name in the current folder.
std::string folder_of(const std::string& path);
// The file a name ends at once symbolic links are followed. A file is
// replaced through its link (into a synced folder, say): the link stays and
// its target gets the new bytes. A link in a sticky folder anyone may write
// to is followed only when it is the user's or the folder owner's, as the
// kernel's protected_symlinks rule has it: another user's link there fails
// with kFailureAccess.
std::string final_target(std::string path);
// All that `fd` gives from where it stands, read in one go where its size
// is known; closes `fd`, also when reading fails.
std::string read_and_close(int fd);
// Writes all of `bytes`, retrying after interruptions and partial writes.
void write_all(int fd, std::string_view bytes);
// The home folder the accounts file (lines of /etc/passwd) gives `uid`, or
// empty when no line names it.
std::string home_in_accounts(std::string_view accounts, unsigned uid);

// The files of the current folder this program keeps and replaces: the
// phone book's own. An export never writes over one, under whatever name or
// link; a link to one has the folder it leads to locked as well; and the
// temporary files a killed save of one left are cleared away. PH.SYN is the
// sync's state.
inline constexpr std::string_view kReplacedNames[] = {"PH.DAT", "PH.CFG", "CARDX.LBL", "PH.SYN"};
// The folders the phone book keeps beside them: the sync's deleted cards.
inline constexpr std::string_view kKeptFolders[] = {"PH.DEL"};
// Throws kFailureProgramFile when `target` is one of them, whatever the
// name or link that reaches it: no output goes into the phone book.
void refuse_phone_book_file(const struct stat& target);
// The same for a file `name` would write in one of the kept folders, or
// below one: the deleted cards are the user's to restore, not to write over.
void refuse_kept_folder(const std::string& name);
// A replaced file's temporary file is its name and this mark, with the X's
// made unique (mkstemp).
inline constexpr std::string_view kTemporaryMark = ".tmp-";
inline constexpr std::string_view kTemporaryUnique = "XXXXXX";
// Makes shipped files be looked for as if the executable lay in `folder`;
// empty means the real executable's folder.
void set_program_folder(const std::string& folder);

}  // namespace platform
