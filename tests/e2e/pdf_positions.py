#!/usr/bin/env python3
"""Checks where words are on the pages of a PDF, as a printer's paper has them.

usage: pdf_positions.py PDF WIDTH HEIGHT PAGES EXPECTED...

WIDTH x HEIGHT is the paper in points as the job lies on it (an envelope on
its side); a queue that turned the page to feed the envelope short edge
first is read turned back.  Each EXPECTED is "page:line:column:pitch:word"
(page, line and column from 0): the word starting there, at column / pitch
inches from the paper's left edge and line / 6 inches from its top, the top
of the character cell, within half a millimetre.

pdftotext gives a word's box from the font's ascent and descent as the PDF
at hand describes the font (a PDF rewritten by a print queue has its own);
the cell's top is the baseline less the ascent of the font the program
draws in (DejaVu Sans Mono, found with fc-match), at the size the program
gives it: 1/10 inch a character at 10 characters per inch.
"""
import html
import re
import subprocess
import sys

TOLERANCE = 72 / 25.4 / 2


def font_metrics():
    """The program's font size and its ascent in points."""
    path = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans Mono:spacing=mono"],
                          capture_output=True, text=True).stdout
    data = open(path, "rb").read()
    tables = {}
    for i in range(int.from_bytes(data[4:6], "big")):
        entry = data[12 + 16 * i: 28 + 16 * i]
        tables[entry[:4]] = int.from_bytes(entry[8:12], "big")
    units = int.from_bytes(data[tables[b"head"] + 18: tables[b"head"] + 20], "big")
    hhea = tables[b"hhea"]
    ascender = int.from_bytes(data[hhea + 4: hhea + 6], "big", signed=True)
    advance = int.from_bytes(data[hhea + 10: hhea + 12], "big")
    width = round(advance * 1000 / units)
    size = 7.2 * 1000 / width
    return size, round(ascender * 1000 / units) * size / 1000


def descriptor(pdf):
    """The Ascent and Descent the PDF gives its font, thousandths of the em."""
    raw = open(pdf, "rb").read()
    ascent = re.search(rb"/Ascent\s+(-?[0-9.]+)", raw)
    descent = re.search(rb"/Descent\s+(-?[0-9.]+)", raw)
    if not ascent or not descent:
        sys.exit(f"{pdf}: no font descriptor to read the font's ascent from")
    return float(ascent.group(1)), float(descent.group(1))


def main():
    pdf, width, height, pages = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    size, our_ascent = font_metrics()
    ascent, descent = descriptor(pdf)
    xml = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True).stdout
    words = []
    sizes = []
    for page, body in enumerate(re.findall(r"<page (.*?)</page>", xml, re.S)):
        w, h = (float(v) for v in re.search(r'width="([0-9.]+)" height="([0-9.]+)"', body).groups())
        turned = (w < h) != (width < height)
        sizes.append((h, w) if turned else (w, h))
        for m in re.finditer(r'<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" '
                             r'yMax="([-0-9.]+)">(.*?)</word>', body):
            x0, y0, x1, y1 = (float(v) for v in m.groups()[:4])
            text = html.unescape(m.group(5))
            # The box across the glyphs runs from the ascent to the descent.
            if turned:
                across, top, left = x1 - x0, x0, h - y1
            else:
                across, top, left = y1 - y0, y0, x0
            baseline = top + ascent / (ascent - descent) * across
            words.append((page, left, baseline - our_ascent, text))
    failures = []
    if len(sizes) != pages:
        failures.append(f"{len(sizes)} pages instead of {pages}")
    for w, h in sizes:
        if abs(w - width) > 1.5 or abs(h - height) > 1.5:
            failures.append(f"a page of {w} x {h} points instead of {width} x {height}")
    for expected in sys.argv[5:]:
        page, line, column, pitch, word = expected.split(":", 4)
        x, y = int(column) * 72 / int(pitch), int(line) * 12
        near = [(abs(wx - x), abs(wy - y), t) for p, wx, wy, t in words
                if p == int(page) and t.startswith(word) and abs(wy - y) < 6]
        if not any(dx <= TOLERANCE and dy <= TOLERANCE for dx, dy, _ in near):
            closest = min(near, default=None)
            failures.append(f"{word} is not at page {page} line {line} column {column} "
                            f"(x {x:.2f}, y {y:.2f} pt); nearest off by {closest}")
    for f in failures:
        print(f"{pdf}: {f}", file=sys.stderr)
    sys.exit(1 if failures else 0)


main()
