#!/usr/bin/env bash
# In the C locale (ASCII only, as in most container images) every frame,
# marker and arrow is drawn, not left blank: lines and arrows through the
# terminal's alternate character set, the rest by plain stand-ins. Records
# keep their bytes, typed letters arrive as code page 437, the terminal is
# left clean, and a note on standard error says why the screen was plainer.
source "$(dirname "$0")/lib.sh"

record() { phdat_record "$1" "$2" "$3" "$4" "" "$5"; }  # Name, Address, City/St/Zip, Phone1, category
categories() {
  printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
}
{ categories; record $'M\x81ller, Hans' "Hauptstr. 1" "" "555-1234" 0; record "Roe, Richard" "" "" "" 0; } > PH.DAT

# tmux's capture shows a cell of the alternate set as its VT100 letter (l for
# a top-left corner, q for a line) between the switches SO and SI.
SO=$'\x0e' SI=$'\x0f'
drawn_row() { screen_colours | sed -n "${1}p" | sed 's/\x1b\[[0-9;]*m//g'; }
expect_drawn() {  # row number, what the row must show, switches included
  drawn_row "$1" | grep -qF -- "$2" ||
    fail "row $1 lacks: $(cat -v <<< "$2") (has: $(drawn_row "$1" | cat -v))"
}
line() { printf 'q%.0s' $(seq "$1"); }

PROGRAM_ENVIRONMENT=(LANG=C LC_ALL=C)
start_program

# The view box, its marker, the hint line's arrows.
expect_drawn 20 "${SO}l$(line 19)${SI} View ${SO}$(line 19)k${SI}"
expect_drawn 21 "${SO}x${SI} > ALL"
expect_drawn 22 "${SO}x${SI}   Selected Entries ONLY"
expect_drawn 23 "${SO}m$(line 44)j${SI}"
expect_drawn 25 "ALT menu bar   ${SO}-.${SI} view   TAB to change view"
# The list: a bullet before each name, a letter of the locale's set lacks
# shown in its plain form, the scroll bar's arrows, thumb and track.
expect_drawn 5 "${SO}~${SI} Muller, Hans"
expect_row 5 "Name: Muller, Hans"
expect_drawn 5 "${SO}-${SI}"
expect_drawn 6 "${SO}0${SI}"
expect_drawn 7 "${SO}a${SI}"
expect_drawn 22 "${SO}.${SI}"
send Tab
expect_drawn 21 "${SO}x${SI}   ALL"
expect_drawn 22 "${SO}x${SI} > Selected Entries ONLY"
send Tab
expect_drawn 21 "${SO}x${SI} > ALL"

# A menu's frame.
send M-e
wait_for "Add           Ctrl+A"
expect_drawn 2 "${SO}l$(line 22)k${SI}"
expect_drawn 3 "${SO}x${SI} Add           Ctrl+A ${SO}x${SI}"
send Escape
wait_gone "Add           Ctrl+A"

# A framed message box, its footer's arrows and mark.
send C-c
wait_for CATEGORIES
expect_drawn 4 "${SO}l$(line 20)k${SI}"
expect_drawn 22 "${SO}-.${SI} view   ${SO}0${SI} (ON)"
send Escape
wait_gone CATEGORIES

# A name typed with a letter outside ASCII: the terminal sends UTF-8, which
# the C locale leaves free.
send C-a
wait_for "PGUP prev record"
send "Müller, Eva"
send Escape
expect_row 5 "Name: Muller, Eva"

send C-s
send C-x
wait_for PROGRAM-ENDED
[ "$(tm display -p -t t '#{alternate_on}')" = 0 ] || fail "the terminal was left in the program's screen"
[ "$(tm display -p -t t '#{cursor_flag}')" = 1 ] || fail "the cursor was left hidden"
screen_colours | grep -qF "$SO" && fail "the alternate character set was left on"
wait_for "some characters were shown by stand-ins"
[ "$(screen | grep -c "stand-ins")" = 1 ] || fail "the note is not given once"
screen | grep -qF "LANG=C.UTF-8" || fail "the note names no better locale"

{ categories; record $'M\x81ller, Hans' "Hauptstr. 1" "" "555-1234" 0; record "Roe, Richard" "" "" "" 0
  record $'M\x81ller, Eva' "" "" "" 0; } > expected.dat
cmp -s PH.DAT expected.dat || { od -c PH.DAT | head -40 >&2; fail "PH.DAT differs from the expected bytes"; }
echo "locale: ok"
