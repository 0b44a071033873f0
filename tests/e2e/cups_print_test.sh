#!/usr/bin/env bash
# Printouts through the default target into a CUPS of the test's own:
# cupsd in the foreground as the test's child, a cups-pdf queue with letter
# paper as the default destination. A two-page Phone List is two pages with
# the names as text; a label sheet in small print and an envelope land in
# the queue's PDF where the program put them (tests/e2e/pdf_positions.py).
POSITIONS="$(cd "$(dirname "$0")" && pwd)/pdf_positions.py"
source "$(dirname "$0")/lib.sh"

skip() { echo "SKIP: $*"; exit 77; }
for tool in cupsd lpadmin lp pdfinfo pdftotext fc-match python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (cups, poppler-utils, fontconfig)"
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
# The office's paper: letter sheets, as the label sheets are.
lpadmin -p telbinder-pdf -o PageSize=Letter
lpadmin -d telbinder-pdf

# The PDF cups-pdf makes of the next job, once it is complete.
NEW_PDF=""
next_pdf() {
  NEW_PDF=""
  for _ in $(seq 300); do
    find "$PDF_FOLDER" -name '*.pdf' -newer before-printing 2>/dev/null | sort > "$NEW_PDFS" || true
    NEW_PDF=$(grep -vxF -f seen-pdfs "$NEW_PDFS" | head -1 || true)
    # cups-pdf writes the file in place: it is done once pdfinfo can read it.
    [ -n "$NEW_PDF" ] && pdfinfo "$NEW_PDF" >/dev/null 2>&1 && break
    sleep 0.1
  done
  [ -n "$NEW_PDF" ] || fail "no new PDF in $PDF_FOLDER: $(grep -E '^E' "$CUPS/log/error_log" | tail -3)"
  echo "$NEW_PDF" >> seen-pdfs
}

S=$'\x14'
{ printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
  for i in $(seq -w 70); do
    printf '%s\r\n' "\$${S}Name $i$S$S$S$S$S$S${S}555-10$i$S$S$S$S$S${S}0$S$S$S$S$S$S$S$S"
  done
  printf '%s\r\n' "\$${S}M$(printf '\x81')ller, J$(printf '\x81')rgen$S$S$S$S$S$S${S}555-1234$S$S$S$S$S${S}0$S$S$S$S$S$S$S$S"
} > PH.DAT

touch before-printing seen-pdfs
start_program
open_phone_list
send F2
wait_for "INDEX"
send C-x
wait_for PROGRAM-ENDED

next_pdf
pdf=$NEW_PDF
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
# The entries after the top margin, the header and the left margin.
python3 "$POSITIONS" "$pdf" 612 792 2 0:7:10:10:Name 1:7:10:10:Name ||
  fail "the list is not where the program put it"

# A letter sheet of 3 x 10 labels in small print, 12 of them: 4 rows of
# three, the labels 41 columns apart at 15 characters per inch. Then an
# envelope (Business, No. 10) for the first record.
{ printf 'V2.52\r\n@uncategorized   \r\n'
  for _ in $(seq 15); do printf '@                \r\n'; done
  for i in $(seq -w 12); do
    printf '%s\r\n' "\$${S}Label$i$S${S}$i Elm St$S${S}Town $i$S$S$S$S$S$S$S$S${S}0$S$S$S$S$S$S$S$S"
  done
} > PH.DAT
printf '%-60s~ 3~ 3~ 6~49~ 3~10~ 1~ 1~ 0~\r\n' "Letter sheet, 3 x 10 labels, small print" > CARDX.LBL
restart_program
send M-p
wait_for "Labels"
send l
wait_for "LABELS"
send F2
wait_for "PREPARE the PRINTER"
send F2
wait_for "INDEX"
next_pdf
labels=$NEW_PDF
send M-p
wait_for "Envelope"
send e
wait_for "Envelope Style"
send F2
wait_for "ALIGN the ENVELOPE"
send F2
wait_for "INDEX"
next_pdf
envelope=$NEW_PDF
send C-x
wait_for PROGRAM-ENDED

python3 "$POSITIONS" "$labels" 612 792 1 \
  0:3:3:15:Label01 0:3:44:15:Label02 0:3:85:15:Label03 0:4:85:15:03 0:5:85:15:Town \
  0:9:3:15:Label04 0:21:3:15:Label10 0:21:85:15:Label12 ||
  fail "the labels are not where the program put them"
# The addressee 11 lines down, 30 columns in, on a page of 9.5 x 4.125 in.
python3 "$POSITIONS" "$envelope" 684 297 1 0:11:30:10:Label01 0:12:30:10:01 0:13:30:10:Town ||
  fail "the envelope is not where the program put it"
echo "cups print: ok"
