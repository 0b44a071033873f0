#!/usr/bin/env bash
# Every red box the program shows, each the first box of a fresh run: its
# text bright white on red (15 on 4), whatever the terminal was told before.
COLOUR_AT="$(dirname "$(realpath "$0")")/colour_at.py"
source "$(dirname "$0")/lib.sh"

S=$'\x14'
book() {  # Name, Phone1 of the one record, for the next run
  {
    printf 'V2.52\r\n'
    for _ in $(seq 16); do printf '@                \r\n'; done
    local seven="$S$S$S$S$S$S$S"
    printf '%s\r\n' "\$$S$1$seven$2$S$S$S$S$S${S}0$S$seven"
  } > "$WORK/PH.DAT"
}

expect_red_box() {  # a text of the box
  wait_for "$1"
  local colours
  colours=$(screen_colours | python3 "$COLOUR_AT" "$1")
  [ "$colours" = "15 1" ] || fail "\"$1\" shows in $colours instead of 15 on red (ANSI 15 1)"
}

# Each run in a folder of its own: the run before may still be ending.
RUN=0
fresh_run() {  # options for the program, if any
  RUN=$((RUN + 1))
  mkdir "$WORK/run$RUN"
  [ -f "$WORK/PH.DAT" ] && mv "$WORK/PH.DAT" "$WORK/run$RUN/"
  cd "$WORK/run$RUN"
  if tm has-session -t t 2>/dev/null; then restart_program "$@"; else start_program "$@"; fi
}

# The record editor's warning for a record left without a name.
book "Able, Ann" "555-1234"
fresh_run
send C-e
for _ in $(seq 12); do send DC; done
send Escape
expect_red_box "WARNING:  This entry has no NAME"
expect_red_box "Add a name? (Y/N)"

# Deleting a record.
book "Able, Ann" "555-1234"
fresh_run
send C-d
expect_red_box "DELETE this record?"

# The export's question before it writes over a file.
book "Able, Ann" "555-1234"
fresh_run
touch CARDX.DBF
send M-f
send e
wait_for "Export name:"
send Enter
expect_red_box "Already Exists...   Overwrite? (Y,N)"

# A printer that is not ready.
book "Able, Ann" "555-1234"
fresh_run '--lpt1=|exit 3'
send C-o
wait_for "PREPARE the PRINTER"
send F2
expect_red_box "DEVICE NOT READY...   PRESS ANY KEY to continue."

# Nothing to export from an empty phone book.
fresh_run
send M-f
send e
expect_red_box "Nothing to EXPORT!"
echo "red boxes: ok"
