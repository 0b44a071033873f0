#!/usr/bin/env bash
# Labels and an envelope from the built program, each to a file given as a
# printer port's target (labels go to the Label Printer, LPT2 here), compared
# to the byte.
source "$(dirname "$0")/lib.sh"

record() { phdat_record "$1" "$2" "$3"; }  # Name, Address, City/St/Zip
{ printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
  record "Doe, Jane" "1 Elm St" "Springfield"
  record "Roe, Rick" "2 Oak Ave" "Shelbyville"
  record "Poe, Ed" "3 Raven Rd" "Baltimore"; } > PH.DAT
# The default settings, the Label Printer on port 2, a return address.
{ printf ' 0 \r\n'
  for s in N N 10 5 66 1 2 "" "" 1200 T "" Y "" "" "" "Ann Sender" "9 Home Ln" "Hometown" ""; do
    printf '#%s\r\n' "$s"
  done
  for _ in $(seq 20 31); do printf '#\r\n'; done; } > PH.CFG
# Two across, left margin 1, a row every 4 lines, 2 spaces between labels.
printf '%-60s~ 0~ 1~ 4~42~ 2~ 0~ 0~ 0~ 0~\r\n' "Two across" > CARDX.LBL

f() { printf '%-32s' "$1"; }
{
  printf '\033@\033@'
  printf ' %s  %s\r\n' "$(f 'Jane Doe')" "$(f 'Rick Roe')"
  printf ' %s  %s\r\n' "$(f '1 Elm St')" "$(f '2 Oak Ave')"
  printf ' %s  %s\r\n' "$(f 'Springfield')" "$(f 'Shelbyville')"
  printf ' \r\n\033@'
  printf ' %s  \r\n' "$(f 'Ed Poe')" "$(f '3 Raven Rd')" "$(f 'Baltimore')"
  printf ' \r\n\033@\033@'
} > expected-labels.prn
# A Personal envelope: the addressee on lines 10 to 12 at column 16.
{
  printf '\033@ \r\n'
  printf '   %s\r\n' "$(f 'Ann Sender')" "$(f '9 Home Ln')" "$(f 'Hometown')" "$(f '')"
  for _ in 1 2 3 4; do printf '    \r\n'; done
  printf '%15s%s\r\n' '' "$(f 'Jane Doe')" '' "$(f '1 Elm St')" '' "$(f 'Springfield')"
  printf '\f\033@'
} > expected-envelope.prn

start_program "--lpt1=$WORK/envelope.prn" "--lpt2=$WORK/labels.prn"
send M-p
wait_for "Labels"
send l
wait_for "LABELS"
expect_row 8 "Two across"
expect_row 25 "↑↓ view   Edit   F2 print   ESC cancel"
send F2
wait_for "PREPARE the PRINTER"
send F2
wait_for "INDEX"
cmp -s labels.prn expected-labels.prn || { od -c labels.prn | head -40 >&2; fail "labels.prn differs"; }
[ ! -e envelope.prn ] || fail "labels reached the listing printer"

send M-p
wait_for "Envelope"
send e
wait_for "Envelope Style:"
expect_row 20 "Business (4-1/8 x 9-1/2)"
expect_row 10 "Jane Doe"
send F3
wait_for "Personal (3-5/8 x 6-1/2)"
send F2
wait_for "ALIGN the ENVELOPE in the PRINTER"
send F2
wait_for "INDEX"
cmp -s envelope.prn expected-envelope.prn ||
  { od -c envelope.prn | head -40 >&2; fail "envelope.prn differs"; }
cmp -s labels.prn expected-labels.prn || fail "the envelope reached the label printer"
send C-x
wait_for PROGRAM-ENDED
echo "labels: ok"
