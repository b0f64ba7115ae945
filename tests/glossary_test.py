#!/usr/bin/env python3
"""The command line's own Spanish holds to one glossary: every text of the
command line, of the chip table it shows, of the platform's messages (the
system's reasons among them) and of the simulated programmer, as the
streams show it.

The interactive program's texts stay as they were built, typos and all,
also where the command line shows them again ("Cuidado: el hardware del
VELKO no se encontró!", "Error en ...: Esperando ..."): a text found within
one of the interactive program's own is its, and left alone. So is a text
without a blank, which is a name or a piece of one (pin12_clock, "?")."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glossary import RULES, unopened  # noqa: E402
from literals import scan, shown, sources  # noqa: E402

root = sys.argv[1]
OWN = ["cli", "chips", "platform", "sim", "start"]
INTERACTIVE = ["shell", "screen", "device", "hardware", "image", "operations"]

def texts(folders):
    for path in sources(root, folders):
        for lit in scan(open(path, encoding="utf-8").read()):
            yield os.path.relpath(path, root), lit.line, shown(lit)


interactive = [text for _, _, text in texts(INTERACTIVE)]
problems, count = [], 0
for path, line, text in texts(OWN):
    words = text.strip()
    if " " not in words or any(words in theirs for theirs in interactive):
        continue
    count += 1
    found = [why for rule, why in RULES if rule.search(text)]
    if unopened(text, "¿", "?"):
        found.append("a question opens with ¿")
    if unopened(text, "¡", "!"):
        found.append("an exclamation opens with ¡")
    problems += [f"{path}:{line}: {why}: {text[:80]!r}" for why in found]

for p in problems:
    print(p)
print(f"{count} texts, {len(problems)} problems")
sys.exit(1 if problems else 0)
