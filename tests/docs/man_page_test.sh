#!/usr/bin/env bash
# The manual page renders without a warning and names every option the
# program knows, as does the help text kept beside it.
#   man_page_test.sh PROGRAM MANPAGE HELP_SOURCE
set -euo pipefail
program=$1 page=$2 help_source=$3
if ! command -v man >/dev/null; then
  echo "SKIP: man is not installed (Debian package man-db)"
  exit 77
fi
warnings=$(LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  echo "FAIL: man --warnings -l $page:" >&2
  echo "$warnings" >&2
  exit 1
fi
rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES "EXIT STATUS"; do
  grep -q "^$section" <<<"$rendered" || { echo "FAIL: no $section section" >&2; exit 1; }
done
options=$("$program" --help | grep -o -- '--[a-z0-9]*' | sort -u)
[ -n "$options" ] || { echo "FAIL: $program --help names no option" >&2; exit 1; }
for option in $options; do
  grep -qF -- "$option" <<<"$rendered" || { echo "FAIL: the manual page lacks $option" >&2; exit 1; }
  grep -qF -- "$option" "$help_source" || { echo "FAIL: the help text lacks $option" >&2; exit 1; }
done
echo "man page: ok"
