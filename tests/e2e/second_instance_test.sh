#!/usr/bin/env bash
# A second Telbinder in the folder of a running one refuses to start, says
# who has the phone book and changes nothing; once the first has ended, the
# folder is free again.
source "$(dirname "$0")/lib.sh"

start_program
status=0
script -qec "$BINARY" /dev/null > second.txt 2>&1 < /dev/null || status=$?
[ "$status" = 1 ] || fail "the second one exited with $status, not 1"
grep -q "in use by another Telbinder (process [0-9]*)" second.txt || fail "no message: $(cat second.txt)"
[ ! -e PH.CFG ] || fail "the second one wrote PH.CFG"
send C-x
wait_for PROGRAM-ENDED
[ -e PH.CFG ] || fail "the first one wrote no PH.CFG"
tm kill-session -t t
start_program
send C-x
wait_for PROGRAM-ENDED
echo "second instance: ok"
