#!/usr/bin/env bash
# Dialing through a modem on COM1: a fake Hayes modem on a pseudo-terminal
# answers; the bytes it received, the messages on screen and the number
# written back to PH.DAT are checked.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"

# The modem answers a dial command after 2.5 seconds: an "OK" left over from
# the initialisation, taken for the answer, would hang up before that and
# abort the dial.
python3 "$HERE/fake_modem.py" device modem.log events 2.5 &
MODEM=$!
trap 'kill $MODEM 2>/dev/null || true; tm kill-server 2>/dev/null || true; rm -rf "$WORK"' EXIT
for _ in $(seq 50); do [ -s device ] && break; sleep 0.1; done
[ -s device ] || fail "the fake modem did not start"

record() { phdat_record "$1" "" "" "$2"; }  # Name, Phone1
header() {
  printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
}
{ header; record "Doe, Jane" "(312) 555-1234"; record "Roe, Rick" "555-0000"; } > PH.DAT
# COM1 at 2400 baud, tone dialing, local area code 415.
{
  printf ' 0 \r\n'
  for slot in N N 10 5 66 1 1 '' 1 2400 T 415; do printf '#%s\r\n' "$slot"; done
} > PH.CFG

start_program --com1="$(cat device)"
wait_for "Initializing MODEM..."
wait_gone "Initializing MODEM..." 10

send F10
wait_for "Lift PHONE FIRST"
expect_row 16 "TAB other number   ESC cancel"
send Enter
wait_for "Dialing Long Distance: 1-(312) 555-1234"
expect_row 14 "ESC cancel"
wait_gone "Dialing Long Distance" 15
! screen | grep -qF "MODEM NOT RESPONDING" || fail "the modem's answer was missed"
expect_row 8 "Phone 1: 1-(312) 555-1234"

send Down
send F10
wait_for "Lift PHONE FIRST"
send Enter
wait_for "Dialing local: 555-0000"
wait_for "LINE BUSY" 10
wait_gone "LINE BUSY" 10
expect_row 5 "Name: Roe, Rick"

send C-x
wait_for PROGRAM-ENDED
sleep 0.5
expect_file modem.log '+++ATZ\rATM1\rATTD13125551234;\r+++ATZ\rATTD5550000;\r+++ATZ\rATZ\r'
expect_file events 'OK ATZ\nOK ATM1\nOK ATTD13125551234;\nOK ATZ\nBUSY ATTD5550000;\nOK ATZ\nOK ATZ\n'
{ header; record "Doe, Jane" "1-(312) 555-1234"; record "Roe, Rick" "555-0000"; } > expected.dat
cmp -s PH.DAT expected.dat || { od -c PH.DAT | head -20 >&2; fail "PH.DAT lacks the number written back"; }
echo "dial: ok"
