#!/usr/bin/env bash
# Whatever the program writes to standard output is checked to the end: into
# a full device each way of writing there fails with a message and status 2,
# and into a working one it succeeds.
source "$(dirname "$0")/lib.sh"

printf 'V2.52\r\n$\024Doe, Jane\024\r\n' > PH.DAT
for args in "--export-csv -" "--export-vcard=-" "--help" "--version"; do
  status=0
  # shellcheck disable=SC2086  # the options are split on purpose
  "$BINARY" $args > /dev/full 2> err.txt || status=$?
  [ "$status" = 2 ] || fail "$args into /dev/full: status $status, not 2"
  grep -qF "telbinder: cannot write standard output: DISK FULL" err.txt ||
    fail "$args into /dev/full said: $(cat err.txt)"
  status=0
  # shellcheck disable=SC2086
  "$BINARY" $args > out.txt 2> err.txt || status=$?
  [ "$status" = 0 ] && [ -s out.txt ] && [ ! -s err.txt ] ||
    fail "$args into a file: status $status, said: $(cat err.txt)"
done
# Standard output the shell opened on one of the phone book's own files, by
# any name, is refused before a byte goes there.
printf 'settings\r\n' > PH.CFG
printf 'labels\r\n' > CARDX.LBL
printf 'TELBINDER SYNC 1\r\nFOLDER /nowhere\r\n' > PH.SYN
mkdir sub && ln PH.DAT sub/hard-link
mkdir kept && cp PH.DAT PH.CFG CARDX.LBL PH.SYN kept/
for args in "--export-csv -" "--export-vcard=-"; do
  for own in PH.DAT PH.CFG CARDX.LBL PH.SYN sub/hard-link; do
    status=0
    # shellcheck disable=SC2086
    "$BINARY" $args >> "$own" 2> err.txt || status=$?
    [ "$status" = 2 ] || fail "$args >> $own: status $status, not 2"
    grep -qF "telbinder: cannot write standard output: FILE BELONGS TO THE PHONE BOOK" err.txt ||
      fail "$args >> $own said: $(cat err.txt)"
    for kept in PH.DAT PH.CFG CARDX.LBL PH.SYN; do
      cmp -s "$kept" "kept/$kept" || fail "$args >> $own changed $kept"
    done
  done
done
echo "standard output: ok"
