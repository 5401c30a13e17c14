#!/usr/bin/env python3
"""Reads a saved WordprocessingML document with the standard library alone.

    docx_text.py FILE          the main story's text: one paragraph a line; a table
                               row as its cells joined by " | " (paragraphs of a
                               cell joined by " / "); a merge field as
                               {MERGEFIELD ...} with its code trimmed; other fields
                               as their result; a tab as a tab, a line break as \\n
    docx_text.py --runs FILE   the same, each formatted run's text shown as
                               [text|b,sz=28] with its run properties (w:val
                               after "=") in document order
    docx_text.py --check FILE  problems that would make Word repair the document,
                               one a line; nothing when there are none

Exit status 2 when FILE is not a readable package.
"""

import posixpath
import sys
import xml.etree.ElementTree as ET
import zipfile

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
W14 = "{http://schemas.microsoft.com/office/word/2010/wordml}"
MC = "{http://schemas.openxmlformats.org/markup-compatibility/2006}"
WP = "{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}"
REL_NS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CT_NS = "{http://schemas.openxmlformats.org/package/2006/content-types}"
OFFICE_DOCUMENT = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"

TEMPLATE_TYPES = (
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
    "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
)


def main_part_name(z):
    rels = ET.fromstring(z.read("_rels/.rels"))
    for rel in rels.iter(REL_NS + "Relationship"):
        if rel.get("Type") == OFFICE_DOCUMENT:
            return rel.get("Target").lstrip("/")
    raise ValueError("no main document relationship")


def props_of(r):
    rpr = r.find(W + "rPr")
    if rpr is None or len(rpr) == 0:
        return ""
    out = []
    for p in rpr:
        name = p.tag.replace(W, "")
        val = p.get(W + "val")
        out.append(name if val is None else "%s=%s" % (name, val))
    return ",".join(out)


class TextReader:
    """Document order walk of the main story, fields paired with a stack."""

    def __init__(self, show_runs=False):
        self.show_runs = show_runs

    def blocks(self, parent, out):
        for child in parent:
            tag = child.tag
            if tag == W + "p":
                out.append(self.paragraph(child))
            elif tag == W + "tbl":
                for row in self.rows(child):
                    out.append(" | ".join(row))
            elif tag == W + "sdt":
                content = child.find(W + "sdtContent")
                if content is not None:
                    self.blocks(content, out)
            elif tag in (W + "customXml", W + "ins", W + "moveTo"):
                self.blocks(child, out)

    def rows(self, tbl):
        rows = []
        for child in tbl:
            if child.tag == W + "tr":
                rows.append([self.cell(tc) for tc in self.cells(child)])
            elif child.tag in (W + "sdt", W + "customXml"):
                inner = child.find(W + "sdtContent") if child.tag == W + "sdt" else child
                if inner is not None:
                    rows.extend(self.rows(inner))
        return rows

    def cells(self, tr):
        for child in tr:
            if child.tag == W + "tc":
                yield child
            elif child.tag in (W + "sdt", W + "customXml"):
                inner = child.find(W + "sdtContent") if child.tag == W + "sdt" else child
                if inner is not None:
                    yield from self.cells(inner)

    def cell(self, tc):
        out = []
        self.blocks(tc, out)
        return " / ".join(out)

    def paragraph(self, p):
        self.out = []
        self.stack = []  # [is_merge, in_code, code]
        self.inline(p)
        return "".join(self.out)

    def visible(self, outer_only=False):
        entries = self.stack[:-1] if outer_only else self.stack
        # Inside a code, or inside the result of a merge field shown by its code.
        return all(not entry[1] and not entry[0] for entry in entries)

    def emit(self, text, outer_only=False):
        if self.visible(outer_only):
            self.out.append(text)

    def inline(self, parent):
        for child in parent:
            tag = child.tag
            if tag == W + "r":
                self.run(child)
            elif tag == W + "fldSimple":
                code = child.get(W + "instr", "")
                is_merge = code.split()[:1] and code.split()[0].upper() == "MERGEFIELD"
                if is_merge:
                    self.emit("{" + " ".join(code.split()) + "}")
                self.stack.append([bool(is_merge), False, code])
                self.inline(child)
                self.stack.pop()
            elif tag == W + "sdt":
                content = child.find(W + "sdtContent")
                if content is not None:
                    self.inline(content)
            elif tag in (W + "hyperlink", W + "smartTag", W + "customXml", W + "ins",
                         W + "moveTo", W + "dir", W + "bdo"):
                self.inline(child)
            elif tag == MC + "AlternateContent":
                choice = child.find(MC + "Choice")
                if choice is not None:
                    self.inline(choice)

    def run(self, r):
        props = props_of(r) if self.show_runs else ""
        if props:
            start = len(self.out)
            self.run_content(r)
            text = "".join(self.out[start:])
            del self.out[start:]
            if text:
                self.out.append("[%s|%s]" % (text, props))
        else:
            self.run_content(r)

    def run_content(self, r):
        for child in r:
            tag = child.tag
            if tag == W + "fldChar":
                kind = child.get(W + "fldCharType")
                if kind == "begin":
                    self.stack.append([False, True, ""])
                elif kind == "separate" and self.stack and self.stack[-1][1]:
                    top = self.stack[-1]
                    top[1] = False
                    code = top[2].split()
                    top[0] = bool(code) and code[0].upper() == "MERGEFIELD"
                    if top[0]:
                        self.emit("{" + " ".join(code) + "}", outer_only=True)
                elif kind == "end" and self.stack:
                    top = self.stack.pop()
                    if top[1]:  # a field without result
                        code = top[2].split()
                        if code and code[0].upper() == "MERGEFIELD":
                            self.emit("{" + " ".join(code) + "}")
            elif tag == W + "instrText":
                if self.stack and self.stack[-1][1]:
                    self.stack[-1][2] += child.text or ""
            elif tag == W + "t":
                self.emit(child.text or "")
            elif tag in (W + "tab", W + "ptab"):
                self.emit("\t")
            elif tag in (W + "br", W + "cr"):
                self.emit("\\n")
            elif tag == W + "noBreakHyphen":
                self.emit("-")


def text_of(z, show_runs=False):
    root = ET.fromstring(z.read(main_part_name(z)))
    body = root.find(W + "body")
    out = []
    TextReader(show_runs).blocks(body, out)
    return "\n".join(out)


def problems_of(z):
    problems = []
    name = main_part_name(z)
    root = ET.fromstring(z.read(name))
    body = root.find(W + "body")

    types = ET.fromstring(z.read("[Content_Types].xml"))
    for override in types.iter(CT_NS + "Override"):
        if override.get("PartName", "").lstrip("/").lower() == name.lower():
            if override.get("ContentType") in TEMPLATE_TYPES:
                problems.append("main part keeps a template content type")

    for element in root.iter():
        if not isinstance(element.tag, str) or not element.tag.startswith("{"):
            problems.append("element outside any namespace: %s" % element.tag)

    def last_block(parent):
        blocks = [c for c in parent if c.tag in (W + "p", W + "tbl", W + "sdt", W + "customXml")]
        return blocks[-1] if blocks else None

    for tc in root.iter(W + "tc"):
        last = last_block(tc)
        if last is None or last.tag == W + "tbl":
            problems.append("a table cell does not end with a paragraph")
    last = last_block(body)
    if last is not None and last.tag == W + "tbl":
        problems.append("the document ends with a table")

    # Field marks, in document order, outside alternate-content fallbacks.
    depth = []
    fallback = set()
    for fb in root.iter(MC + "Fallback"):
        fallback.update(id(e) for e in fb.iter())
    for element in root.iter():
        if id(element) in fallback:
            continue
        if element.tag == W + "fldChar":
            kind = element.get(W + "fldCharType")
            if kind == "begin":
                depth.append("code")
            elif kind == "separate":
                if not depth or depth[-1] != "code":
                    problems.append("a field separator without its field")
                else:
                    depth[-1] = "result"
            elif kind == "end":
                if not depth:
                    problems.append("a field end without its begin")
                else:
                    depth.pop()
    if depth:
        problems.append("%d field(s) begun and never ended" % len(depth))

    def unique(values, what):
        seen = set()
        for v in values:
            if v in seen:
                problems.append("duplicate %s %s" % (what, v))
            seen.add(v)

    unique([e.get(W14 + "paraId") for e in root.iter() if e.get(W14 + "paraId")], "w14:paraId")
    unique([e.get(W14 + "textId") for e in root.iter()
            if e.get(W14 + "textId") and e.get(W14 + "textId") != "77777777"], "w14:textId")
    unique([e.get("id") for e in root.iter(WP + "docPr")], "drawing id")
    starts = [e.get(W + "id") for e in root.iter(W + "bookmarkStart")]
    ends = [e.get(W + "id") for e in root.iter(W + "bookmarkEnd")]
    unique(starts, "bookmark id")
    if sorted(starts) != sorted(ends):
        problems.append("bookmark starts and ends do not pair up")

    # Revisions (tracked insertions, deletions and moves) each have an id of their own.
    unique([e.get(W + "id") for tag in ("ins", "del", "moveFrom", "moveTo")
            for e in root.iter(W + tag) if e.get(W + "id") is not None], "revision id")
    # A comment's range markers stand only with its reference.
    references = {e.get(W + "id") for e in root.iter(W + "commentReference")}
    for tag in ("commentRangeStart", "commentRangeEnd"):
        for e in root.iter(W + tag):
            if e.get(W + "id") not in references:
                problems.append("comment range %s without its reference" % e.get(W + "id"))

    settings_name = posixpath.join(posixpath.dirname(name), "settings.xml")
    if settings_name in z.namelist():
        settings = ET.fromstring(z.read(settings_name))
        if settings.find(W + "mailMerge") is not None:
            problems.append("settings keep a mail-merge data source")
        if settings.find(W + "updateFields") is not None:
            problems.append("settings ask to update fields on open")
    return problems


def main(argv):
    mode = argv[1] if len(argv) > 2 else ""
    path = argv[-1]
    sys.stdout.reconfigure(encoding="utf-8")
    try:
        with zipfile.ZipFile(path) as z:
            if mode == "--check":
                for problem in problems_of(z):
                    print(problem)
            else:
                print(text_of(z, show_runs=mode == "--runs"))
    except (OSError, KeyError, ValueError, zipfile.BadZipFile, ET.ParseError) as e:
        print("cannot read %s: %s" % (path, e), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
