# Helpers for the end-to-end tests: the built program in a real terminal
# (tmux at 80 x 25), driven with send-keys and read back with capture-pane.
set -euo pipefail

BINARY=$(realpath "$1")
WORK=$(mktemp -d)
SOCKET="telbinder-e2e-$$"
trap 'tmux -L "$SOCKET" kill-server 2>/dev/null || true; rm -rf "$WORK"' EXIT
cd "$WORK"

tm() { tmux -L "$SOCKET" "$@"; }

# NAME=value settings for the program's environment besides TERM (LANG=C).
PROGRAM_ENVIRONMENT=()

start_program() {  # options for the program, if any
  local options="" setting environment=()
  [ $# -gt 0 ] && options=$(printf ' %q' "$@")
  for setting in "${PROGRAM_ENVIRONMENT[@]}"; do environment+=(-e "$setting"); done
  tm -f /dev/null new-session -d -s t -x 80 -y 25 -e TERM=tmux-256color "${environment[@]}" \
    "$BINARY$options; echo PROGRAM-ENDED; sleep 30"
  tm set -g escape-time 10
  wait_for 'INDEX'
}

# Runs the program again in the same terminal, in the current folder, once
# the last run ended.
restart_program() {  # options for the program, if any
  local options=""
  [ $# -gt 0 ] && options=$(printf ' %q' "$@")
  tm respawn-pane -k -t t -c "$PWD" "$BINARY$options; echo PROGRAM-ENDED; sleep 30"
  wait_for 'INDEX'
}

# A record's line of PH.DAT: Name, Address, City/St/Zip, Phone1, Phone2 and
# the category's number (0 when not given); the other fields empty.
phdat_record() {
  local fields=('$' "$1" '' "${2-}" '' "${3-}" '' '' "${4-}" "${5-}" '' '' '' '' "${6-0}"
                '' '' '' '' '' '' '' '')
  local IFS=$'\x14'
  printf '%s\r\n' "${fields[*]}"
}

# Skips a test that runs the program under an address-space limit
# (ulimit -v): AddressSanitizer reserves terabytes of shadow memory, which
# no such limit leaves memory for.
skip_under_address_sanitizer() {
  if ldd "$BINARY" 2>/dev/null | grep -q libasan; then
    echo "SKIP: the program is built with AddressSanitizer"
    exit 77
  fi
}

screen() { tm capture-pane -p -t t; }
screen_colours() { tm capture-pane -p -e -t t; }
row() { screen | sed -n "${1}p"; }

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  screen >&2 || true
  exit 1
}

# Waits up to 15 seconds (or the seconds given) for a text to appear on the
# screen.
wait_for() {
  for _ in $(seq $((${2:-15} * 10))); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "never saw: $1"
}

# Waits for the text to vanish from the screen, as long as wait_for does.
wait_gone() {
  for _ in $(seq $((${2:-15} * 10))); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  fail "still see: $1"
}

expect_row() {  # row number, text the row must contain
  row "$1" | grep -qF -- "$2" || fail "row $1 lacks: $2 (has: $(row "$1"))"
}

send() {
  tm send-keys -t t "$@"
  sleep 0.3
}

expect_file() {  # file name, expected bytes as printf format
  printf "$2" > expected.bin
  cmp -s "$1" expected.bin || { od -c "$1" | head -40 >&2; fail "$1 differs from the expected bytes"; }
}

# Print/Phone List with the default title, up to the printer prompt.
open_phone_list() {
  send M-p
  wait_for "Phone List"
  send p
  wait_for "Title for Listing"
  send Enter
  wait_for "PREPARE the PRINTER"
}
