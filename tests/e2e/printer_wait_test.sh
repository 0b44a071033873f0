#!/usr/bin/env bash
# Esc typed while the program waits on a spooler that takes nothing yet (a
# full pipe) pauses the job once the spooler reads: the key is not lost.
source "$(dirname "$0")/lib.sh"

S=$'\x14'
{
  printf 'V2.52\r\n'
  for _ in $(seq 16); do printf '@                \r\n'; done
  for i in $(seq -w 1500); do
    printf '%s\r\n' "\$${S}Name $i${S}${S}1 Long Street Name${S}${S}Springfield, IL 62701${S}${S}${S}555-1234${S}555-9876${S}Notes one${S}${S}Notes three${S}${S}0${S}${S}${S}${S}${S}${S}${S}${S}"
  done
} > PH.DAT

start_program '--lpt1=|sleep 3; cat > out.prn'
send M-p
wait_for "Complete List"
send c
wait_for "Title for Listing"
send Enter
wait_for "PREPARE the PRINTER"
tm send-keys -t t F2
sleep 1.2
tm send-keys -t t Escape
wait_for "PRESS ANY KEY to continue...   Press ESC to quit" 10
send Escape
wait_for "INDEX" 15
[ -s out.prn ] || fail "nothing printed"
! grep -q "Name 1500" out.prn || fail "the whole job was printed"
send C-x
wait_for PROGRAM-ENDED
echo "printer wait: ok"
