#!/usr/bin/env bash
# The built program's export and import of a phone book, and the exported
# vCards as real clients read them: khard lists the same names and numbers,
# python3-vobject parses and validates every card. Without the clients
# (Debian packages khard and python3-vobject) their part is skipped; the
# test installs nothing itself.
set -euo pipefail

BINARY=$(realpath "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"

fail() { echo "FAIL: $*" >&2; exit 1; }

S=$'\x14'
record() {  # Name, Address, City/St/Zip, Phone1, Phone2, Notes1, category
  printf '%s\r\n' "\$$S$1$S$S$2$S$S$3$S$S$S$4$S$5$S$6$S$S$S$S$7$S$S$S$S$S$S$S$S"
}
{
  printf 'V2.52\r\n@uncategorized   \r\n@Family          \r\n'
  for _ in $(seq 14); do printf '@                \r\n'; done
  record "Doe, Jane" "12 Main St; Apt 4" "Springfield, IL 62704" "555-1234" "555, ext 9" "jane@example.com" 1
  record $'M\x81ller, J\x81rgen' $'Hauptstra\xe1e 1' "Berlin 10115" "+49 30 1234" "" "" 0
  record "Acme Inc., Sales" "" "" "800 555 0199" "" "Notes, with; marks" 1
  record "Prince" "" "" "" "" "" 0
} > PH.DAT

"$BINARY" --export-vcard book.vcf || fail "export exited with $?"

# Exported and imported again, by vCard, CSV and LDIF, into a phone book with the
# same categories: the same PH.DAT.
cp PH.DAT original.dat
head -17 PH.DAT > categories-only.dat
for format in vcard csv ldif; do
  mkdir "again-$format"
  cp categories-only.dat "again-$format/PH.DAT"
  "$BINARY" --export-$format - > "book.$format" || fail "--export-$format exited with $?"
  (cd "again-$format" && "$BINARY" --import - < "../book.$format" 2>../import.log) ||
    { cat import.log >&2; fail "--import of the $format export exited with $?"; }
  cmp -s original.dat "again-$format/PH.DAT" || fail "the $format round trip changed PH.DAT"
done

PYTHON=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import vobject' 2>/dev/null; then
    PYTHON=$candidate
    break
  fi
done
if ! command -v khard >/dev/null || [ -z "$PYTHON" ]; then
  echo "round trip passed; the clients' part skipped: needs khard and python3-vobject" \
    "(apt-get install khard python3-vobject)"
  exit 0
fi

# A client's address book is a folder of cards, one per file.
mkdir book
awk '/^BEGIN:VCARD/ { n++ } { print > ("book/card" n ".vcf") }' book.vcf
cat > khard.conf <<CONF
[addressbooks]
[[telbinder]]
path = $WORK/book/
CONF

khard -c khard.conf list --parsable | cut -f2 | sort > names.txt
printf '%s\n' "Acme Inc., Sales" "Jane Doe" "Jürgen Müller" "Prince" | sort > expected-names.txt
diff expected-names.txt names.txt || fail "khard lists other names"

khard -c khard.conf phone --parsable | cut -f1,2 | sort > phones.txt
printf '%s\t%s\n' "555-1234" "Jane Doe" "555, ext 9" "Jane Doe" "+49 30 1234" "Jürgen Müller" \
  "800 555 0199" "Acme Inc., Sales" | sort > expected-phones.txt
diff expected-phones.txt phones.txt || fail "khard lists other numbers"

"$PYTHON" - book.vcf <<'PY' || fail "python3-vobject does not read the cards"
import sys
import vobject

with open(sys.argv[1], encoding="utf-8", newline="") as f:
    text = f.read()
cards = list(vobject.readComponents(text))
for card in cards:
    card.validate()
names = sorted(card.fn.value for card in cards)
assert names == ["Acme Inc., Sales", "Jane Doe", "Jürgen Müller", "Prince"], names
doe = next(card for card in cards if card.fn.value == "Jane Doe")
assert doe.n.value.family == "Doe" and doe.n.value.given == "Jane", doe.n.value
assert [t.value for t in doe.tel_list] == ["555-1234", "555, ext 9"], doe.tel_list
assert doe.adr.value.street == "12 Main St; Apt 4" and doe.adr.value.code == "62704", doe.adr.value
assert doe.email.value == "jane@example.com"
PY
echo "khard and python3-vobject read the exported vCards"
