#!/usr/bin/env bash
# Every screen update leaves in one write: the program runs under strace in
# tmux, and the writes between two of its waits are counted for the first
# full screen, for list refreshes (Down, pressed again and again on a phone
# book) and for clock ticks, and a tick's bytes. Skips (exit 77) where strace
# is missing or may not trace.
#
# The writes are told apart by the wait they follow, so each key is sent only
# while the program waits for one, and away from the turn of a second: a key
# typed ahead is taken without a wait, and a tick that falls due as a key
# wakes the program is drawn with it, and either would make two updates look
# like one, however slow a loaded machine makes the program.
source "$(dirname "$0")/lib.sh"

if ! command -v strace >/dev/null; then
  echo "SKIP: strace is not installed (apt-get install -y strace)"
  exit 77
fi
if ! strace -o /dev/null true 2>/dev/null; then
  echo "SKIP: strace may not trace processes here"
  exit 77
fi

SEP=$'\x14'
{
  printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
  for i in $(seq 100 199); do
    printf '%s\r\n' "\$${SEP}Name $i, First${SEP}${SEP}$i Main St${SEP}${SEP}Town${SEP}${SEP}${SEP}555-0$i${SEP}${SEP}${SEP}${SEP}${SEP}${SEP}0${SEP}${SEP}${SEP}${SEP}${SEP}${SEP}${SEP}${SEP}"
  done
} > PH.DAT

tm -f /dev/null new-session -d -s t -x 80 -y 25 -e TERM=tmux-256color \
  "strace -o trace.txt -e trace=write,poll -e signal=none $BINARY; echo PROGRAM-ENDED; sleep 30"
# Under strace and a sanitizer on a busy machine the start takes its time.
wait_for 'Selected:  100' 30
strace_pid=$(pgrep -P "$(tm display -p -t t '#{pane_pid}')" -x strace)
pid=$(pgrep -P "$strace_pid")

# Sends a key once the program is blocked in its key wait (the only wait on
# two descriptors, the signal pipe and the keyboard: the second argument of
# poll) and the clock is between 0.2 and 0.6 s into a second, so the program
# may lag 0.2 s behind a tick, or 0.4 s behind a key, without a mix-up.
send_to_waiting_program() {  # key
  local call fraction
  for _ in $(seq 3000); do
    read -r _ _ call _ < "/proc/$pid/syscall" || fail "cannot see what the program waits for"
    fraction=$(date +%N)
    if [ "$call" = 0x2 ] && [ "${fraction:0:1}" -ge 2 ] && [ "${fraction:0:1}" -lt 6 ]; then
      tm send-keys -t t "$1"
      return
    fi
    sleep 0.01
  done
  fail "the program never waited for a key"
}

for i in $(seq 101 120); do
  send_to_waiting_program Down
  wait_for "Name: Name $i, First" 30
done
sleep 1.2  # at least one clock tick with no key
send_to_waiting_program C-x
wait_for PROGRAM-ENDED 30

# Group the screen's writes by the wait they follow: the splash (a poll of
# the signal pipe alone), a key (a poll that saw standard input), or a tick
# (an input wait that timed out). The last group, the exit, gives the
# terminal back and is not a screen update.
summary=$(awk '
  /^poll\(\[\{fd=0, events=POLLIN\}\], 1, 0\)/ { next }  # a look at the keyboard, not a wait
  /^poll\(\[\{fd=[0-9]+, events=POLLIN\}\], 1,/ { close_group(); kind = "splash"; next }
  /^poll\(/ {
    close_group()
    kind = /fd=0, revents=POLLIN/ ? "key" : (/Timeout/ ? "tick" : "other")
    next
  }
  /^write\(1,/ { writes++; bytes += $NF }
  function close_group() {
    if (kind != "" && writes > 0) {
      n[kind]++; if (writes > most[kind]) most[kind] = writes; total[kind] += bytes
    }
    writes = 0; bytes = 0
  }
  END {
    for (k in n) printf "%s %d %d %d\n", k, n[k], most[k], total[k] / n[k]
  }' trace.txt)
echo "updates by kind: kind, updates, most writes in one, mean bytes"
echo "$summary"

check_kind() {  # kind, least number of updates expected, most writes allowed
  local line
  line=$(grep "^$1 " <<< "$summary") || fail "no $1 update was traced"
  read -r _ count most _ <<< "$line"
  [ "$count" -ge "$2" ] || fail "only $count $1 updates traced"
  [ "$most" -le "$3" ] || fail "a $1 update took $most writes"
}
# The first full screen when the splash ends: the main screen with the
# " Loading data... " notice, then the phone book loaded.
check_kind splash 1 2
check_kind key 15 1  # list refreshes
check_kind tick 1 1
# A tick redraws a digit or two of the clock: a move, the colours in one
# sequence, the digits, the cursor put back.
read -r _ _ _ tick_bytes <<< "$(grep '^tick ' <<< "$summary")"
[ "$tick_bytes" -le 40 ] || fail "a clock tick took $tick_bytes bytes"
