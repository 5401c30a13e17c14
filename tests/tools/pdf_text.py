"""The text of a PDF, read with the standard library only: enough for the PDFs
LibreOffice writes (deflated content streams, fonts with ToUnicode maps), to see
which words a page shows.

    python3 pdf_text.py FILE.pdf     prints the text, one line per text object
"""

import re
import sys
import zlib

_OBJECT = re.compile(rb"(\d+)\s+(\d+)\s+obj\b(.*?)\bendobj", re.S)
_STREAM = re.compile(rb"stream\r?\n(.*?)\r?\n?endstream", re.S)
_REF = re.compile(rb"/([^\s/<>\[\]()]+)\s*(\d+)\s+\d+\s+R")
_TOKEN = re.compile(rb"""
    (?P<space>[\s\x00]+|%[^\r\n]*)
  | (?P<hex><[0-9A-Fa-f\s]*>)
  | (?P<lit>\()
  | (?P<open>\[) | (?P<close>\])
  | (?P<dict><<|>>)
  | (?P<name>/[^\s/<>\[\]()%]*)
  | (?P<number>[+-]?(?:\d+\.?\d*|\.\d+))
  | (?P<op>[A-Za-z'"*]+)
  | (?P<other>.)
""", re.S | re.X)
_ESCAPES = {b"n": b"\n", b"r": b"\r", b"t": b"\t", b"b": b"\b", b"f": b"\f"}


def _objects(data):
    return {int(m.group(1)): m.group(3) for m in _OBJECT.finditer(data)}


def _stream(body):
    match = _STREAM.search(body)
    if not match:
        return None
    raw = match.group(1)
    head = body[:match.start()]
    return zlib.decompress(raw) if b"/FlateDecode" in head else raw


def _hex(text):
    digits = re.sub(rb"\s", b"", text)
    if len(digits) % 2:
        digits += b"0"
    return bytes.fromhex(digits.decode("ascii"))


def _literal(data, start):
    """The bytes of the literal string opening at data[start] ('('), and where it ends."""
    out, depth, i = bytearray(), 1, start + 1
    while i < len(data):
        c = data[i:i + 1]
        if c == b"\\":
            nxt = data[i + 1:i + 2]
            octal = re.match(rb"[0-7]{1,3}", data[i + 1:i + 4])
            if octal:
                out.append(int(octal.group(0), 8) & 0xFF)
                i += 1 + len(octal.group(0))
                continue
            if nxt in (b"\r", b"\n"):
                i += 2
                continue
            out += _ESCAPES.get(nxt, nxt)
            i += 2
            continue
        if c == b"(":
            depth += 1
        elif c == b")":
            depth -= 1
            if depth == 0:
                return bytes(out), i + 1
        out += c
        i += 1
    return bytes(out), i


def _tokens(data):
    i = 0
    while i < len(data):
        m = _TOKEN.match(data, i)
        kind = m.lastgroup
        if kind == "lit":
            value, i = _literal(data, i)
            yield "string", value
            continue
        i = m.end()
        if kind == "hex":
            yield "string", _hex(m.group(0)[1:-1])
        elif kind != "space":
            yield kind, m.group(0)


class _CMap:
    """A ToUnicode map: codes of `width` bytes to text."""

    def __init__(self, data):
        spaces = re.findall(rb"<([0-9A-Fa-f]+)>\s*<[0-9A-Fa-f]+>",
                            b"".join(re.findall(rb"begincodespacerange(.*?)endcodespacerange",
                                                data, re.S)))
        self.width = len(spaces[0]) // 2 if spaces else 1
        self.map = {}
        for block in re.findall(rb"beginbfchar(.*?)endbfchar", data, re.S):
            for src, dst in re.findall(rb"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]*)>", block):
                self.map[_hex(src)] = _hex(dst).decode("utf-16-be", "replace")
        for block in re.findall(rb"beginbfrange(.*?)endbfrange", data, re.S):
            for lo, hi, dst in re.findall(
                    rb"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*(<[0-9A-Fa-f]*>|\[[^\]]*\])",
                    block):
                a, b = int(lo, 16), int(hi, 16)
                n = len(lo) // 2
                if dst.startswith(b"["):
                    targets = [_hex(t) for t in re.findall(rb"<([0-9A-Fa-f]*)>", dst)]
                    for k, t in enumerate(targets[:b - a + 1]):
                        self.map[(a + k).to_bytes(n, "big")] = t.decode("utf-16-be", "replace")
                else:
                    base = int(dst[1:-1] or b"0", 16)
                    size = max(2, (len(dst) - 2) // 2)
                    for k in range(b - a + 1):
                        self.map[(a + k).to_bytes(n, "big")] = (base + k).to_bytes(
                            size, "big").decode("utf-16-be", "replace")

    def decode(self, data):
        w = self.width
        return "".join(self.map.get(data[i:i + w], "") for i in range(0, len(data), w))


def _latin(data):
    return data.decode("latin-1")


def text(path):
    """The text a PDF shows, each text object (BT ... ET) on a line of its own."""
    with open(path, "rb") as f:
        objects = _objects(f.read())
    fonts = {}
    for number, body in objects.items():
        if re.search(rb"/Type\s*/Font\b", body):
            ref = re.search(rb"/ToUnicode\s+(\d+)\s+\d+\s+R", body)
            fonts[number] = _CMap(_stream(objects[int(ref.group(1))])) if ref else None
    # Font resource names, as any resource dictionary of the file binds them.
    names = {}
    for body in objects.values():
        for name, number in _REF.findall(body):
            if int(number) in fonts:
                names[name] = fonts[int(number)]
    lines = []
    for body in objects.values():
        if not re.search(rb"/Type\s*/Page\b", body):
            continue
        refs = re.search(rb"/Contents\s*(\[[^\]]*\]|\d+\s+\d+\s+R)", body)
        for number in re.findall(rb"(\d+)\s+\d+\s+R", refs.group(1)) if refs else []:
            lines += _page_text(_stream(objects[int(number)]) or b"", names)
    return "\n".join(lines)


def _page_text(content, names):
    lines, line, operands, font = [], [], [], None
    in_array = None
    for kind, value in _tokens(content):
        if kind == "open":
            in_array = []
        elif kind == "close":
            operands.append(in_array or [])
            in_array = None
        elif in_array is not None:
            in_array.append((kind, value))
        elif kind == "op":
            decode = font.decode if font else _latin
            if value == b"Tf" and len(operands) >= 2 and operands[-2][0] == "name":
                font = names.get(operands[-2][1][1:])
            elif value in (b"Tj", b"'", b'"') and operands and operands[-1][0] == "string":
                line.append(decode(operands[-1][1]))
            elif value == b"TJ" and operands and isinstance(operands[-1], list):
                for item_kind, item in operands[-1]:
                    if item_kind == "string":
                        line.append(decode(item))
                    elif item_kind == "number" and float(item) < -250:
                        line.append(" ")
            elif value == b"ET":
                lines.append("".join(line))
                line = []
            operands = []
        else:
            operands.append((kind, value))
    return lines


if __name__ == "__main__":
    print(text(sys.argv[1]))
