#!/usr/bin/env python3
"""Writes platform/unicode_tables.cpp, the Unicode data the text normalisation
needs, from the Unicode Character Database that Python's unicodedata holds:

  - the canonical decompositions of the scripts the transliteration to code
    page 437 spells (Latin, Greek, Cyrillic, Arabic, Hebrew presentation
    forms, kana, and a few symbols), and which of them compose again (NFC);
  - the canonical combining classes of the marks that go with them;
  - the format characters (general category Cf) and variation selectors,
    which the normalisation drops;
  - the halfwidth and fullwidth forms and the ideographic space, with the
    character of the usual width each stands for (their NFKC).

Usage: make_unicode_tables.py OUTPUT     writes the table
       make_unicode_tables.py --check FILE  exits 1 when FILE differs from
           what this Python writes, 77 when its Unicode version is another.
"""
import sys
import unicodedata

# The code points whose decompositions the transliteration can use.
DECOMPOSED_RANGES = [
    (0x00C0, 0x04FF),  # Latin, Greek, Cyrillic
    (0x0600, 0x06FF),  # Arabic
    (0x1E00, 0x1FFF),  # Latin Extended Additional, Greek Extended
    (0x2000, 0x21FF),  # spaces, letterlike symbols (Ω, K, Å), arrows
    (0x3040, 0x30FF),  # kana
    (0xFB1D, 0xFB4F),  # Hebrew presentation forms
]
# The combining marks of those scripts, and the general ones.
MARK_RANGES = [
    (0x0300, 0x07FF),
    (0x1AB0, 0x1AFF),
    (0x1DC0, 0x1DFF),
    (0x20D0, 0x20FF),
    (0x3099, 0x309A),
    (0xFB1E, 0xFB1E),
    (0xFE20, 0xFE2F),
]
WIDTH_RANGES = [(0x3000, 0x3000), (0xFF00, 0xFFEF)]

LINE = 100


def in_ranges(cp, ranges):
    return any(first <= cp <= last for first, last in ranges)


def decompositions():
    rows = []
    for cp in range(0x10000):
        if not in_ranges(cp, DECOMPOSED_RANGES):
            continue
        d = unicodedata.decomposition(chr(cp))
        if not d or d.startswith("<"):
            continue
        parts = [int(x, 16) for x in d.split()]
        second = parts[1] if len(parts) == 2 else 0
        composes = len(parts) == 2 and unicodedata.normalize("NFC", chr(cp)) == chr(cp)
        rows.append((cp, parts[0], second, composes))
    return rows


def runs(pairs):
    """(code point, value) pairs as (first, last, value) runs of one value."""
    out = []
    for cp, value in pairs:
        if out and out[-1][1] == cp - 1 and out[-1][2] == value:
            out[-1][1] = cp
        else:
            out.append([cp, cp, value])
    return out


def combining_classes():
    return runs(
        (cp, unicodedata.combining(chr(cp)))
        for cp in range(0x10000)
        if in_ranges(cp, MARK_RANGES) and unicodedata.combining(chr(cp))
    )


def format_characters():
    dropped = [
        cp
        for cp in range(0x110000)
        if unicodedata.category(chr(cp)) == "Cf"
        or 0xFE00 <= cp <= 0xFE0F
        or 0xE0100 <= cp <= 0xE01EF
    ]
    out = []
    for cp in dropped:
        if out and out[-1][1] == cp - 1:
            out[-1][1] = cp
        else:
            out.append([cp, cp])
    return out


def width_forms():
    """Runs of forms whose usual-width characters follow one another."""
    out = []
    for cp in range(0x10000):
        if not in_ranges(cp, WIDTH_RANGES):
            continue
        d = unicodedata.decomposition(chr(cp))
        if not (d.startswith("<wide>") or d.startswith("<narrow>")):
            continue
        target = int(d.split()[1], 16)
        if out and out[-1][1] == cp - 1 and out[-1][2] + (cp - out[-1][0]) == target:
            out[-1][1] = cp
        else:
            out.append([cp, cp, target])
    return out


def packed(items, indent="    "):
    """Initialisers packed into lines of at most LINE characters."""
    lines, line = [], indent
    for item in items:
        if len(line) + len(item) + 2 > LINE and line.strip():
            lines.append(line.rstrip())
            line = indent
        line += item + ", "
    if line.strip():
        lines.append(line.rstrip())
    return "\n".join(lines)


def table_text():
    rows = decompositions()
    order = sorted((i for i, r in enumerate(rows) if r[3]), key=lambda i: (rows[i][1], rows[i][2]))
    out = [
        "// Made by platform/make_unicode_tables.py from the Unicode Character",
        "// Database, version %s: do not edit." % unicodedata.unidata_version,
        "// clang-format off",
        '#include "platform/unicode_tables.h"',
        "",
        "namespace platform {",
        "",
        'const char kUnicodeVersion[] = "%s";' % unicodedata.unidata_version,
        "",
        "const CanonicalDecomposition kCanonicalDecompositions[] = {",
        packed("{0x%04X, 0x%04X, 0x%04X}" % r[:3] for r in rows),
        "};",
        "const size_t kCanonicalDecompositionCount = std::size(kCanonicalDecompositions);",
        "",
        "const uint16_t kCompositionOrder[] = {",
        packed(str(i) for i in order),
        "};",
        "const size_t kCompositionCount = std::size(kCompositionOrder);",
        "",
        "const CombiningClassRun kCombiningClasses[] = {",
        packed("{0x%04X, 0x%04X, %d}" % tuple(r) for r in combining_classes()),
        "};",
        "const size_t kCombiningClassCount = std::size(kCombiningClasses);",
        "",
        "const CodePointRange kFormatCharacters[] = {",
        packed("{0x%04X, 0x%04X}" % tuple(r) for r in format_characters()),
        "};",
        "const size_t kFormatCharacterCount = std::size(kFormatCharacters);",
        "",
        "const WidthFormRun kWidthForms[] = {",
        packed("{0x%04X, 0x%04X, 0x%04X}" % tuple(r) for r in width_forms()),
        "};",
        "const size_t kWidthFormCount = std::size(kWidthForms);",
        "",
        "}  // namespace platform",
        "",
    ]
    return "\n".join(out)


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], encoding="utf-8") as f:
            committed = f.read()
        marker = 'kUnicodeVersion[] = "%s"' % unicodedata.unidata_version
        if marker not in committed:
            print("skipped: this Python's Unicode is version %s" % unicodedata.unidata_version)
            return 77
        if committed != table_text():
            print("%s differs from what %s writes" % (argv[2], argv[0]))
            return 1
        return 0
    if len(argv) == 2:
        with open(argv[1], "w", encoding="utf-8") as f:
            f.write(table_text())
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
