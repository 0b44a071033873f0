#!/usr/bin/env bash
# Stopped from a job-control shell (SIGTSTP, or SIGSTOP it cannot see
# coming) and brought back with fg: the shell gets a clean terminal, the
# program redraws its whole screen, answers keys and still ends on SIGTERM.
source "$(dirname "$0")/lib.sh"

S=$'\x14'
printf 'V2.52\r\n@uncategorized   \r\n' > PH.DAT
for _ in $(seq 15); do printf '@                \r\n'; done >> PH.DAT
printf '%s\r\n' "\$${S}Adams, Ann$(printf "$S%.0s" $(seq 13))0$(printf "$S%.0s" $(seq 8))" >> PH.DAT

tm -f /dev/null new-session -d -s t -x 80 -y 25 -e TERM=tmux-256color "bash --norc --noprofile -i"
tm set -g escape-time 10
send "PS1='shell> '" Enter
wait_for 'shell>'
send "$(printf %q "$BINARY")" Enter
wait_for 'INDEX'
shell_pid=$(tm display -p -t t '#{pane_pid}')
pid=$(pgrep -P "$shell_pid" -f telbinder)

for signal in TSTP STOP; do
  kill -"$signal" "$pid"
  wait_for 'Stopped'
  if [ "$signal" = TSTP ]; then
    # The shell has its own terminal back: its modes, the normal screen.
    send 'stty -a | grep -o -- "-\?icanon" | sed s/^/MODE:/' Enter
    wait_for 'MODE:'
    screen | grep -qx 'MODE:icanon' || fail "the shell got a raw terminal"
  fi
  send 'fg' Enter
  wait_for 'ALT menu bar'
  screen | grep -qF 'Stopped' && fail "after SIG$signal the screen was not redrawn"
  screen | grep -qF 'Adams, Ann' || fail "after SIG$signal the list is gone"
  send C-e
  wait_for 'PGUP prev record'
  send Escape
  wait_for 'ALT menu bar'
done

kill -TERM "$pid"
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not end the program after a stop"
wait_for 'shell>'
echo "job control: ok"
