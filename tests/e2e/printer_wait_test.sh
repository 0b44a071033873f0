#!/usr/bin/env bash
# A spooler that holds the job up: Esc typed while the program waits for it
# pauses the job at once, although the spooler never takes another byte, and
# Esc again gives the job up with no printer failure and no process of the
# spooler left. A spooler that floods its standard error and never ends
# costs the program no memory and does not outlive it.
source "$(dirname "$0")/lib.sh"

S=$'\x14'
{
  printf 'V2.52\r\n'
  for _ in $(seq 16); do printf '@                \r\n'; done
  for i in $(seq -w 1500); do
    printf '%s\r\n' "\$${S}Name $i${S}${S}1 Long Street Name${S}${S}Springfield, IL 62701${S}${S}${S}555-1234${S}555-9876${S}Notes one${S}${S}Notes three${S}${S}0${S}${S}${S}${S}${S}${S}${S}${S}"
  done
} > PH.DAT

# The processes of process group $1 that still run (not zombies); cat reads
# on past a process that ended meanwhile.
running_in_group() {
  cat /proc/[0-9]*/stat 2>/dev/null |
    awk -v group="$1" '{ sub(/.*\) /, ""); if ($3 == group && $1 != "Z") n++ } END { print n + 0 }'
}
group_gone() {
  for _ in $(seq 50); do
    [ "$(running_in_group "$1")" = 0 ] && return 0
    sleep 0.1
  done
  return 1
}
# The spooler's process group, once it wrote it down.
spooler_group() {
  for _ in $(seq 100); do
    grep -q . spooler.pid 2>/dev/null && break
    sleep 0.1
  done
  cat spooler.pid
}
shmem_kb() { awk '/^Shmem:/ {print $2}' /proc/meminfo; }

start_program '--lpt1=|sleep 1000 & echo $$ > spooler.pid; exec sleep 1000'
send M-p
wait_for "Complete List"
send c
wait_for "Title for Listing"
send Enter
wait_for "PREPARE the PRINTER"
tm send-keys -t t F2
wait_for "PRINTING...   ESC to pause"
sleep 0.5
tm send-keys -t t Escape
wait_for "PRESS ANY KEY to continue...   Press ESC to quit" 3
group=$(spooler_group)
[ "$(running_in_group "$group")" = 2 ] || fail "the spooler is not running at the pause ($(running_in_group "$group") of group $group)"
send Escape
wait_for "INDEX"
! screen | grep -q "DEVICE NOT READY" || fail "a cancel made a printer failure"
group_gone "$group" || fail "the cancelled spooler is still running"
send C-x
wait_for PROGRAM-ENDED
! screen | grep -q "printing on LPT1 failed" || fail "a cancel was reported as a failure"

# 1 GB on the spooler's standard error after the job, then it never ends.
rm -f spooler.pid
before=$(shmem_kb)
restart_program '--lpt1=text:|echo $$ > spooler.pid; cat > /dev/null; head -c 1000000000 /dev/zero >&2; sleep 1000 & exec sleep 1000'
send C-o
wait_for "PREPARE the PRINTER"
send F2
wait_for "INDEX"
sleep 2
group=$(spooler_group)
[ "$(running_in_group "$group")" -gt 0 ] || fail "the spooler ended before the test looked"
grew=$(($(shmem_kb) - before))
[ "$grew" -lt 65536 ] || fail "shared memory grew by $grew kB"
send C-x
wait_for PROGRAM-ENDED 15
screen | grep -q "the spooler did not end" || fail "the spooler that never ended was not told"
group_gone "$group" || fail "the spooler outlived the program"
echo "printer wait: ok"
