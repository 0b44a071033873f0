#!/usr/bin/env bash
# A sync of 2,000 contacts with changes on both sides (edits, additions,
# deletions, conflicts) killed with SIGKILL at random points, then run again:
# every time the outcome is the one of a sync never interrupted (no
# duplicates, no lost edit), no temporary file is left, every card and
# PH.DAT are whole, and a further sync finds nothing to do.
#   sync_crash_test.sh PROGRAM [RUNS]
set -euo pipefail

BINARY=$(realpath "$1")
RUNS=${2:-30}
PYTHON=python3
WORK=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$WORK"' EXIT
cd "$WORK"

fail() { echo "FAIL: $*" >&2; exit 1; }

# The starting point: a phone book synced once, then changed on both sides.
# Every sync runs in the folder "run" (PH.SYN names the card folder's path).
mkdir run run/book
"$PYTHON" - run/PH.DAT <<'PY'
import random, sys
r = random.Random(24)
first = "James Mary John Patricia Robert Jennifer Michael Linda William Elizabeth".split()
last = "Smith Johnson Williams Brown Jones Garcia Miller Davis Wilson Taylor".split()
out = ["V2.52", "@uncategorized   ", "@Friends", "@Work"] + ["@"] * 13
for i in range(2000):
    f = [f"{r.choice(last)}{i}, {r.choice(first)}", f"{r.randint(1, 9999)} Main St",
         "Springfield, IL 62704", f"555-{i:04d}", "", f"note {i}", "", "", ""]
    slots = ["", f[0], "", f[1], "", f[2], "", "", f[3], f[4], f[5], f[6], f[7], f[8],
             str(i % 3)] + [""] * 7
    out.append("$" + "".join(s + "\x14" for s in slots))
open(sys.argv[1], "wb").write(("\r\n".join(out) + "\r\n").encode("cp437"))
PY
(cd run && "$BINARY" --sync book 2>/dev/null) || fail "the first sync exited with $?"
"$PYTHON" - run <<'PY'
import os, sys
os.chdir(sys.argv[1])
lines = open("PH.DAT", "rb").read().decode("cp437").split("\r\n")[:-1]
head = [l for l in lines if not l.startswith("$")]
records = [l[1:].split("\x14")[:22] for l in lines if l.startswith("$")]
def number(r):
    return int(r[1].split(",")[0].lstrip("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
cards = {}
for name in os.listdir("book"):
    text = open("book/" + name, encoding="utf-8", newline="").read()
    n = next(l for l in text.split("\r\n") if l.startswith("N:"))
    cards[int(n[2:].split(";")[0].lstrip("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))] = name
kept = []
for r in records:
    i = number(r)
    if i < 200 or 600 <= i < 620:
        r[8] = f"555-9{i:03d}"                       # edited here (600-619: a conflict)
    if 200 <= i < 300:
        continue                                     # deleted here
    kept.append(r)
for i in range(200):                                 # added here
    s = [""] * 22
    s[1], s[8], s[14] = f"Added{i}, Here", f"666-{i:04d}", "1"
    kept.append(s)
for i, name in cards.items():
    path = "book/" + name
    if 300 <= i < 500 or 600 <= i < 620:             # edited there
        text = open(path, encoding="utf-8", newline="").read().replace(f"555-{i:04d}", f"777-{i:04d}")
        open(path, "w", encoding="utf-8", newline="").write(text)
    if 500 <= i < 600:
        os.remove(path)                              # deleted there
for i in range(200):                                 # added there
    open(f"book/there-{i}.vcf", "w", encoding="utf-8", newline="").write(
        f"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:there-{i}\r\nN:Added{i};There;;;\r\n"
        f"FN:There Added{i}\r\nTEL:888-{i:04d}\r\nEMAIL:t{i}@example.com\r\nEND:VCARD\r\n")
out = head + ["$" + "".join(s + "\x14" for s in r) for r in kept]
open("PH.DAT", "wb").write(("\r\n".join(out) + "\r\n").encode("cp437"))
PY
mv run start

# A phone book's and a folder's contacts, one sorted line each, categories
# by name; the cards read by the program's own import. Fails on a file that
# is not one whole vCard.
contacts() {  # folder holding PH.DAT and book/
  "$PYTHON" - "$1" "$BINARY" <<'PY'
import os, subprocess, sys, tempfile
folder, binary = sys.argv[1], sys.argv[2]
def book(path):
    lines = open(path, "rb").read().decode("cp437").split("\r\n")
    assert lines[-1] == "", path + " does not end with a line end"
    names = [l[1:17].strip() for l in lines if l.startswith("@")]
    rows = []
    for l in lines:
        if l.startswith("$"):
            s = l[1:].split("\x14")
            assert len(s) == 23, "a record line cut short in " + path
            rows.append("|".join(s[1:14]) + "|" + (names[int(s[14])] if int(s[14]) else ""))
    return sorted(r for r in rows if r.split("|")[0])
here = book(os.path.join(folder, "PH.DAT"))
cards = ""
for name in sorted(os.listdir(os.path.join(folder, "book"))):
    assert name.endswith(".vcf"), "left behind: " + name
    text = open(os.path.join(folder, "book", name), encoding="utf-8", newline="").read()
    assert text.startswith("BEGIN:VCARD\r\n") and text.endswith("END:VCARD\r\n") \
        and text.count("BEGIN:VCARD") == 1, "a card cut short: " + name
    cards += text
with tempfile.TemporaryDirectory() as check:
    open(os.path.join(check, "all.vcf"), "w", encoding="utf-8", newline="").write(cards)
    subprocess.run([binary, "--import", "all.vcf"], cwd=check, stderr=subprocess.DEVNULL)
    there = book(os.path.join(check, "PH.DAT"))
print("\n".join(here))
print("--- there")
print("\n".join(there))
PY
}

# The outcome of a sync never interrupted.
cp -a start run
start_ns=$(date +%s%N)
(cd run && "$BINARY" --sync book 2>../reference.log) || true
duration_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
grep -q "20 conflicts" reference.log || { cat reference.log >&2; fail "the changes made no conflicts"; }
contacts run > expected.txt || fail "the reference sync left damaged files"
[ "$(sed -n '/^--- there/q;p' expected.txt)" = "$(sed -n '/^--- there/,$p' expected.txt | tail -n +2)" ] ||
  fail "the reference sync's sides differ"

killed=0
for run in $(seq "$RUNS"); do
  rm -rf run && cp -a start run
  delay_ms=$(( RANDOM % (duration_ms + 1) ))
  (cd run && exec "$BINARY" --sync book 2>/dev/null) &
  pid=$!
  sleep "$(printf '0.%03d' "$delay_ms")"
  kill -9 "$pid" 2>/dev/null && killed=$((killed + 1))
  wait "$pid" 2>/dev/null || true
  (cd run && "$BINARY" --sync book 2>../again.log) || true
  contacts run > got.txt || fail "run $run (killed after ${delay_ms} ms): damaged files"
  diff expected.txt got.txt > diff.txt ||
    { head -20 diff.txt >&2; fail "run $run (killed after ${delay_ms} ms) ended otherwise"; }
  (cd run && "$BINARY" --sync book 2>../idle.log) || true
  grep -q "nothing changed" idle.log || { cat idle.log >&2; fail "run $run did not converge"; }
done
echo "$RUNS syncs of 2,000 contacts (${duration_ms} ms each) killed at random points ($killed of them" \
  "before they ended), each then synced again: the same contacts as an uninterrupted sync"
