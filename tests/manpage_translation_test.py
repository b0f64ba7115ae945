#!/usr/bin/env python3
"""The Spanish manual page holds to the English one: the same sections in
the same order, the same commands, options, exit statuses and environment
variables, the same diagnostics, the program's texts it quotes as the
English page quotes them (which are the program's own, byte for byte), and
the same examples. An option, a status or a variable added to one page only
fails here. The Spanish page's own words hold to the command line's
glossary (pata, not pin; the opening ¿ and ¡).

Usage: manpage_translation_test.py ENGLISH-PAGE SPANISH-PAGE"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glossary import RULES, unopened  # noqa: E402

# Each English heading and its Spanish one.
SECTIONS = {
    "NAME": "NOMBRE",
    "SYNOPSIS": "SINOPSIS",
    "DESCRIPTION": "DESCRIPCI\\('ON",
    "COMMAND LINE": "L\\('INEA DE \\('ORDENES",
    "CHIPS": "PIC",
    "ENVIRONMENT": "ENTORNO",
    "FILES": "ARCHIVOS",
    "OUTPUT FILES": "ARCHIVOS DE SALIDA",
    "EXIT STATUS": "ESTADO DE SALIDA",
    "DIAGNOSTICS": "DIAGN\\('OSTICOS",
    "EXAMPLES": "EJEMPLOS",
    "SEE ALSO": "V\\('EASE TAMBI\\('EN",
}
SUBSECTIONS = {"Commands": "\\('Ordenes", "Options": "Opciones", "GPIO lines": "L\\('ineas GPIO"}
# The one exit status tag that is a word.
STATUSES = {"several": "varios"}

FONTS = {".B", ".I", ".BR", ".RB", ".BI", ".IB", ".IR", ".RI"}


def arguments(rest):
    return [q if q is not None and q != "" or b == "" else b
            for q, b in re.findall(r'"((?:[^"]|"")*)"|(\S+)', rest)]


def plain(line, placeholders=True):
    """A line's text as it reads, macro fonts undone; with placeholders,
    what is set in italics (a name the user gives) becomes <>."""
    if placeholders:
        line = re.sub(r"\\fI.*?\\f[PR]", "<>", line)
    line = re.sub(r"\\f[BRP]", "", line)
    if not line.startswith("."):
        return line
    macro, _, rest = line.partition(" ")
    if macro not in FONTS:
        return ""
    args = arguments(rest)
    if placeholders:
        italic = {".I": "all", ".BI": 1, ".IB": 0, ".IR": 0, ".RI": 1}.get(macro)
        if italic == "all":
            args = ["<>" for _ in args]
        elif italic is not None:
            args = ["<>" if k % 2 == italic else a for k, a in enumerate(args)]
    glue = " " if macro in (".B", ".I") else ""
    return glue.join(args)


class Page:
    def __init__(self, path):
        # A line that ends in a backslash goes on in the next.
        text = open(path, encoding="ascii").read()
        self.lines = re.sub(r"(?<!\\)\\\n", "", text).split("\n")
        self.sections = {None: []}  # heading: its lines (the title's, None)
        self.subsections = {}
        heading = sub = None
        for line in self.lines:
            if line.startswith(".SH "):
                heading = line[4:].strip('"')
                self.sections[heading] = []
                sub = None
                continue
            if line.startswith(".SS "):
                sub = line[4:].strip('"')
                self.subsections[sub] = []
                continue
            self.sections[heading].append(line)
            if sub:
                self.subsections[sub].append(line)
        self.order = list(self.sections)[1:]

    @staticmethod
    def tags(lines):
        """The tag lines of .TP and .TQ items."""
        return [lines[k + 1] for k, line in enumerate(lines[:-1]) if line in (".TP", ".TQ")]

    def options(self):
        """The options the page describes (its items' tags that begin with
        one), and every long option it names anywhere."""
        described = set()
        for tag in self.tags(self.lines):
            if plain(tag).startswith("-") or tag.split(" ", 1)[-1].startswith("\\-"):
                described |= set(re.findall(r"\\-\\-[a-z][a-z-\\]*[a-z]|(?<![\\-a-z])\\-[a-zA-Z]\b", tag))
        named = set(re.findall(r"\\-\\-[a-z](?:[a-z]|\\-)*[a-z]", "\n".join(self.lines)))
        return described, named

    def text(self, heading=None, placeholders=True):
        lines = self.lines if heading is None else self.sections[heading]
        joined = " ".join(plain(line, placeholders) for line in lines)
        return re.sub(r"\s+", " ", joined.replace("\\c ", "").replace("\\&", ""))


english, spanish = Page(sys.argv[1]), Page(sys.argv[2])
problems = []


def differ(what, en, es):
    if en != es:
        problems.append(f"{what}:\n  English: {en}\n  Spanish: {es}")


# The sections, in order, and the subsections.
differ("sections", [SECTIONS.get(h, f"(no Spanish for {h})") for h in english.order], spanish.order)
differ("subsections", [SUBSECTIONS.get(h, f"(no Spanish for {h})") for h in english.subsections],
       list(spanish.subsections))

# The commands: the first word of each item of the commands' subsection.
def commands(page, sub):
    return [tag.split()[1] for tag in page.tags(page.subsections.get(sub, []))]


differ("commands", commands(english, "Commands"), commands(spanish, SUBSECTIONS["Commands"]))

# The options: those described, and those named.
en_described, en_named = english.options()
es_described, es_named = spanish.options()
differ("options described", sorted(en_described), sorted(es_described))
differ("long options named", sorted(en_named), sorted(es_named))
if len(en_described) < 20:
    problems.append(f"only {len(en_described)} options found in the English page: {sorted(en_described)}")

# The exit statuses, the interactive program's and the command line's, in
# order.
def statuses(page, heading):
    return [plain(tag) for tag in page.tags(page.sections.get(heading, []))]


differ("exit statuses", [STATUSES.get(s, s) for s in statuses(english, "EXIT STATUS")],
       statuses(spanish, SECTIONS["EXIT STATUS"]))

# The environment variables: the items of ENVIRONMENT, and every VK name the
# page mentions.
def variables(page, heading):
    items = set()
    for tag in page.tags(page.sections.get(heading, [])):
        items |= set(re.findall(r"\b[A-Z][A-Z0-9_]+\b", plain(tag)))
    mentioned = set(re.findall(r"\bVK[A-Z0-9]+\b", "\n".join(page.lines)))
    return sorted(items), sorted(mentioned)


differ("environment variables", variables(english, "ENVIRONMENT"), variables(spanish, SECTIONS["ENVIRONMENT"]))

# The diagnostics: each item's tag, the program's text with the names the
# user gives as <>.
differ("diagnostics", statuses(english, "DIAGNOSTICS"), statuses(spanish, SECTIONS["DIAGNOSTICS"]))

# What the program prints, quoted: every quotation of the English page, in
# the Spanish one too.
def quotations(page):
    return re.findall(r"\\\(lq ?(.*?) ?\\\(rq", page.text())


es_quoted = set(quotations(spanish))
for q in quotations(english):
    if q not in es_quoted:
        problems.append(f"quoted in the English page, not in the Spanish one: \u201c{q}\u201d")
if len(quotations(english)) < 20:
    problems.append(f"only {len(quotations(english))} quotations found in the English page")

# The examples, as they stand.
def examples(page):
    blocks, block = [], None
    for line in page.lines:
        if line == ".nf":
            block = []
        elif line == ".fi":
            blocks.append("\n".join(block))
            block = None
        elif block is not None:
            block.append(line)
    return blocks


differ("examples", examples(english), examples(spanish))

# The Spanish page's own prose, the examples and the program's texts it
# quotes left out, holds to the glossary.
ROFF = {"\\('a": "á", "\\('e": "é", "\\('i": "í", "\\('o": "ó", "\\('u": "ú",
        "\\('A": "Á", "\\('E": "É", "\\('I": "Í", "\\('O": "Ó", "\\('U": "Ú",
        "\\(~n": "ñ", "\\(~N": "Ñ", "\\(:u": "ü", "\\(r?": "¿", "\\(r!": "¡",
        "\\(*W": "Ω", "\\(mc": "µ", "\\~": " ", "\\-": "-"}
# The lines of .nf blocks are examples.
prose, example = [], False
for line in spanish.lines:
    example = line == ".nf" or example and line != ".fi"
    if not example:
        prose.append(plain(line, False))
prose = re.sub(r"\\\(lq.*?\\\(rq", " ", re.sub(r"\s+", " ", " ".join(prose)))
for escape, character in ROFF.items():
    prose = prose.replace(escape, character)
# A lone ? or ! is a character named, not a question.
prose = re.sub(r"(?<![\w¿¡])[?!]", " ", prose)
for rule, why in RULES:
    for m in rule.finditer(prose):
        problems.append(f"the Spanish page: {why}: ...{prose[max(m.start() - 30, 0):m.end() + 30]}...")
for opening, closing in (("¿", "?"), ("¡", "!")):
    if unopened(prose, opening, closing):
        problems.append(f"the Spanish page: a {closing} with no {opening} before it")

for p in problems:
    print(p)
print(f"{len(en_described)} options, {len(statuses(english, 'EXIT STATUS'))} exit statuses, "
      f"{len(variables(english, 'ENVIRONMENT')[0])} variables, {len(quotations(english))} quotations: "
      f"{len(problems)} differences")
sys.exit(1 if problems else 0)
