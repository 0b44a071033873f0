#!/usr/bin/env bash
# A PH.DAT the user made read-only: an edit, then Ctrl+X shows the error box;
# any key goes back to the main screen with the edit kept; once the file is
# writable again, Ctrl+X saves it.
source "$(dirname "$0")/lib.sh"

record() { phdat_record "$1"; }  # Name
categories() {
  printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
}
{ categories; record "Smith, Zoe"; } > PH.DAT
cp PH.DAT original.dat
chmod 0444 PH.DAT

start_program
send C-e
expect_row 25 "PGUP prev record   PGDN next record   F2 category   ESC done"
send "Dr "
send Escape
expect_row 5 "Name: Dr Smith, Zoe"

send C-x
wait_for "FILE IS READ ONLY...   PRESS ANY KEY to continue."
wait_for "Type X to exit to DOS"
cmp -s PH.DAT original.dat || fail "the read-only PH.DAT was written"
send Escape
wait_gone "FILE IS READ ONLY"
expect_row 5 "Name: Dr Smith, Zoe"
expect_row 25 "ALT menu bar"

chmod 0644 PH.DAT
send C-x
wait_for PROGRAM-ENDED
{ categories; record "Dr Smith, Zoe"; } > expected.dat
cmp -s PH.DAT expected.dat || { od -c PH.DAT | head -30 >&2; fail "PH.DAT differs from the expected bytes"; }
[ ! -e PH.DAT.save ] || fail "a rescue file was written although the save succeeded"
echo "read-only: ok"
