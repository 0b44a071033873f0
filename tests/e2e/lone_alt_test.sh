#!/usr/bin/env bash
# Esc followed at once by a character code page 437 lacks, and PgDn with an
# Alt chord in one read, in the record editor: the program goes on.
source "$(dirname "$0")/lib.sh"

record() { phdat_record "$1"; }  # Name
{ printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
  record "Adams, Ann"; record "Brown, Bob"; record "Cole, Cy"; } > PH.DAT

start_program
pid=$(pgrep -P "$(tm display -p -t t '#{pane_pid}')" -f telbinder)
for bytes in $'\e€' $'\e[6~\ex'; do
  send C-e
  expect_row 25 "PGUP prev record   PGDN next record   F2 category   ESC done"
  tm send-keys -t t -l "$bytes"
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "the program died on $(printf %q "$bytes")"
  send Escape
  wait_for "ALT menu bar"
done
send C-x
wait_for PROGRAM-ENDED
grep -qa "Cole, Cy" PH.DAT || fail "records were lost"
echo "lone alt: ok"
