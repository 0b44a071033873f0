#!/usr/bin/env bash
# The installed program in a folder without CARDX.LBL: the Labels command
# lists the layouts installed with it and prints with them; saving from
# LABEL EDIT writes CARDX.LBL into the current folder, never into the
# installed copy.
source "$(dirname "$0")/lib.sh"

cmake --install "$(dirname "$BINARY")" --prefix "$WORK/prefix" >/dev/null
installed="$WORK/prefix/share/telbinder/CARDX.LBL"
[ -f "$installed" ] || fail "cmake --install left no share/telbinder/CARDX.LBL"
cp "$installed" installed-before.lbl
BINARY="$WORK/prefix/bin/telbinder"

S=$'\x14'
{ printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
  # Name, Address and City/St/Zip in slots 1, 3 and 5, category 0 in slot 14.
  printf '%s\r\n' "\$${S}Doe, Jane$S${S}1 Elm St$S${S}Springfield$S$S$S$S$S$S$S$S${S}0$S$S$S$S$S$S$S$S"
} > PH.DAT

f() { printf '%-32s' "$1"; }
# The first shipped layout: a roll 1 across, left margin 2, a row every 6 lines.
{
  printf '\033@\033@'
  printf '  %s\r\n' "$(f 'Jane Doe')" "$(f '1 Elm St')" "$(f 'Springfield')"
  printf ' \r\n \r\n \r\n\033@\033@'
} > expected.prn

start_program "--lpt1=$WORK/labels.prn"
send M-p
wait_for "Labels"
send l
wait_for "LABELS"
expect_row 8 "Roll, 1 across, 3-1/2 x 15/16 in"
expect_row 9 "Roll, 2 across, 3-1/2 x 15/16 in"
send F2
wait_for "PREPARE the PRINTER"
send F2
wait_for "INDEX"
cmp -s labels.prn expected.prn || { od -c labels.prn | head -40 >&2; fail "labels.prn differs"; }

# LABEL EDIT: top margin 4, saved.
send M-p
wait_for "Labels"
send l
wait_for "LABELS"
send e
wait_for "LABEL EDIT"
expect_row 19 "Top margin (lines)..........."
send DC  # the 0 goes; a typed digit goes in front of a value
send 4
send Escape
wait_for "Save new Label Settings? (Y/N)"
send y
wait_gone "Save new Label Settings?"
send Escape
wait_for "INDEX"
[ -f CARDX.LBL ] || fail "saving wrote no CARDX.LBL in the current folder"
cmp -s "$installed" installed-before.lbl || fail "saving changed the installed CARDX.LBL"
head -c 88 CARDX.LBL | grep -qF "Roll, 1 across, 3-1/2 x 15/16 in                            ~ 4~ 2~ 6~40~" ||
  fail "CARDX.LBL lacks the new top margin: $(head -c 88 CARDX.LBL)"
[ "$(wc -l < CARDX.LBL)" = "$(wc -l < "$installed")" ] || fail "CARDX.LBL lost layouts"
send C-x
wait_for PROGRAM-ENDED
echo "labels installed: ok"
