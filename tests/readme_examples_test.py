#!/usr/bin/env python3
"""The README's examples on the simulated programmer, run as they stand:
each ```sh simulated block, in the README's order, by bash -e with pipefail
(every command of a pipeline counts) from the top of a fresh copy of the
sources (no build folder), with the velko under test first on PATH, as the
README says to run them (installed, or build/ on the path), a home folder
of its own, no VK variable of the caller's and the sigrok decoder installed
where libsigrokdecode finds it. A block fails when any of its commands
does.

A ```sh block that runs a velko command (write, verify, read, ...) and is
not marked so fails too: an example of the command line either runs here or
says why it cannot (a real port: ```sh hardware).

Usage: readme_examples_test.py SOURCE-DIR VELKO INSTALLED-SHARE BUILD-DIR"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

source, velko, share, binary = (os.path.realpath(a) for a in sys.argv[1:5])
COMMAND = re.compile(r"(^|[\s|;&(])(velko|build/velko|scripts/run)\s+(\S+\s+)*?"
                     r"(write|batch|verify|erase|blank|read|id|show|diagnose)\b")


def blocks(path):
    """(line number, info string, text) of each fenced block."""
    found, info, start, body = [], None, 0, []
    for number, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
        if line.startswith("```"):
            if info is None:
                info, start, body = line[3:].strip(), number, []
            else:
                found.append((start, info, "\n".join(body)))
                info = None
        elif info is not None:
            body.append(line)
    return found


def left_out(folder, names):
    """What a fresh checkout has not: the build folders (this one, the
    build*/ of the scripts, dpkg-buildpackage's obj-*/ and what debhelper
    stages under debian/) and .git."""
    folder = os.path.realpath(folder)
    gone = [n for n in names if os.path.join(folder, n) == binary]
    if folder == source:
        gone += [n for n in names if n.startswith(("build", "obj-")) or n == ".git"]
    elif folder == os.path.join(source, "debian"):
        gone += [n for n in names if n in ("tmp", "velko", "velko-dbgsym", ".debhelper") or n.endswith(".substvars")
                 or n in ("files", "debhelper-build-stamp")]
    return gone


problems, ran = [], 0
examples = []
for start, info, text in blocks(os.path.join(source, "README.md")):
    if info == "sh simulated":
        examples.append((start, text))
    elif info == "sh" and any(COMMAND.search(line.split("#")[0]) for line in text.split("\n")):
        problems.append(f"README.md:{start}: a velko command in a block that is neither ```sh simulated "
                        "(run by this test) nor ```sh hardware")
if not examples:
    problems.append("README.md: no ```sh simulated block")

with tempfile.TemporaryDirectory(prefix="velko-readme-") as scratch:
    top = os.path.join(scratch, "velko")
    shutil.copytree(source, top, symlinks=True, ignore=left_out)
    home = os.path.join(scratch, "home")
    os.mkdir(home)
    env = {k: v for k, v in os.environ.items() if not k.startswith("VK") and not k.startswith("XDG_")}
    env.update(HOME=home, PATH=os.path.dirname(velko) + os.pathsep + env.get("PATH", ""),
               XDG_DATA_HOME=share, XDG_STATE_HOME=os.path.join(home, "state"))
    env.pop("SIGROKDECODE_DIR", None)
    for start, text in examples:
        run = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", text], cwd=top, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        ran += 1
        if run.returncode != 0:
            problems.append(f"README.md:{start}: the example ended with status {run.returncode}:\n{text}\n"
                            f"-- it printed:\n{run.stdout[-3000:]}")

for p in problems:
    print(p)
print(f"{ran} examples run, {len(problems)} problems")
sys.exit(1 if problems else 0)
