#!/usr/bin/env bash
# The default printer target: the system's print queue (lp -s) gets a list
# as a PDF of its pages. A fake lp early on PATH records its arguments and
# input; a failing one's complaint is on the terminal once the program ends.
source "$(dirname "$0")/lib.sh"

S=$'\x14'
{ printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
  printf '%s\r\n' "\$${S}M$(printf '\x81')ller, J$(printf '\x81')rgen$S$S$S$S$S$S${S}555-1234$S$S$S$S$S${S}0$S$S$S$S$S$S$S$S"
} > PH.DAT

mkdir bin
cat > bin/lp <<'LP'
#!/bin/sh
printf '%s\n' "$@" > "$LP_RECORD.args"
cat > "$LP_RECORD.input"
LP
cat > bin/failing-lp <<'LP'
#!/bin/sh
echo "lp: Error - Scheduler not responding" >&2
echo "second line of the complaint" >&2
exit 1
LP
chmod +x bin/lp bin/failing-lp
export PATH="$WORK/bin:$PATH" LP_RECORD="$WORK/lp"

start_program
open_phone_list
send F2
wait_for "INDEX"
for _ in $(seq 50); do [ -s lp.input ] && break; sleep 0.1; done
[ "$(cat lp.args)" = "-s" ] || fail "lp got the arguments: $(cat lp.args)"
head -c 9 lp.input | grep -qx '%PDF-1.4' || fail "lp got no PDF: $(head -c 40 lp.input | od -c)"
tail -c 6 lp.input | grep -qx '%%EOF' || fail "lp got half a PDF"
if command -v pdftotext >/dev/null; then
  text=$(pdftotext -layout lp.input -)
  for line in "$(date +%m-%d-%Y)" "Müller, Jürgen $(printf '%017d' 0 | tr 0 .).. 555-1234" "Page 1"; do
    grep -qF -- "$line" <<< "$text" || fail "the PDF lacks \"$line\": $text"
  done
fi
send C-x
wait_for PROGRAM-ENDED

# The spooler fails: DEVICE NOT READY, then its words after the full screen.
mv bin/failing-lp bin/lp
restart_program
open_phone_list
send F2
wait_for "DEVICE NOT READY...   PRESS ANY KEY to continue."
send q
wait_gone "DEVICE NOT READY"
send C-x
wait_for PROGRAM-ENDED
wait_for "telbinder: printing on LPT1 failed (target pdf:|lp -s)"
wait_for "  the spooler ended with status 1"
wait_for "  lp: Error - Scheduler not responding"
wait_for "  second line of the complaint"
echo "default printer: ok"
