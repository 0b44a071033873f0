#!/usr/bin/env python3
"""Prints the colours of the cell where a text starts on a screen captured
with `tmux capture-pane -p -e` (read from standard input), as
"foreground background" in ANSI numbers (0-15, "default" where the
terminal's own colour is in effect), or nothing when the text is not there.
"""
import re
import sys

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def colours_at(line, column):
    fg = bg = "default"
    visible = 0
    pos = 0
    while pos < len(line):
        m = SGR.match(line, pos)
        if m:
            params = [int(p) if p else 0 for p in m.group(1).split(";")]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg = bg = "default"
                elif 30 <= p <= 37:
                    fg = str(p - 30)
                elif 90 <= p <= 97:
                    fg = str(p - 90 + 8)
                elif p == 39:
                    fg = "default"
                elif 40 <= p <= 47:
                    bg = str(p - 40)
                elif 100 <= p <= 107:
                    bg = str(p - 100 + 8)
                elif p == 49:
                    bg = "default"
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                    if p == 38:
                        fg = str(params[i + 2])
                    else:
                        bg = str(params[i + 2])
                    i += 2
                i += 1
            pos = m.end()
            continue
        if visible == column:
            return fg, bg
        visible += 1
        pos += 1
    return None


def main():
    text = sys.argv[1]
    for line in sys.stdin.read().split("\n"):
        plain = SGR.sub("", line)
        column = plain.find(text)
        if column >= 0:
            print(*colours_at(line, column))
            return


main()
