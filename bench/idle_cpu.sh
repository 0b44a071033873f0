#!/usr/bin/env bash
# Measures the CPU time the program uses while it waits for keys on the main
# screen: starts it in tmux at 80 x 25, lets it idle, reads its user and
# system time from /proc. Usage: bench/idle_cpu.sh build/telbinder [seconds]
# [tmux keys...]; keys given are sent first, e.g. C-a to idle in the record
# editor with its blinking cursor.
set -euo pipefail
binary=$(realpath "$1")
seconds=${2:-20}
shift $(( $# < 2 ? $# : 2 ))
work=$(mktemp -d)
socket="telbinder-idle-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
tmux -L "$socket" -f /dev/null new-session -d -s t -x 80 -y 25 "$binary"
sleep 3
[ $# -gt 0 ] && tmux -L "$socket" send-keys -t t "$@" && sleep 0.5
pid=$(tmux -L "$socket" display -p -t t '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle CPU: %.3f%% of one core (%d ticks in %d s)\n", 100 * t / hz / s, t, s }'
