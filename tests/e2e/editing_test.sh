#!/usr/bin/env bash
# Keeping a phone book in the built program: add a record by typing it, find
# it, sort, save, leave; then PH.DAT to the byte.
source "$(dirname "$0")/lib.sh"

record() { phdat_record "$1" "$2" "$3" "$4" "" "$5"; }  # Name, Address, City/St/Zip, Phone1, category
categories() {
  printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
}
{ categories; record "Smith, Zoe" "" "" "" 0; record "Brown, Al" "" "" "" 0; } > PH.DAT

start_program
send C-a
expect_row 25 "PGUP prev record   PGDN next record   F2 category   ESC done"
# Keys typed ahead while a field is being set up are thrown away, as on the
# PC: one field at a time.
for text in "Adams, Ann" "12 Oak St" "Chicago, IL 60601"; do
  send "$text"
  send Enter
done
send "555-0101"
send Escape
expect_row 5 "Name: Adams, Ann"
expect_row 7 "City/St: Chicago, IL 60601"

send Home
expect_row 5 "Name: Smith, Zoe"
send C-f
wait_for "Find:"
send "oak"
send Enter
expect_row 5 "Name: Adams, Ann"
expect_row 6 "Address: 12 Oak St"

send M-e
wait_for "Sort records..."
send s
wait_for "ENTER to sort"
send Enter
wait_gone "ENTER to sort"
expect_row 5 "Adams, Ann"
expect_row 6 "Brown, Al"
expect_row 7 "Smith, Zoe"
expect_row 5 "Name: Adams, Ann"

send C-s
send C-x
wait_for PROGRAM-ENDED
{ categories; record "Adams, Ann" "12 Oak St" "Chicago, IL 60601" "555-0101" 0
  record "Brown, Al" "" "" "" 0; record "Smith, Zoe" "" "" "" 0; } > expected.dat
cmp -s PH.DAT expected.dat || { od -c PH.DAT | head -30 >&2; fail "PH.DAT differs from the expected bytes"; }
echo "editing: ok"
