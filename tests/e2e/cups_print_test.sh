#!/usr/bin/env bash
# A two-page Phone List printed through the default text target into a
# CUPS of the test's own: cupsd in the foreground as the test's child, a
# cups-pdf queue as the default destination. The PDF has two pages and the
# names as text.
source "$(dirname "$0")/lib.sh"

skip() { echo "SKIP: $*"; exit 77; }
for tool in cupsd lpadmin lp pdfinfo pdftotext; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (cups, poppler-utils)"
done
[ -x /usr/lib/cups/backend/cups-pdf ] || skip "the cups-pdf backend is not installed (printer-driver-cups-pdf)"
PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -f "$PPD" ] || skip "no $PPD"
# cups-pdf runs only as root, and writes into the home of the job's owner.
[ "$(id -u)" = 0 ] || skip "cups-pdf needs cupsd to run as root"
PDF_FOLDER="$(getent passwd "$(id -un)" | cut -d: -f6)/PDF"

CUPS="$WORK/cups"
mkdir -p "$CUPS"/{root,spool,cache,state,log,tmp}
# The filters run as an unprivileged user: they must reach their folders.
chmod 755 "$WORK" "$CUPS"
chmod 1777 "$CUPS/tmp"
cat > "$CUPS/cupsd.conf" <<CONF
Listen $CUPS/cups.sock
LogLevel info
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
CONF
cat > "$CUPS/cups-files.conf" <<CONF
ServerRoot $CUPS/root
RequestRoot $CUPS/spool
TempDir $CUPS/tmp
CacheDir $CUPS/cache
StateDir $CUPS/state
ErrorLog $CUPS/log/error_log
AccessLog $CUPS/log/access_log
PageLog $CUPS/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
SystemGroup root
CONF
cupsd -f -c "$CUPS/cupsd.conf" -s "$CUPS/cups-files.conf" &
CUPSD=$!
NEW_PDFS="$WORK/new-pdfs"
trap 'kill "$CUPSD" 2>/dev/null; wait "$CUPSD" 2>/dev/null
      [ -f "$NEW_PDFS" ] && xargs -r rm -f < "$NEW_PDFS"
      tm kill-server 2>/dev/null || true; rm -rf "$WORK"' EXIT
export CUPS_SERVER="$CUPS/cups.sock"
for _ in $(seq 50); do lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
lpstat -r >/dev/null 2>&1 || skip "cupsd did not start: $(tail -3 "$CUPS/log/error_log" 2>/dev/null)"
lpadmin -p telbinder-pdf -E -v cups-pdf:/ -P "$PPD" 2>/dev/null ||
  skip "no cups-pdf queue could be added"
# Poppler's PostScript loses the fonts' Unicode maps on the way to the
# PDF; cairo's keeps them, so pdftotext can read the names back.
lpadmin -p telbinder-pdf -o pdftops-renderer-default=pdftocairo
lpadmin -d telbinder-pdf

S=$'\x14'
{ printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
  for i in $(seq -w 70); do
    printf '%s\r\n' "\$${S}Name $i$S$S$S$S$S$S${S}555-10$i$S$S$S$S$S${S}0$S$S$S$S$S$S$S$S"
  done
  printf '%s\r\n' "\$${S}M$(printf '\x81')ller, J$(printf '\x81')rgen$S$S$S$S$S$S${S}555-1234$S$S$S$S$S${S}0$S$S$S$S$S$S$S$S"
} > PH.DAT

touch before-printing
start_program
open_phone_list
send F2
wait_for "INDEX"
send C-x
wait_for PROGRAM-ENDED

pdf=""
for _ in $(seq 300); do
  find "$PDF_FOLDER" -name '*.pdf' -newer before-printing 2>/dev/null > "$NEW_PDFS" || true
  pdf=$(head -1 "$NEW_PDFS")
  # cups-pdf writes the file in place: it is done once pdfinfo can read it.
  [ -n "$pdf" ] && pdfinfo "$pdf" >/dev/null 2>&1 && break
  sleep 0.1
done
[ -n "$pdf" ] || fail "no PDF in $PDF_FOLDER: $(grep -E '^E' "$CUPS/log/error_log" | tail -3)"
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
[ "$pages" = 2 ] || fail "the PDF has $pages pages instead of 2"
text=$(pdftotext -layout "$pdf" -)
for name in "Name 01" "Name 47" "Name 48" "Name 70" "Müller, Jürgen" "Page 1" "Page 2"; do
  grep -qF "$name" <<< "$text" || fail "the PDF lacks \"$name\": $text"
done
# Each page of the list is a page of the PDF.
page2=$(pdftotext -f 2 -l 2 -layout "$pdf" -)
grep -qF "Page 2" <<< "$page2" || fail "page 2 of the PDF is not the list's page 2"
grep -qF "Name 48" <<< "$page2" || fail "page 2 of the PDF does not begin with Name 48"
echo "cups print: ok"
