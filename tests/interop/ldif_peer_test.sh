#!/usr/bin/env bash
# The exported LDIF as another address book reads it: abook (its --convert
# from ldif) finds the same names, e-mails and numbers; and abook's own LDIF
# export comes in whole. Skipped, saying why, without abook (Debian package
# abook).
set -euo pipefail

BINARY=$(realpath "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export HOME="$WORK"

fail() { echo "FAIL: $*" >&2; exit 1; }
if ! command -v abook >/dev/null; then
  echo "SKIP: abook is not installed (apt-get install abook)"
  exit 77
fi

S=$'\x14'
record() {  # Name, Address, City/St/Zip, Phone1, Phone2, Notes1, Notes2, Notes3, category
  printf '%s\r\n' "\$$S$1$S$S$2$S$S$3$S$S$S$4$S$5$S$6$S$7$S$8$S$S$9$S$S$S$S$S$S$S$S"
}
{
  printf 'V2.52\r\n@uncategorized   \r\n@Family          \r\n'
  for _ in $(seq 14); do printf '@                \r\n'; done
  record "Doe, Jane" "12 Main St" "Springfield, IL 62704" "555-1234" "555-9876" "jane@example.com" "jd@work.example" "Likes hiking" 1
  record $'M\x81ller, J\x81rgen' $'Hauptstra\xe1e 1' "Berlin 10115" "+49 30 1234" "" "" "" "" 0
  record "Acme Inc., Sales" "" "" "800 555 0199" "" "sales@acme.example" "" "" 0
} > PH.DAT

"$BINARY" --export-ldif book.ldif || fail "--export-ldif exited with $?"
abook --convert --informat ldif --infile book.ldif --outformat abook > book.abook ||
  fail "abook cannot read the export"

# Each entry of abook's own file, one line: name | email | phone | workphone.
awk -F= '/^\[[0-9]+\]/ { if (n) print line; n++; name = email = phone = work = "" }
  /^name=/ { name = substr($0, 6) } /^email=/ { email = substr($0, 7) }
  /^phone=/ { phone = substr($0, 7) } /^workphone=/ { work = substr($0, 11) }
  { line = name "|" email "|" phone "|" work }
  END { if (n) print line }' book.abook | sort > entries.txt
printf '%s\n' \
  "Acme Inc., Sales|sales@acme.example||800 555 0199" \
  "Family|||" \
  "Jane Doe|jane@example.com,jd@work.example|555-9876|555-1234" \
  "Jürgen Müller|||+49 30 1234" | sort > expected.txt
diff expected.txt entries.txt || fail "abook reads other names, e-mails or numbers"

# abook's own LDIF of the same people comes into an empty phone book (abook
# has no lists: the mailing list is an entry of its own there).
abook --convert --informat abook --infile book.abook --outformat ldif > peer.ldif ||
  fail "abook cannot write LDIF"
mkdir again
(cd again && "$BINARY" --import ../peer.ldif 2> ../import.log) ||
  { cat import.log >&2; fail "--import of abook's LDIF exited with $?"; }
(cd again && "$BINARY" --list --format=tsv) | sort > listed.txt
printf '%s\t%s\t%s\t%s\n' "Acme Inc., Sales" "800 555 0199" "" "" \
  "Doe, Jane" "555-9876" "555-1234" "" \
  "Müller, Jürgen" "+49 30 1234" "" "" \
  "Family" "" "" "" | sort > expected-list.txt
diff expected-list.txt listed.txt || fail "abook's LDIF came in otherwise"
echo "abook reads the exported LDIF, and its own LDIF comes in"
