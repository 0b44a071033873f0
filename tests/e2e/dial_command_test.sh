#!/usr/bin/env bash
# Dialing through a phone application: COM1 set to tel:COMMAND hands the
# number to COMMAND, found on PATH, as one tel: URI. Handlers that record
# their arguments, fail, and hang.
source "$(dirname "$0")/lib.sh"

mkdir bin
cat > bin/record-call <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$#" "$@" >> "$CALLS"
SCRIPT
cat > bin/refuse-call <<'SCRIPT'
#!/bin/sh
echo "no phone is paired" >&2
exit 3
SCRIPT
cat > bin/hang-call <<'SCRIPT'
#!/bin/sh
echo $$ > "$CALLS.pid"
sleep 1000
SCRIPT
chmod +x bin/*
export PATH="$WORK/bin:$PATH" CALLS="$WORK/calls"

record() { phdat_record "$1" "" "" "$2" "$3"; }  # Name, Phone1, Phone2
{
  printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
  record "Doe, Jane" "+44 20 7946 0958" "555-0100 x12"
  record "Roe, Rick" "(312) 555-1234" ""
} > PH.DAT
# COM1, local area code 312.
{
  printf ' 0 \r\n'
  for slot in N N 10 5 66 1 1 '' 1 2400 T 312; do printf '#%s\r\n' "$slot"; done
} > PH.CFG

start_program "--com1=tel:record-call --from telbinder"
! screen | grep -qF "Initializing MODEM" || fail "a modem was set up"
send F10
wait_for "Lift PHONE FIRST"
send Enter
wait_gone "Lift PHONE FIRST"
send F10
wait_for "Lift PHONE FIRST"
send Tab
send Enter
wait_gone "Dialing" 5
send Down
send F10
wait_for "Lift PHONE FIRST"
send Enter
wait_gone "Dialing" 5
! screen | grep -qF "MODEM NOT RESPONDING" || fail "a dial failed"
expect_row 8 "Phone 1: 1-(312) 555-1234"
send C-x
wait_for PROGRAM-ENDED
printf '3\n--from\ntelbinder\ntel:+442079460958\n3\n--from\ntelbinder\ntel:5550100;ext=12\n3\n--from\ntelbinder\ntel:5551234\n' > expected
cmp -s calls expected || fail "the handler got: $(cat calls)"

# A handler that fails: the failed dial's box, its words after exit.
restart_program --com1=tel:refuse-call
send F10
wait_for "Lift PHONE FIRST"
send Enter
wait_for "MODEM NOT RESPONDING"
expect_row 14 "PRESS ANY KEY"
send q
wait_gone "MODEM NOT RESPONDING"
send C-x
wait_for PROGRAM-ENDED
screen | grep -qF "telbinder: COM1 (tel:refuse-call) did not dial: it ended with status 3" ||
  fail "no report of the failed dial"
screen | grep -qF "  no phone is paired" || fail "the handler's words are not told"

# A handler that is not there.
restart_program --com1=tel:no-such-handler
send F10
wait_for "Lift PHONE FIRST"
send Enter
wait_for "MODEM NOT RESPONDING"
send q
send C-x
wait_for PROGRAM-ENDED
screen | grep -qF "did not dial: cannot run no-such-handler:" ||
  fail "no report of the missing handler"

# A handler that never ends is ended at the time limit, its process too.
restart_program --com1=tel:hang-call
send F10
wait_for "Lift PHONE FIRST"
send Enter
wait_for "Dialing local: 1-(312) 555-1234"
wait_for "MODEM NOT RESPONDING" 15
[ -s calls.pid ] || fail "the hanging handler never ran"
! kill -0 "$(cat calls.pid)" 2>/dev/null || fail "the hanging handler is still running"
send q
send C-x
wait_for PROGRAM-ENDED
screen | grep -qF "did not dial: it had not ended after its time li" || fail "no report of the time limit"

# Esc while it runs ends it without a failure.
restart_program --com1=tel:hang-call
rm -f calls.pid
send F10
wait_for "Lift PHONE FIRST"
send Enter
wait_for "Dialing local: 1-(312) 555-1234"
for _ in $(seq 50); do [ -s calls.pid ] && break; sleep 0.1; done
send Escape
wait_gone "Dialing local" 5
! screen | grep -qF "MODEM NOT RESPONDING" || fail "a cancelled dial counted as failed"
sleep 0.5
! kill -0 "$(cat calls.pid)" 2>/dev/null || fail "the cancelled handler is still running"
send C-x
wait_for PROGRAM-ENDED
echo "dial by command: ok"
