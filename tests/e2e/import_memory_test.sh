#!/usr/bin/env bash
# The import's memory follows its largest contact, not the file: a 60 MB
# card (an N of 50 million semicolons and a 10 MB note) imports in a few MB,
# from a file or a pipe. Under an address-space limit too small for the
# phone book, the import ends with a clear message and status 2, PH.DAT
# untouched; at no limit does it abort.
source "$(dirname "$0")/lib.sh"

skip_under_address_sanitizer

python3 - <<'PY'
with open('huge.vcf', 'w') as f:
    f.write('BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane' + ';' * 50_000_000 + '\r\n')
    f.write('NOTE:' + 'x' * 10_000_000 + '\r\nTEL:555-0100\r\nEND:VCARD\r\n')
with open('book.vcf', 'w') as f:
    for k in range(200):
        f.write('BEGIN:VCARD\r\nN:Person%d;Pat;;;\r\nTEL:555-%04d\r\nEND:VCARD\r\n' % (k, k))
with open('one.vcf', 'w') as f:
    f.write('BEGIN:VCARD\r\nN:Doe;John;;;\r\nEND:VCARD\r\n')
PY

peak_kb() {  # the command's peak resident memory in KB
  /usr/bin/time -f '%M' -o peak.txt "$@" 2> err.txt || true
  tail -1 peak.txt
}
if [ -x /usr/bin/time ]; then
  peak=$(peak_kb "$BINARY" --import huge.vcf)
  grep -q '^telbinder: 1 contact added to PH.DAT' err.txt || fail "huge.vcf: $(cat err.txt)"
  [ "$peak" -lt 40000 ] || fail "a 60 MB card took $peak KB"
  rm PH.DAT
  peak=$(peak_kb sh -c "cat huge.vcf | '$BINARY' --import -")
  grep -q '^telbinder: 1 contact added to PH.DAT' err.txt || fail "from a pipe: $(cat err.txt)"
  [ "$peak" -lt 40000 ] || fail "a 60 MB card through a pipe took $peak KB"
  echo "a 60 MB card: $peak KB at its peak"
  rm PH.DAT
fi

# Address-space limits: the tightest ones leave too little for the import.
"$BINARY" --import book.vcf 2> err.txt || fail "book.vcf: $(cat err.txt)"
cp PH.DAT before.dat
for limit in 6000 8000 10000 12000 16000 24000; do
  status=0
  (ulimit -v "$limit" && exec "$BINARY" --import one.vcf) 2> err.txt || status=$?
  case $status in
    0) cmp -s PH.DAT before.dat && fail "at $limit KB: status 0 but PH.DAT unchanged"
       cp before.dat PH.DAT ;;
    2) grep -qx 'telbinder: not enough memory for the import; nothing imported' err.txt ||
         fail "at $limit KB: status 2 saying: $(cat err.txt)"
       cmp -s PH.DAT before.dat || fail "at $limit KB: PH.DAT changed"
       ;;
    *) fail "at $limit KB: status $status: $(cat err.txt)" ;;
  esac
  echo "ulimit -v $limit: status $status"
done
echo "import memory: ok"
