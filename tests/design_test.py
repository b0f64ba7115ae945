#!/usr/bin/env python3
"""docs/design.md names only what is there: every folder and file it
names in backquotes (a name with a slash, or one ending in .h, .cpp, .py,
.md) exists in the project; one with a * matches something."""
import glob
import os
import re
import sys

root = sys.argv[1]
text = open(os.path.join(root, "docs/design.md"), encoding="utf-8").read()
problems = []
named = set()
for quoted in re.findall(r"`([^`]+)`", text):
    for word in quoted.split():
        if "/" in word or re.search(r"\.(h|cpp|py|md)$", word):
            named.add(word.rstrip(",;:."))
for name in sorted(named):
    path = os.path.join(root, name)
    if "*" in name:
        if not glob.glob(path):
            problems.append(f"docs/design.md names {name}, which matches nothing")
    elif name.endswith("/") and not os.path.isdir(path):
        problems.append(f"docs/design.md names the folder {name}, which is not there")
    elif not name.endswith("/") and not os.path.exists(path):
        problems.append(f"docs/design.md names {name}, which is not there")
if not named:
    problems.append("docs/design.md names no folder at all")
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
