#!/usr/bin/env bash
# A sync of as many records as the full-screen program holds under an
# address-space limit (ulimit -v) runs under that limit: the first sync
# writes a card for each record, and the sync that follows, with nothing
# changed, finds nothing to do and leaves every file as it was.
source "$(dirname "$0")/lib.sh"

skip_under_address_sanitizer

tm -f /dev/null new-session -d -s t -x 80 -y 25 -e TERM=tmux-256color "sleep 600"
tm set -g escape-time 10

# Contacts such as people keep: a name, street, city, two numbers, notes.
phone_book() {  # the number of records
  python3 - "$1" <<'EOF'
import random, sys
random.seed(7)
first = ["James", "Mary", "John", "Patricia", "Robert", "Linda", "Michael", "Susan"]
last = ["Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis"]
cities = ["Springfield, IL 627", "Portland, OR 972", "Austin, TX 787", "Madison, WI 537"]
notes = ["Met at conference", "Prefers calls after 6pm", "Old college friend", ""]
number = lambda: "(%d) %d-%04d" % (random.randint(200, 999), random.randint(200, 999),
                                   random.randint(0, 9999))
lines = ["V2.52", "@uncategorized   ", "@Friends", "@Work"] + ["@"] * 13
for i in range(int(sys.argv[1])):
    slots = [""] * 22
    slots[1] = "%s, %s" % (random.choice(last), random.choice(first))
    slots[3] = "%d Main St" % random.randint(1, 9999)
    slots[5] = random.choice(cities) + str(random.randint(10, 99))
    slots[8], slots[9] = number(), number()
    slots[10], slots[11], slots[12] = random.choice(notes), random.choice(notes), "note %d" % i
    slots[14] = str(random.randint(0, 2))
    lines.append("$" + "".join(slot + "\x14" for slot in slots))
open("PH.DAT", "wb").write(("\r\n".join(lines) + "\r\n").encode())
EOF
}

capacity_under() {  # the ulimit -v value in KB: the setup screen's capacity
  phone_book 200
  tm respawn-pane -k -t t "ulimit -v $1 && $(printf %q "$BINARY"); echo PROGRAM-ENDED; sleep 30"
  wait_for "INDEX"
  send M-t
  send Enter
  wait_for "200 records used out of"
  row 1 | sed -n 's/.*records used out of \([0-9]*\).*/\1/p'
  send Escape
  send C-x
  wait_for PROGRAM-ENDED
}

sync_under() {  # the ulimit -v value in KB; sets status, the report in err.txt
  status=0
  (ulimit -v "$1" && exec "$BINARY" --sync vd) 2> err.txt || status=$?
}

files_now() { cat PH.DAT PH.SYN vd/* | md5sum; }

for limit in 12000 9000 6000; do
  records=$(capacity_under "$limit")
  [ "$records" -ge 1000 ] || fail "the full-screen program holds $records records in $limit KB"
  rm -rf PH.DAT PH.SYN PH.DEL vd
  mkdir vd
  phone_book "$records"

  sync_under "$limit"
  [ "$status" = 0 ] || fail "first sync of $records records in $limit KB: status $status: $(cat err.txt)"
  grep -q "^telbinder: synced PH.DAT with vd: $records added there$" err.txt ||
    fail "first sync of $records records in $limit KB: $(cat err.txt)"
  cards=$(find vd -name '*.vcf' | wc -l)
  [ "$cards" = "$records" ] || fail "$cards cards for $records records"

  before=$(files_now)
  sync_under "$limit"
  [ "$status" = 0 ] ||
    fail "unchanged sync of $records records in $limit KB: status $status: $(cat err.txt)"
  grep -qx "telbinder: synced PH.DAT with vd: nothing changed" err.txt ||
    fail "unchanged sync of $records records in $limit KB: $(cat err.txt)"
  [ "$(files_now)" = "$before" ] || fail "the unchanged sync in $limit KB changed the files"
  echo "ulimit -v $limit: $records records, both syncs status 0"
done
echo "sync capacity: ok"
