#!/usr/bin/env python3
"""The include graph of the program's sources: no file includes one of a
layer above its own, and no chain of includes comes back to where it
started. The layers, from the top: start/; the front ends shell/ and cli/;
operations/ and device/; the programmer (programmer/) and image/;
hardware/; screen/; the chip table and globals.h; platform/ and types.h.
The operations see the chip's lines only through the programmer. sim/ stands beside platform/ and uses the
one Intel HEX codec of image/; the emulated FT232R, sim/ft232r/, stands on
sim/ and nothing of the program stands on it."""
import os
import re
import sys

root = sys.argv[1]
BELOW = {
    "types.h": set(),
    "platform": {"types.h"},
    "chips": {"platform", "types.h"},
    "globals.h": {"chips", "platform", "types.h"},
    "screen": {"globals.h", "chips", "platform", "types.h"},
    "hardware": {"screen", "globals.h", "chips", "platform", "types.h"},
    "image": {"screen", "globals.h", "chips", "platform", "types.h"},
    "programmer": {"hardware", "screen", "chips", "platform", "types.h"},
    "operations": {"programmer", "image", "screen", "globals.h", "chips", "platform", "types.h"},
    "device": {"hardware", "screen", "globals.h", "chips", "platform", "types.h"},
    "cli": {"operations", "device", "programmer", "hardware", "image", "screen", "globals.h", "chips", "platform",
            "types.h"},
    "shell": {"operations", "device", "programmer", "hardware", "image", "screen", "globals.h", "chips", "platform",
              "types.h"},
    "sim": {"platform", "image/intelhex.h", "types.h"},
    "sim/ft232r": {"sim", "platform", "image/intelhex.h", "types.h"},
    "start": {"cli", "shell", "hardware", "sim", "platform", "types.h"},
}

def layer(path):
    parts = path.split("/")
    if len(parts) > 2 and "/".join(parts[:2]) in BELOW:
        return "/".join(parts[:2])
    return parts[0] if parts[0] in BELOW else None

files = {}
for top in BELOW:
    full = os.path.join(root, top)
    if os.path.isfile(full):
        files[top] = full
        continue
    for folder, subfolders, names in os.walk(full):
        # A layer inside another's folder is walked as its own.
        subfolders[:] = [d for d in subfolders if os.path.relpath(os.path.join(folder, d), root) not in BELOW]
        for name in names:
            if name.endswith((".h", ".cpp")):
                rel = os.path.relpath(os.path.join(folder, name), root)
                files[rel] = os.path.join(folder, name)

edges = {}
problems = []
for rel, full in sorted(files.items()):
    includes = re.findall(r'^#include "([^"]+)"', open(full, encoding="utf-8").read(), re.M)
    edges[rel] = [i for i in includes if i in files]
    own = layer(rel)
    for inc in includes:
        if inc not in files:
            problems.append(f"{rel}: includes {inc}, which is no file of the program")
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
