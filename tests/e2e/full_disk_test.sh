#!/usr/bin/env bash
# A save on a file system that is really full: the error box names it, the
# old PH.DAT stays whole and no temporary file is left; once there is space
# again the save goes through. Needs root for the small tmpfs.
source "$(dirname "$0")/lib.sh"

if [ "$(id -u)" != 0 ]; then
  echo "full disk: skipped, mounting a small tmpfs needs root"
  exit 77
fi
mkdir full
mount -t tmpfs -o size=256k tmpfs full || { echo "full disk: skipped, tmpfs cannot be mounted here"; exit 77; }
trap 'tmux -L "$SOCKET" kill-server 2>/dev/null || true; umount -l "$WORK/full" 2>/dev/null; rm -rf "$WORK"' EXIT
cd full

S=$'\x14'
{
  printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
  for i in $(seq 100 399); do printf '%s\r\n' "\$${S}Name $i$(printf "$S%.0s" $(seq 13))0$(printf "$S%.0s" $(seq 8))"; done
} > PH.DAT
cp PH.DAT ../original.dat
# Fill what is left, so that a new copy of PH.DAT cannot be written.
dd if=/dev/zero of=filler bs=4k 2>/dev/null || true

start_program
send C-s
wait_for "DISK FULL...   PRESS ANY KEY to continue."
cmp -s PH.DAT ../original.dat || fail "the old PH.DAT was damaged"
leftovers=$(ls -A | grep -v -x -e PH.DAT -e filler || true)
[ -z "$leftovers" ] || fail "left behind: $leftovers"
send Escape
wait_gone "DISK FULL"
expect_row 25 "ALT menu bar"

rm filler
send C-x
wait_for PROGRAM-ENDED
[ -s PH.CFG ] || fail "no PH.CFG once there was space"
grep -q "Name 399" PH.DAT || fail "PH.DAT lost records"
leftovers=$(ls -A | grep -v -x -e PH.DAT -e PH.CFG || true)
[ -z "$leftovers" ] || fail "left behind: $leftovers"
echo "full disk: ok"
