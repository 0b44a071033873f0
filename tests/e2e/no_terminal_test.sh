#!/usr/bin/env bash
# Without a full-screen terminal the program says why on standard error,
# exits with status 1 and touches no file.
source "$(dirname "$0")/lib.sh"

expect_refusal() {  # what the message must name
  [ "$(cat rc.txt)" = 1 ] || fail "exit status $(cat rc.txt), not 1"
  grep -qF -- "$1" err.txt || fail "the message lacks: $1 (has: $(cat err.txt))"
  grep -qF -- "xterm-256color" err.txt || fail "the message names no terminal type to use"
  [ -z "$(ls -A data)" ] || fail "files were touched: $(ls -A data)"
}

mkdir data
status=0
(cd data && exec "$BINARY" < /dev/null > /dev/null 2> ../err.txt) || status=$?
echo "$status" > rc.txt
expect_refusal "standard input is not a terminal"

for type in dumb no-such-terminal; do
  rm -f rc.txt err.txt
  tm -f /dev/null new-session -d -s "n$type" -x 80 -y 25 \
    "cd data && TERM='$type' '$BINARY' 2> ../err.txt; echo \$? > ../rc.txt"
  for _ in $(seq 50); do [ -s rc.txt ] && break; sleep 0.1; done
  case $type in
    dumb) expect_refusal 'the terminal type "dumb" cannot show a full screen' ;;
    *) expect_refusal "the terminal type \"$type\" is unknown" ;;
  esac
done
echo "no terminal: ok"
