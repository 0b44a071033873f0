#!/usr/bin/env bash
# telbinder --sync against the real tools: a Radicale CardDAV server on a
# free local port (temporary storage, no authentication), vdirsyncer
# carrying Telbinder's card folder to it and a second folder, the "phone",
# from it; edits, additions and deletions on each side, a conflict, and a
# phone's card with e-mail, photo and birthday edited in Telbinder, and a
# phone's Cyrillic note edited in the program itself (in tmux). After each
# round trip both folders and PH.DAT hold the same contacts. Radicale takes
# every card the sync's table of round trips writes (the test binary, the
# second argument, writes them). khard reads the synced folder. Skipped (77)
# without vdirsyncer or radicale.
#   vdirsyncer_sync_test.sh PROGRAM [TEST_BINARY]
set -euo pipefail

BINARY=$(realpath "$1")
TESTS=${2:+$(realpath "$2")}
for tool in vdirsyncer radicale; do
  command -v "$tool" >/dev/null ||
    { echo "skipped: needs $tool (apt-get install vdirsyncer radicale)"; exit 77; }
done
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3

WORK=$(mktemp -d)
RADICALE_PID=""
cleanup() {
  [ -n "$RADICALE_PID" ] && kill "$RADICALE_PID" 2>/dev/null && wait "$RADICALE_PID" 2>/dev/null
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"
export HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"

fail() { echo "FAIL: $*" >&2; exit 1; }

PORT=$("$PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p radicale/collection-root/user/contacts
echo '{"tag": "VADDRESSBOOK"}' > radicale/collection-root/user/contacts/.Radicale.props
# The cards the table of round trips writes, each for an address book of its
# own (some share a UID).
mkdir written
if [ -n "$TESTS" ]; then
  TELBINDER_WRITTEN_CARDS="$WORK/written" "$TESTS" \
    --gtest_filter='SyncRoundTrip.AnEditHereChangesOnlyItsPartOfTheCard' > written.log 2>&1 ||
    { cat written.log >&2; fail "the table of round trips failed"; }
  [ -n "$(ls written)" ] || fail "the table of round trips wrote no card"
  for card in written/*.vcf; do
    book=radicale/collection-root/user/table-$(basename "$card" .vcf)
    mkdir -p "$book"
    echo '{"tag": "VADDRESSBOOK"}' > "$book/.Radicale.props"
  done
fi
cat > radicale.conf <<CONF
[server]
hosts = 127.0.0.1:$PORT
[auth]
type = none
[rights]
type = authenticated
[storage]
filesystem_folder = $WORK/radicale
[logging]
level = warning
CONF
radicale --config "$WORK/radicale.conf" > radicale.log 2>&1 &
RADICALE_PID=$!
for _ in $(seq 100); do
  "$PYTHON" -c "import socket; socket.create_connection(('127.0.0.1', $PORT))" 2>/dev/null && break
  sleep 0.1
done

# A vdirsyncer configuration pairing a card folder with the server.
vdir_config() {  # name
  mkdir -p "$WORK/$1"
  cat > "$1.conf" <<CONF
[general]
status_path = "$WORK/status-$1/"
[pair $1]
a = "$1_local"
b = "$1_server"
collections = null
conflict_resolution = "a wins"
[storage $1_local]
type = "filesystem"
path = "$WORK/$1/"
fileext = ".vcf"
[storage $1_server]
type = "carddav"
url = "http://127.0.0.1:$PORT/user/contacts/"
username = "user"
password = "none"
CONF
  vdirsyncer -c "$1.conf" discover >/dev/null 2>&1 || { cat radicale.log >&2; fail "vdirsyncer discover $1"; }
}
vsync() { vdirsyncer -c "$WORK/$1.conf" sync > "$WORK/vsync-$1.log" 2>&1 || { cat "$WORK/vsync-$1.log" >&2; fail "vdirsyncer sync $1"; }; }

# Radicale takes a card: an HTTP PUT of it answered 201.
put_card() {  # card file, address book
  "$PYTHON" - "$PORT" "$1" "$2" <<'PY'
import base64, sys, urllib.error, urllib.request
port, path, book = sys.argv[1:]
request = urllib.request.Request(
    f"http://127.0.0.1:{port}/user/{book}/card.vcf", data=open(path, "rb").read(),
    method="PUT", headers={"Content-Type": "text/vcard; charset=utf-8",
                           "Authorization": "Basic " + base64.b64encode(b"user:none").decode()})
try:
    status = urllib.request.urlopen(request).status
except urllib.error.HTTPError as error:
    status = error.code
print(status)
sys.exit(0 if status == 201 else 1)
PY
}
for card in written/*.vcf; do
  [ -e "$card" ] || continue
  put_card "$card" "table-$(basename "$card" .vcf)" > put.log ||
    { cat "$card" put.log radicale.log >&2; fail "Radicale refused $card"; }
done
[ -n "$TESTS" ] && echo "Radicale took the $(ls written | wc -l) cards of the table of round trips"

mkdir book
cd book
tsync() {  # the order the manual gives
  vsync tel
  local status=0
  "$BINARY" --sync ../tel 2> ../tsync.log || status=$?
  # A card's birthday, photo or country stays in the card: nothing is lost.
  [ "$status" -eq 0 ] || { cat ../tsync.log >&2; fail "telbinder --sync exited with $status"; }
  cat ../tsync.log
  vsync tel
}
cd ..

# The phone book's records and each folder's cards as "Name|Address|City|
# Phone1|Phone2|Notes..." lines, the cards read by the program's own import.
contacts_of_book() {  # PH.DAT
  "$PYTHON" - "$1" <<'PY'
import sys
rows = []
for line in open(sys.argv[1], "rb").read().decode("cp437").split("\r\n"):
    if line.startswith("$"):
        s = line[1:].split("\x14")
        rows.append("|".join([s[1], s[3], s[5], s[8], s[9], s[10], s[11], s[12], s[13]]))
print("\n".join(sorted(rows)))
PY
}
contacts_of_folder() {  # folder
  rm -rf check && mkdir check
  cat "$1"/*.vcf > check/all.vcf
  (cd check && "$BINARY" --import all.vcf 2>/dev/null || true)
  contacts_of_book check/PH.DAT
}
agree() {  # what
  contacts_of_book book/PH.DAT > here.txt
  contacts_of_folder tel > tel.txt
  contacts_of_folder phone > phone.txt
  diff here.txt tel.txt >&2 || fail "$1: Telbinder's folder and PH.DAT differ"
  diff here.txt phone.txt >&2 || fail "$1: the phone and PH.DAT differ"
  [ "$(ls tel | wc -l)" = "$(grep -c . here.txt)" ] || fail "$1: cards and records differ in number"
}
# PH.DAT edited as the full-screen program would leave it.
edit_book() {  # python statements on `records` (lists of 22 slots)
  "$PYTHON" - book/PH.DAT "$1" <<'PY'
import sys
path, code = sys.argv[1], sys.argv[2]
lines = open(path, "rb").read().decode("cp437").split("\r\n")[:-1]
head = [l for l in lines if not l.startswith("$")]
records = [l[1:].split("\x14")[:22] for l in lines if l.startswith("$")]
def named(name):
    return next(r for r in records if r[1] == name)
def record(name, phone="", notes=""):
    r = [""] * 22
    r[1], r[8], r[10], r[14] = name, phone, notes, "0"
    return r
exec(code)
out = head + ["$" + "".join(s + "\x14" for s in r) for r in records]
open(path, "wb").write(("\r\n".join(out) + "\r\n").encode("cp437"))
PY
}
card_of() { grep -l "$1" phone/*.vcf | head -1; }

S=$'\x14'
{
  printf 'V2.52\r\n@uncategorized   \r\n@Family          \r\n'
  for _ in $(seq 14); do printf '@                \r\n'; done
  for r in "Doe, Jane|12 Main St|Springfield, IL 62704|555-1234|555-9999|jane@example.com|1" \
           "Roe, Rick|||555-2000||Plumber|0" "Poe, Edgar|1 Raven Rd|Boston, MA 02101|555-3000|||0" \
           "Acme Inc., Sales|||800 555 0199||Notes, with; marks|1"; do
    IFS='|' read -r n a c p1 p2 note cat <<< "$r"
    printf '%s\r\n' "\$$S$n$S$S$a$S$S$c$S$S$S$p1$S$p2$S$note$S$S$S$S$cat$S$S$S$S$S$S$S$S"
  done
} > book/PH.DAT

vdir_config tel
vdir_config phone

# Round 1: the phone book goes out, the phone gets it.
(cd book && tsync)
vsync phone
agree "first sync"

# Round 2: edits, additions and deletions on both sides.
edit_book 'named("Roe, Rick")[8] = "555-2001"; records.remove(named("Poe, Edgar")); records.append(record("Moe, Max", "555-4000", "new here"))'
sed -i 's/555-1234/555-1235/' "$(card_of 'FN:Jane Doe')"
rm "$(card_of 'FN:Acme')"
PHOTO=$(head -c 300 /dev/urandom | base64 -w 0)
printf '%s\r\n' BEGIN:VCARD VERSION:3.0 UID:phone-card-1 "N:Vue;Val;;;" "FN:Val Vue" \
  "TEL;TYPE=cell:555-5000" "EMAIL;TYPE=home:val@example.com" "BDAY:1990-02-03" \
  "PHOTO;ENCODING=b;TYPE=JPEG:$PHOTO" "ADR;TYPE=work:;;9 Work Rd;Chicago;IL;60601;USA" END:VCARD \
  > phone/phone-card-1.vcf
vsync phone
(cd book && tsync) > round2.log
vsync phone
agree "edits on both sides"
grep -q "1 added here, 1 changed here, 1 deleted here, 1 added there, 1 changed there, 1 deleted there" \
  round2.log || { cat round2.log >&2; fail "round 2 reported otherwise"; }
grep -q '^Vue, Val|9 Work Rd|Chicago, IL 60601, USA|555-5000||val@example.com' here.txt ||
  fail "the phone's card did not come in whole"

# Round 3: the phone's card with e-mail, photo and birthday edited in
# Telbinder keeps all three on the phone.
# Renamed and moved (paired by its number), then given another number
# (paired by its name).
edit_book 'r = named("Vue, Val"); r[1] = "Vue-Smith, Val"; r[5] = "Chicago, IL 60602, USA"'
(cd book && tsync) > round3.log
edit_book 'named("Vue-Smith, Val")[8] = "555-5001"'
(cd book && tsync) > round3.log
vsync phone
agree "a phone's card edited in Telbinder"
VAL=$(grep -l "UID:phone-card-1" phone/*.vcf)
[ "$(basename "$VAL")" = "phone-card-1.vcf" ] || fail "the card changed its file name"
for line in "EMAIL;TYPE=home:val@example.com" "BDAY:1990-02-03" "N:Vue-Smith;Val;;;" \
            "ADR;TYPE=work:;;9 Work Rd;Chicago;IL;60602;USA" "555-5001"; do
  grep -qF "$line" "$VAL" || { cat "$VAL" >&2; fail "the phone's card lost $line"; }
done
tr -d '\r\n ' < "$VAL" | grep -qF "$PHOTO" || fail "the phone's card lost its photo"

# Round 4: a conflict: Jane changed on both sides keeps both versions.
edit_book 'named("Doe, Jane")[8] = "555-1236"'
sed -i 's/555-1235/555-1237/' "$(card_of 'FN:Jane Doe')"
vsync phone
(cd book && tsync) > round4.log
vsync phone
agree "a conflict"
grep -q "1 conflict: Doe, Jane (both kept)" round4.log || { cat round4.log >&2; fail "no conflict reported"; }
[ "$(grep -c '^Doe, Jane|' here.txt)" = 2 ] || fail "the conflict did not keep both versions"

# Round 5: nothing changed anywhere: nothing is written.
before=$(cd book && ls -l --time-style=full-iso PH.DAT PH.SYN; cd ../tel && ls -l --time-style=full-iso)
(cd book && tsync) > round5.log
grep -q "nothing changed" round5.log || { cat round5.log >&2; fail "an idle sync changed something"; }
after=$(cd book && ls -l --time-style=full-iso PH.DAT PH.SYN; cd ../tel && ls -l --time-style=full-iso)
[ "$before" = "$after" ] || fail "an idle sync touched files"

# Round 6: a phone's Cyrillic note, one line edited in the program itself:
# the phone still reads the other line in Cyrillic.
if command -v tmux >/dev/null; then
  printf '%s\r\n' BEGIN:VCARD VERSION:3.0 UID:phone-card-2 "N:Иванова;Мария;;;" \
    "FN:Мария Иванова" "TEL:+7 495 123-45-67" 'NOTE:Коллега\nМосква' END:VCARD \
    > phone/phone-card-2.vcf
  vsync phone
  (cd book && tsync) > round6.log
  SOCKET="telbinder-interop-$$"
  tm() { tmux -L "$SOCKET" "$@"; }
  wait_for() {
    for _ in $(seq 150); do
      tm capture-pane -p -t t | grep -qF -- "$1" && return 0
      sleep 0.1
    done
    tm capture-pane -p -t t >&2
    fail "never saw: $1"
  }
  send() { tm send-keys -t t "$@"; sleep 0.3; }
  tm -f /dev/null new-session -d -s t -x 80 -y 25 -c "$WORK/book" -e TERM=tmux-256color \
    "$BINARY; echo PROGRAM-ENDED; sleep 30"
  tm set -g escape-time 10
  wait_for INDEX
  send C-f
  wait_for "Find:"
  send Ivanova
  send Enter
  wait_for "Name: Ivanova, Mariya"
  send C-e
  for _ in 1 2 3 4 5; do send Enter; done  # to Notes1
  send End
  send ", boss"
  send Escape
  send C-x
  wait_for PROGRAM-ENDED
  tm kill-server
  (cd book && tsync) > round6.log
  vsync phone
  agree "a Cyrillic note edited in the program"
  grep -q "changed there: Ivanova, Mariya" round6.log || { cat round6.log >&2; fail "round 6 reported otherwise"; }
  IVANOVA=$(grep -l "UID:phone-card-2" phone/*.vcf)
  "$PYTHON" - "$IVANOVA" <<'PY' || fail "the phone lost the Cyrillic of the line not edited"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read().replace("\r\n ", "").replace("\n ", "")
note = next(line for line in text.splitlines() if line.startswith("NOTE"))
sys.exit(0 if note.split(":", 1)[1] == "Kollega\\, boss\\nМосква" else 1)
PY
  echo "a Cyrillic note edited in the program keeps its other line on the phone"
else
  echo "round 6 skipped: needs tmux"
fi

if command -v khard >/dev/null; then
  cat > khard.conf <<CONF
[addressbooks]
[[tel]]
path = $WORK/tel/
CONF
  khard -c khard.conf list --parsable | cut -f2 | sort > khard-names.txt
  printf '%s\n' "Jane Doe" "Jane Doe" "Max Moe" "Rick Roe" "Val Vue-Smith" > expected-names.txt
  [ -e "${IVANOVA:-}" ] && echo "Мария Иванова" >> expected-names.txt
  sort -o expected-names.txt expected-names.txt
  diff expected-names.txt khard-names.txt >&2 || fail "khard lists other names"
  khard -c khard.conf show --format yaml "Val Vue-Smith" > khard-show.txt ||
    fail "khard cannot show the synced card"
  grep -q "val@example.com" khard-show.txt || { cat khard-show.txt >&2; fail "khard shows no e-mail"; }
  grep -q "555-5001" khard-show.txt || { cat khard-show.txt >&2; fail "khard shows no new number"; }
  echo "khard lists and shows the synced folder"
else
  echo "khard's part skipped: needs khard"
fi
echo "PH.DAT, Telbinder's folder and the phone agree after every round trip through Radicale"
