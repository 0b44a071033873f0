#!/usr/bin/env bash
# The record capacity follows the memory the program may still allocate: an
# address-space limit (ulimit -v) shrinks it, each 3,000 KB less by as many
# positions as 3,000 KB hold with a save of them, and without a limit it is
# the largest step, 32,750. Read from the setup screen's "records used out
# of" line. Under every limit a phone book of 200 records loads whole and
# saves: what the rest of the run needs is never handed to the table.
source "$(dirname "$0")/lib.sh"

skip_under_address_sanitizer

tm -f /dev/null new-session -d -s t -x 80 -y 25 -e TERM=tmux-256color "sleep 600"
tm set -g escape-time 10

# 200 records, as the program writes them.
python3 - <<'EOF'
categories = ["uncategorized"] + [""] * 15
lines = ["V2.52"] + ["@" + name.ljust(16) for name in categories]
for i in range(200):
    slots = [""] * 22
    slots[1], slots[8], slots[14] = "Person %03d, Ann" % i, "555-%04d" % i, "0"
    lines.append("$" + "".join(slot + "\x14" for slot in slots))
open("PH.DAT", "wb").write(("\r\n".join(lines) + "\r\n").encode())
EOF
cp PH.DAT book.orig

capacity_under() {  # the ulimit -v value in KB, or unlimited
  tm respawn-pane -k -t t "ulimit -v $1 && $(printf %q "$BINARY"); echo PROGRAM-ENDED; sleep 30"
  wait_for "Person 000, Ann"
  send M-t
  send Enter
  wait_for "200 records used out of"
  local capacity
  capacity=$(row 1 | sed -n 's/.*records used out of \([0-9]*\).*/\1/p')
  send Escape
  send C-s
  send C-x
  wait_for PROGRAM-ENDED
  ! screen | grep -qE "MEMORY|ERROR" || fail "a failure under ulimit -v $1"
  cmp -s PH.DAT book.orig || fail "the phone book saved under ulimit -v $1 differs"
  echo "$capacity"
}

unlimited=$(capacity_under unlimited)
[ "$unlimited" = 32750 ] || fail "capacity without a limit is $unlimited, not 32750"

large=$(capacity_under 12000)
small=$(capacity_under 9000)
echo "capacity: 12,000 KB $large, 9,000 KB $small"
[ "$large" -lt 32750 ] && [ "$small" -ge 100 ] || fail "capacities $large and $small out of range"
# A position takes a little over 300 bytes (nine 32-byte fields and its
# scratch values) and its record as much again in a save's buffer: 3,000 KB
# hold between 4,300 and 5,200 of them.
difference=$((large - small))
[ "$difference" -ge 4300 ] && [ "$difference" -le 5200 ] ||
  fail "3,000 KB less took $difference positions away"
