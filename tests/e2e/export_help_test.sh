#!/usr/bin/env bash
# File/Export to database through the menu of the built program, the table
# read back with dbfread; F1 in a folder without CARDX.HLP shows the help
# that was built beside the program, and the installed program finds the copy
# installed with it.
source "$(dirname "$0")/lib.sh"

record() { phdat_record "$1" "$2" "" "$3" "" "$4"; }  # Name, Address, Phone1, category (code page 437 bytes)
{
  printf 'V2.52\r\n@uncategorized   \r\n@Caf\x82           \r\n'
  for _ in $(seq 14); do printf '@                \r\n'; done
  record "M$(printf '\x81')ller, J$(printf '\x81')rgen" "Stra$(printf '\xe1')e 1" "555-0101" 1
  record "Doe, Jane" "$(printf 'x%.0s' $(seq 32))" "555-0102" 0
} > PH.DAT

start_program
send M-f
wait_for "Export to database"
send e
wait_for "Export name:"
send Enter
wait_gone "Export name:"
wait_gone "Exporting List"
[ -f CARDX.DBF ] || fail "no CARDX.DBF after the export"
[ "$(stat -c %s CARDX.DBF)" = $((353 + 2 * 321 + 1)) ] || fail "CARDX.DBF has $(stat -c %s CARDX.DBF) bytes"

# Help: nothing in this folder, so the copy built beside the program.
[ ! -e CARDX.HLP ] || fail "the working folder holds a CARDX.HLP"
send F1
wait_for "OnLine HELP"
expect_row 5 "► TELBINDER ON-LINE HELP"
expect_row 22 "↑↓ view   ESC exit"
send PageDown
expect_row 5 "► STARTING TELBINDER"
send Escape
wait_for "INDEX"
send C-x
wait_for PROGRAM-ENDED
tm kill-session -t t

# The installed program, run from this folder, finds the installed help.
cmake --install "$(dirname "$BINARY")" --prefix "$WORK/prefix" >/dev/null
for f in bin/telbinder share/telbinder/CARDX.HLP share/man/man1/telbinder.1; do
  [ -f "prefix/$f" ] || fail "cmake --install left no $f"
done
BINARY="$WORK/prefix/bin/telbinder"
start_program
send F1
wait_for "OnLine HELP"
expect_row 5 "► TELBINDER ON-LINE HELP"
send Escape
send C-x
wait_for PROGRAM-ENDED

# The table as a real dBASE reader sees it.
reader=""
for p in python3 /usr/bin/python3; do
  if "$p" -c 'import dbfread' 2>/dev/null; then reader=$p; break; fi
done
if [ -z "$reader" ]; then
  echo "SKIP: python3-dbfread is not installed; the export was checked by size only"
  exit 77
fi
PYTHONIOENCODING=utf-8 "$reader" - CARDX.DBF > read.txt <<'PY'
import sys, dbfread
for record in dbfread.DBF(sys.argv[1], encoding='cp437'):
    print('|'.join(record.values()))
PY
{
  echo "Müller, Jürgen|Straße 1||555-0101||||||Café"
  echo "Doe, Jane|$(printf 'x%.0s' $(seq 32))||555-0102||||||uncategorized"
} > expected.txt
diff expected.txt read.txt >&2 || fail "dbfread read other values"
echo "export and help: ok"
