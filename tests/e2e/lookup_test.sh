#!/usr/bin/env bash
# The look-ups beside a running full-screen program: --list from the shell
# reads the phone book as last saved, and mutt's query (Q) lists the
# addresses --query gives it.
source "$(dirname "$0")/lib.sh"

printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xc3\xbcller;J\xc3\xbcrgen;;;\r\nEMAIL:jm@example.de\r\nEMAIL:j.mueller@work.de\r\nTEL:555-0100\r\nCATEGORIES:Friends\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nTEL:555-0199\r\nEND:VCARD\r\n' > book.vcf
"$BINARY" --import book.vcf 2>/dev/null || fail "the import failed"
cp PH.DAT saved.dat

start_program
"$BINARY" --list > list.txt || fail "--list beside the running program exited with $?"
grep -q '^Müller, Jürgen  555-0100    Friends$' list.txt || fail "--list printed: $(cat list.txt)"
grep -q '^Doe, Jane       555-0199$' list.txt || fail "--list printed: $(cat list.txt)"
status=0
"$BINARY" --list nobody > none.txt || status=$?
[ "$status" = 1 ] && [ ! -s none.txt ] || fail "--list nobody: status $status, printed $(cat none.txt)"
send C-x
wait_for PROGRAM-ENDED
cmp -s PH.DAT saved.dat || fail "PH.DAT changed"

if ! command -v mutt >/dev/null; then
  echo "mutt is not installed; the mail client's query was not tried"
  exit 0
fi
mkdir home
: > home/mbox
printf 'set folder=%s/home\nset spoolfile=%s/home/mbox\nset query_command = "cd %s && %s --query %%s"\n' \
  "$WORK" "$WORK" "$WORK" "$BINARY" > home/muttrc
tm new-session -d -s mail -x 80 -y 25 -e HOME="$WORK/home" -e TERM=tmux-256color \
  "mutt -n -F $WORK/home/muttrc; sleep 30"
mail_screen() { tm capture-pane -p -t mail; }
for _ in $(seq 100); do mail_screen | grep -q 'Msgs:0' && break; sleep 0.1; done
tm send-keys -t mail Q
for _ in $(seq 100); do mail_screen | grep -q 'Query:' && break; sleep 0.1; done
tm send-keys -t mail jurgen Enter
for _ in $(seq 100); do mail_screen | grep -q 'j.mueller@work.de' && break; sleep 0.1; done
mail_screen | grep -q '1 *jm@example.de *Jürgen Müller *(Friends)' || { mail_screen >&2; fail "mutt's query lacks jm@example.de"; }
mail_screen | grep -q '2 *j.mueller@work.de *Jürgen Müller *(Friends)' || { mail_screen >&2; fail "mutt's query lacks j.mueller@work.de"; }
echo "look-ups: ok"
