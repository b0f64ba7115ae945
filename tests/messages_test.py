#!/usr/bin/env python3
"""Every text the command line can print, run through the encoding it takes
on the way out, holds nothing but Spanish text and the few symbols velko
uses (Ω, µ, ×).

The program's texts are CP437 bytes: a literal with the _cp suffix is
written in UTF-8 in the source and turned into CP437 by the compiler; the
streams turn CP437 into the locale's set (UTF-8 here) as they write. A
literal that carries UTF-8 without _cp reaches the streams as UTF-8 bytes
taken for CP437, and "número" comes out as "n├║mero". Each literal (a run
of adjacent ones is one, as the compiler joins them) is read as the
program would show it: a _cp literal as its characters, any other as its
bytes read as CP437. A literal whose only high bytes are escapes (\\xEF) is
bytes, not text (a byte-order mark, a marker), and is left alone.

The folders: everything the command line runs or links, the interactive
program's own screens included (they are CP437 too)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from literals import scan, shown, sources  # noqa: E402

root = sys.argv[1]
FOLDERS = ["cli", "platform", "image", "operations", "hardware", "device", "chips", "screen", "shell", "sim",
           "start", "globals.h", "types.h"]

SPANISH = set("áéíóúüñÁÉÍÓÚÜÑ¿¡«»")
SYMBOLS = set("Ωµ×")

problems, count = [], 0
for path in sources(root, FOLDERS):
    for lit in scan(open(path, encoding="utf-8").read()):
        count += 1
        if not lit.cp and not lit.typed:
            continue  # ASCII, or bytes written as escapes
        text = shown(lit)
        bad = sorted({c for c in text if ord(c) >= 0x80 and c not in SPANISH | SYMBOLS})
        if bad:
            problems.append(f"{os.path.relpath(path, root)}:{lit.line}: shows {''.join(bad)!r}: {text[:72]!r}")

for p in problems:
    print(p)
print(f"{count} texts, {len(problems)} problems")
sys.exit(1 if problems else 0)
