#!/usr/bin/env bash
# The record capacity follows the memory the program may still allocate: an
# address-space limit (ulimit -v) shrinks it, each 3,000 KB less by as many
# positions as 3,000 KB hold, and without a limit it is the largest step,
# 32,750. Read from the setup screen's "records used out of" line.
source "$(dirname "$0")/lib.sh"

# AddressSanitizer reserves terabytes of shadow memory, which no address-space
# limit leaves room for.
if ldd "$BINARY" 2>/dev/null | grep -q libasan; then
  echo "SKIP: the program is built with AddressSanitizer"
  exit 77
fi

tm -f /dev/null new-session -d -s t -x 80 -y 25 -e TERM=tmux-256color "sleep 600"
tm set -g escape-time 10

capacity_under() {  # the ulimit -v value in KB, or unlimited
  tm respawn-pane -k -t t "ulimit -v $1 && $(printf %q "$BINARY"); echo PROGRAM-ENDED; sleep 30"
  wait_for INDEX
  send M-t
  send Enter
  wait_for "records used out of"
  local capacity
  capacity=$(row 1 | sed -n 's/.*records used out of \([0-9]*\).*/\1/p')
  send Escape
  send C-x
  wait_for PROGRAM-ENDED
  echo "$capacity"
}

unlimited=$(capacity_under unlimited)
[ "$unlimited" = 32750 ] || fail "capacity without a limit is $unlimited, not 32750"

large=$(capacity_under 12000)
small=$(capacity_under 9000)
echo "capacity: 12,000 KB $large, 9,000 KB $small"
[ "$large" -lt 32750 ] && [ "$small" -ge 100 ] || fail "capacities $large and $small out of range"
# A position takes a little over 300 bytes (nine 32-byte fields and its
# scratch values): 3,000 KB hold between 8,500 and 10,200 of them.
difference=$((large - small))
[ "$difference" -ge 8500 ] && [ "$difference" -le 10200 ] ||
  fail "3,000 KB less took $difference positions away"
