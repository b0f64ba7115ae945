"""The string literals of velko's C++ sources, as the program shows them.

The program's texts are CP437 bytes: a literal with the _cp suffix is
written in UTF-8 in the source and turned into CP437 by the compiler; the
streams turn CP437 into the locale's set (UTF-8 here) as they write. A run
of adjacent literals is one, as the compiler joins them."""
import os
import re

CP437_HIGH = ("ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
              "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0")
assert len(CP437_HIGH) == 128
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "a": "\a", "b": "\b", "f": "\f",
           "v": "\v", "?": "?", "0": "\0"}


class Literal:
    def __init__(self, line):
        self.line = line
        self.data = bytearray()  # the bytes the compiler puts in
        self.typed = False       # a high byte typed in the source (UTF-8), not escaped
        self.cp = False          # _cp on any part: the whole run is converted


def scan(text):
    """The string literals of a C++ source, adjacent ones joined."""
    found, current = [], None
    i, n = 0, len(text)
    word = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
    while i < n:
        if text.startswith("//", i):
            i = text.find("\n", i) if "\n" in text[i:] else n
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            continue
        if text.startswith("#include", i):
            i = text.find("\n", i) if "\n" in text[i:] else n
            continue
        m = re.compile(r'(?:u8|u|U|L)?R"([^(\s]*)\(').match(text, i)
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + m.group(1) + '"'
            end = text.find(close, m.end())
            body = text[m.end():end]
            if current is None:
                current = Literal(text.count("\n", 0, i) + 1)
            current.data += body.encode()
            current.typed = current.typed or any(ord(c) >= 0x80 for c in body)
            i = end + len(close)
            s = word.match(text, i)
            if s:
                current.cp = current.cp or s.group(0) == "_cp"
                i = s.end()
            continue
        m = re.compile(r'(?:u8|u|U|L)?"').match(text, i)
        if m and (text[i] == '"' or not (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_"))):
            if current is None:
                current = Literal(text.count("\n", 0, i) + 1)
            j = m.end()
            while text[j] != '"':
                if text[j] == "\\":
                    e = text[j + 1]
                    hexa = re.compile(r"x([0-9a-fA-F]+)").match(text, j + 1)
                    octal = re.compile(r"[0-7]{1,3}").match(text, j + 1)
                    if hexa:
                        current.data.append(int(hexa.group(1), 16) & 0xFF)
                        j = hexa.end()
                    elif octal:
                        current.data.append(int(octal.group(0), 8) & 0xFF)
                        j = octal.end()
                    else:
                        current.data += ESCAPES.get(e, e).encode()
                        j += 2
                    continue
                current.data += text[j].encode()
                current.typed = current.typed or ord(text[j]) >= 0x80
                j += 1
            i = j + 1
            s = word.match(text, i)
            if s:
                current.cp = current.cp or s.group(0) == "_cp"
                i = s.end()
            continue
        if text[i] == "'":
            # A character literal (U'Ç' in the CP437 table), or a digit
            # separator (1'000).
            if i > 0 and text[i - 1].isalnum() and text[i - 1] not in "uUL8":
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif not text[i].isspace():
            if current is not None:
                found.append(current)
                current = None
            i += 1
            continue
        else:
            i += 1
            continue
        if current is not None:
            found.append(current)
            current = None
    if current is not None:
        found.append(current)
    return found


def shown(lit):
    """The literal as the streams write it, in UTF-8."""
    if lit.cp:
        return lit.data.decode("utf-8")
    return "".join(chr(b) if b < 0x80 else CP437_HIGH[b - 0x80] for b in lit.data)


def sources(root, folders):
    """The C++ sources under the folders (or the files) of root."""
    for top in folders:
        full = os.path.join(root, top)
        if os.path.isfile(full):
            yield full
            continue
        for folder, _, names in os.walk(full):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    yield os.path.join(folder, name)
