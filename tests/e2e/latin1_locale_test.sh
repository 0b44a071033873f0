#!/usr/bin/env bash
# In an ISO 8859-1 locale, on a terminal of that set (luit between the
# program and tmux, as between a program and a UTF-8 xterm): the letters
# the set has are written as its bytes, lines through the terminal's
# alternate character set, the rest by stand-ins; a letter typed in the set
# is stored as its code page 437 byte. Skips (exit 77) without an ISO 8859-1
# locale (localedef -i en_US -f ISO-8859-1 en_US.ISO-8859-1) or luit.
source "$(dirname "$0")/lib.sh"

LOCALE=$(locale -a 2>/dev/null | grep -iE '^[a-z]{2}_[A-Z]{2}\.iso-?8859-?1$' | head -1 || true)
if [ -z "$LOCALE" ]; then
  echo "SKIP: no ISO 8859-1 locale (localedef -i en_US -f ISO-8859-1 en_US.ISO-8859-1)"
  exit 77
fi
if ! command -v luit >/dev/null; then
  echo "SKIP: luit is not installed (apt-get install -y x11-utils)"
  exit 77
fi

record() { phdat_record "$1" "$2" "$3" "$4" "" "$5"; }  # Name, Address, City/St/Zip, Phone1, category
categories() {
  printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
}
{ categories; record $'M\x81ller, Hans' "Hauptstr. 1" "" "555-1234" 0; record "Roe, Richard" "" "" "" 0; } > PH.DAT

# xterm's description: its alternate set has lines, no arrows.
tm -f /dev/null new-session -d -s t -x 80 -y 25 -e TERM=tmux-256color \
  "LANG=$LOCALE LC_ALL=$LOCALE TERM=xterm-256color luit -- $(printf %q "$BINARY"); echo PROGRAM-ENDED; sleep 30"
tm set -g escape-time 10
wait_for INDEX

expect_row 5 "Name: Müller, Hans"
expect_row 5 "· Müller, Hans"
expect_row 20 "┌─────────────────── View ───────────────────┐"
expect_row 21 "│ > ALL"
expect_row 23 "└────────────────────────────────────────────┘"
expect_row 25 "ALT menu bar   ^v view   TAB to change view"
expect_row 5 "^"
expect_row 6 "#"
expect_row 7 "▒"
expect_row 22 "v"

send C-a
wait_for "PGUP prev record"
send "Zoë, Rémi"
send Escape
expect_row 5 "Name: Zoë, Rémi"
send C-s
send C-x
wait_for PROGRAM-ENDED
wait_for "the locale's character set (ISO-8859-1) is not UTF-8"

{ categories; record $'M\x81ller, Hans' "Hauptstr. 1" "" "555-1234" 0; record "Roe, Richard" "" "" "" 0
  record $'Zo\x89, R\x82mi' "" "" "" 0; } > expected.dat
cmp -s PH.DAT expected.dat || { od -c PH.DAT | head -40 >&2; fail "PH.DAT differs from the expected bytes"; }
echo "latin1 locale: ok"
