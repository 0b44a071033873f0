#!/usr/bin/env bash
# Printing from the built program: a Phone List to a file given as the
# printer port's target, compared to the byte; its preview scrolled with
# Shift+F2 and Shift+F4; a spooler that fails shows the error box.
source "$(dirname "$0")/lib.sh"

record() { phdat_record "$1" "" "" "$2"; }  # Name, Phone1
{ printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
  record "Doe, Jane" "555-1234"; record "Roe, Richard" ""; } > PH.DAT

# No category is switched on, so the view is ALL, every record is printed
# and the proposed title is blank.
margin=$(printf '%10s' '')
line() { printf '%s%s\r\n' "$margin" "$1"; }
rule=$(printf '%067d' 0 | tr 0 _)
{
  printf '\033@ \r\n'
  for _ in 1 2 3 4; do line " "; done
  line "$(printf '%57s' '')$(date +%m-%d-%Y)"
  line "$rule"
  line "Doe, Jane $(printf '%022d' 0 | tr 0 .).. $(printf '%-32s' 555-1234)"
  line "Roe, Richard $(printf '%019d' 0 | tr 0 .).. $(printf '%32s' '')"
  for _ in $(seq 50); do line " "; done
  line "$(printf '%30s' '')Page 1"
  for _ in $(seq 6); do line " "; done
  printf '\033@'
} > expected.prn

start_program "--lpt1=$WORK/printed.prn"
open_phone_list
expect_row 13 "F4 Preview"
send F2
wait_for "INDEX"
cmp -s printed.prn expected.prn || { od -c printed.prn | head -40 >&2; fail "printed.prn differs"; }

# The same list previewed: 66 lines; Shift+F2 shows the last screen (lines
# 45 to 66), Shift+F4 the first again.
open_phone_list
send F4
wait_for "F2 print   ESC exit"
expect_row 2 "│01│"
send S-F2
wait_for "│45│"
send S-F4
wait_for "│01│"
[ -f PREVIEW.DAT ] || fail "no PREVIEW.DAT while the viewer is up"
send Escape
wait_for "INDEX"
[ ! -e PREVIEW.DAT ] || fail "PREVIEW.DAT left behind"
cmp -s printed.prn expected.prn || fail "the preview reached the printer"
send C-x
wait_for PROGRAM-ENDED

# A spooler that exits with status 3 is a printer that is not ready.
restart_program '--lpt1=|exit 3'
send C-o
wait_for "PREPARE the PRINTER"
send F2
wait_for "DEVICE NOT READY...   PRESS ANY KEY to continue."
wait_for "Type X to exit to DOS"
send q
wait_gone "DEVICE NOT READY"
expect_row 5 "Name: Doe, Jane"
send C-x
wait_for PROGRAM-ENDED
echo "print: ok"
