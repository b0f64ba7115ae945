#!/usr/bin/env python3
"""The include graph of the program's sources: no file includes one of a
layer above its own, no chain of includes comes back to where it started,
every quoted include names a file of the program that is there, and every
source of the program belongs to a layer. The layers, from the top: start/;
the front ends shell/ (the interactive program, with its state) and cli/;
operations/; the programmer (programmer/) and image/; hardware/; the chip
table; platform/ and types.h. screen/, the console's prompts, stands under
the front ends alone. The operations see the chip's lines only through the
programmer. sim/ stands beside platform/ and uses the one Intel HEX codec of
image/; the emulated FT232R, sim/ft232r/, stands on sim/, and only start/
reaches it, to put the simulated PC's USB adapters on the bus. The tests and the benchmarks stand on everything, and
are no layer."""
import os
import re
import sys

root = sys.argv[1]
BELOW = {
    "types.h": set(),
    "platform": {"types.h"},
    "chips": {"platform", "types.h"},
    "screen": {"platform", "types.h"},
    "hardware": {"chips", "platform", "types.h"},
    "image": {"chips", "platform", "types.h"},
    "programmer": {"hardware", "chips", "platform", "types.h"},
    "operations": {"programmer", "image", "chips", "platform", "types.h"},
    "cli": {"operations", "programmer", "hardware", "image", "screen", "chips", "platform", "types.h"},
    "shell": {"operations", "programmer", "hardware", "image", "screen", "chips", "platform", "types.h"},
    "sim": {"platform", "image/intelhex.h", "types.h"},
    "sim/ft232r": {"sim", "platform", "image/intelhex.h", "types.h"},
    "start": {"cli", "shell", "hardware", "sim/ft232r", "sim", "platform", "types.h"},
}
# Folders of no layer: what stands on the program (tests, benchmarks) and
# what a build makes.
OUTSIDE = re.compile(r"^(tests|bench|build[^/]*|\.git)(/|$)")

def layer(path):
    parts = path.split("/")
    if len(parts) > 2 and "/".join(parts[:2]) in BELOW:
        return "/".join(parts[:2])
    return parts[0] if parts[0] in BELOW else None

problems = []
files = {}
for folder, subfolders, names in os.walk(root):
    rel = os.path.relpath(folder, root)
    rel = "" if rel == "." else rel
    subfolders[:] = sorted(d for d in subfolders if not OUTSIDE.match(os.path.join(rel, d)))
    for name in sorted(names):
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(rel, name)
        if layer(path) is None:
            problems.append(f"{path}: a source of no layer (a new folder is a layer of its own in BELOW here, "
                            "in CMakeLists.txt and in docs/design.md)")
            continue
        files[path] = os.path.join(root, path)

edges = {}
for rel, full in sorted(files.items()):
    includes = re.findall(r'^\s*#\s*include\s+"([^"]+)"', open(full, encoding="utf-8").read(), re.M)
    edges[rel] = [i for i in includes if i in files]
    own = layer(rel)
    for inc in includes:
        if inc not in files:
            problems.append(f"{rel}: includes {inc}, which is no file of the program (gone, or never there)")
            continue
        target = layer(inc)
        if target == own or target in BELOW[own] or inc in BELOW[own]:
            continue
        problems.append(f"{rel} ({own}) includes {inc} ({target}), a layer that is not below it")

# A circle: depth-first search over file includes.
state = {}
def visit(node, path):
    state[node] = "open"
    for nxt in edges.get(node, []):
        if state.get(nxt) == "open":
            problems.append("a circle of includes: " + " -> ".join(path[path.index(nxt):] + [nxt]))
        elif nxt not in state:
            visit(nxt, path + [nxt])
    state[node] = "done"
for node in sorted(edges):
    if node not in state:
        visit(node, [node])

for p in problems:
    print(p)
print(f"{len(files)} files, {len(problems)} problems")
sys.exit(1 if problems else 0)
