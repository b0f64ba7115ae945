"""The glossary of velko's own Spanish, which the command line's texts
(glossary_test.py) and the Spanish manual page (manpage_translation_test.py)
hold to."""
import re

# What a text says, and what it never says instead.
RULES = [
    (re.compile(r"\bpin(es)?\b", re.I), "pata, not pin: the socket's and the connector's pins are patas"),
    (re.compile(r"\bdirectorios?\b", re.I), "carpeta, not directorio"),
    (re.compile(r"\bficheros?\b", re.I), "archivo, not fichero"),
    (re.compile(r"\b(Enter|Return)\b"), "Intro, the key's name on a Spanish keyboard"),
    (re.compile(r"\d,\d+ ?(V|s|ms|µs|ns|MB|kΩ)\b"), "a decimal point, as in 0.8 V and 4.75 a 5.25 V"),
]


def unopened(text, opening, closing):
    """Whether a closing mark (? or !) comes with no opening one (¿ or ¡)
    before it since the last closing one."""
    opened = False
    for c in text:
        if c == opening:
            opened = True
        elif c == closing:
            if not opened:
                return True
            opened = False
    return False
