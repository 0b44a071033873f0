#!/usr/bin/env bash
# A session with the built program: view, move, mark, save with Ctrl+S,
# leave with Ctrl+X, and the files it wrote, to the byte.
source "$(dirname "$0")/lib.sh"

record() { phdat_record "$1" "" "" "$2" "" "$3"; }  # Name, Phone1, category
header() {
  printf 'V2.52\r\n@uncategorized   \r\n@Family          \r\n'
  for _ in $(seq 14); do printf '@                \r\n'; done
}
{
  header
  record "Adams, Ann" "555-0101" 1
  record "Baker, Bob" "555-0102" 0
  record "Clark, Cy" "555-0103" 1
} > PH.DAT
cp PH.DAT original.dat
{ printf ' 0 \r\n'; for c in $(seq 0 15); do [ "$c" = 1 ] && printf '$1\r\n' || printf '$0\r\n'; done; } > PH.CFG

start_program
# Category 1 is on: Adams and Clark are selected, Baker is not.
expect_row 5 "∙ Adams, Ann"
expect_row 6 "  Baker, Bob"
expect_row 7 "∙ Clark, Cy"
expect_row 5 "Name: Adams, Ann"
expect_row 8 "Phone 1: 555-0101"
expect_row 14 "Category: Family"
expect_row 22 "│ ► Selected Entries ONLY     Selected:    2 │"
expect_row 25 "ALT menu bar   ↑↓ view   TAB to change view"

send Down
expect_row 5 "Name: Baker, Bob"
expect_row 14 "                               2"
send F5  # mark Baker, move on to Clark
expect_row 6 "∙ Baker, Bob"
expect_row 5 "Name: Clark, Cy"
expect_row 22 "Selected:    3"
send c  # jump: Clark is the only C, so nothing moves
expect_row 5 "Name: Clark, Cy"
send a
expect_row 5 "Name: Adams, Ann"
rm PH.DAT
send C-s
wait_gone "Saving Data"
cmp -s PH.DAT original.dat || fail "Ctrl+S did not write the phone book back as it was"
send End
send C-x
wait_for PROGRAM-ENDED
cmp -s PH.DAT original.dat || fail "PH.DAT changed"
expected_cfg=' 2 \r\n#N\r\n#N\r\n#10\r\n#5\r\n#66\r\n#1\r\n#1\r\n#\r\n#\r\n#1200\r\n#T\r\n#\r\n#Y\r\n'
for _ in $(seq 13 31); do expected_cfg+='#\r\n'; done
expected_cfg+='$0\r\n$1\r\n'
for _ in $(seq 2 15); do expected_cfg+='$0\r\n'; done
expected_cfg+='%%0 0 \r\n%%1 0 \r\n%%9 0 \r\n'
expect_file PH.CFG "$expected_cfg"
echo "session: ok"
