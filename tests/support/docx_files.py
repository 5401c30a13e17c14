#!/usr/bin/env python3
"""Documents for the tests, read and written with the standard library alone:
small templates written at test time, and what a saved document holds.

As a module (the Python tests): text(), field(), mf(), para(), table() and
write_template() write a template; Saved(path) reads a saved document's
paragraph texts, table rows and the merge fields left in it.

As a command (the C++ tests, through tests/support/docx_reader.h):

    docx_files.py FILE          the main story's text: one paragraph a line; a table
                                row as its cells joined by " | " (paragraphs of a
                                cell joined by " / "); a merge field as
                                {MERGEFIELD ...} with its code trimmed; other fields
                                as their result; a tab as a tab, a line break as \\n
    docx_files.py --runs FILE   the same, each formatted run's text shown as
                                [text|b,sz=28] with its run properties (w:val
                                after "=") in document order
    docx_files.py --check FILE  problems that would make Word repair the document,
                                one a line; nothing when there are none
    docx_files.py --outline FILE
                                the main story's markup: a line for each block
                                (paragraph, table, row, cell), indented by its
                                depth; a paragraph's content in one line, each
                                element as name(attributes)"text"{children}, local
                                names, without rsid and xml:space attributes
    docx_files.py --stories FILE
                                every story, as the plain mode shows the main
                                one: a "== KIND PART" line before each part (the
                                main part, then the headers, footers, footnotes
                                and endnotes its relationships name, in their
                                order); each footnote or endnote after a
                                "-- note ID" line; each text box's content after
                                a "-- text box" or "-- text box (fallback)" line
                                at the end of its part
    docx_files.py --package DOCUMENT [TEMPLATE]
                                what the package tests check, one "key=value" line
                                each (lists and texts as JSON); with TEMPLATE also
                                the entries both hold with the same bytes

Exit status 2 when FILE is not a readable package.

    docx_files.py --serve       answers requests on standard input until it ends,
                                so that a test executable starts one interpreter
                                however many documents it reads. A request is the
                                argument count on a line, then each argument as
                                its length in bytes on a line and its bytes; the
                                reply is "STATUS LENGTH" on a line and LENGTH bytes:
                                the exit status and what the command above prints
                                with the same arguments, its output and errors
                                together, in UTF-8.
"""

import io
import json
import os
import posixpath
import re
import struct
import sys
import traceback
import xml.etree.ElementTree as ET
import zipfile
from xml.sax.saxutils import escape

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
XML_SPACE = "{http://www.w3.org/XML/1998/namespace}space"
W = "{%s}" % W_NS
W14 = "{http://schemas.microsoft.com/office/word/2010/wordml}"
MC = "{http://schemas.openxmlformats.org/markup-compatibility/2006}"
WP = "{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}"
REL_NS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
CT_NS = "{http://schemas.openxmlformats.org/package/2006/content-types}"
R_NAMESPACES = ("{http://schemas.openxmlformats.org/officeDocument/2006/relationships}",
                "{http://purl.oclc.org/ooxml/officeDocument/relationships}")
OFFICE_DOCUMENT = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"

TEMPLATE_TYPES = (
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
    "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
)


# Templates written at test time.

def text(t):
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % escape(t)


def field(code):
    """A complex field with the code exactly as given (blanks included)."""
    name = code.split(" ")[2] if len(code.split(" ")) > 2 else code
    return ('<w:r><w:fldChar w:fldCharType="begin"/></w:r>'
            '<w:r><w:instrText xml:space="preserve">%s</w:instrText></w:r>'
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r>'
            '<w:r><w:t>\u00ab%s\u00bb</w:t></w:r>'
            '<w:r><w:fldChar w:fldCharType="end"/></w:r>') % (escape(code), escape(name))


def mf(name, path=None):
    return field(" MERGEFIELD %s <%s> " % (name, path) if path else " MERGEFIELD %s " % name)


def para(*runs):
    return "<w:p>%s</w:p>" % "".join(runs)


def table(*rows):
    """rows: lists of cell contents (runs); each cell holds one paragraph."""
    width = max(len(r) for r in rows)
    grid = '<w:gridCol w:w="1500"/>' * width
    body = "".join("<w:tr>%s</w:tr>" % "".join(
        "<w:tc><w:tcPr><w:tcW w:w=\"1500\" w:type=\"dxa\"/></w:tcPr><w:p>%s</w:p></w:tc>" % c
        for c in row) for row in rows)
    return "<w:tbl><w:tblPr/><w:tblGrid>%s</w:tblGrid>%s</w:tbl>" % (grid, body)


def write_template(path, *blocks):
    document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                '<w:document xmlns:w="%s"><w:body>%s<w:p/></w:body></w:document>'
                % (W_NS, "".join(blocks)))
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats'
            '.org/package/2006/content-types"><Default Extension="rels" ContentType="applicat'
            'ion/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" Conten'
            'tType="application/xml"/><Override PartName="/word/document.xml" ContentType="appl'
            'ication/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxml'
            'formats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://sche'
            'mas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="w'
            'ord/document.xml"/></Relationships>',
        "word/document.xml": document,
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data.encode("utf-8"))


# What a saved document holds, for the Python tests.

class Saved:
    """What a saved document holds, read with zipfile and ElementTree."""

    def __init__(self, path):
        with zipfile.ZipFile(path) as z:
            root = ET.fromstring(z.read(main_part_name(z, default="word/document.xml")))
        body = root.find(W + "body")
        self.tables = [[self._cells(tr) for tr in tbl.findall(W + "tr")]
                       for tbl in body.findall(W + "tbl")]
        self.codes = [c.strip() for c in self._field_codes(root)]
        self.text = "\n".join(self._text(p) for p in root.iter(W + "p"))

    @staticmethod
    def _text(p):
        # Visible text: runs outside field codes.
        out, in_code = [], []
        for el in p.iter():
            if el.tag == W + "fldChar":
                kind = el.get(W + "fldCharType")
                if kind == "begin":
                    in_code.append(True)
                elif kind == "separate" and in_code:
                    in_code[-1] = False
                elif kind == "end" and in_code:
                    in_code.pop()
            elif el.tag == W + "t" and not any(in_code):
                out.append(el.text or "")
            elif el.tag == W + "tab":
                out.append("\t")
        return "".join(out)

    def _cells(self, tr):
        return ["\n".join(self._text(p) for p in tc.findall(W + "p"))
                for tc in tr.findall(W + "tc")]

    @staticmethod
    def _field_codes(root):
        codes, stack = [], []  # stack entries: [code, still reading the code]
        for el in root.iter():
            if el.tag == W + "fldChar":
                kind = el.get(W + "fldCharType")
                if kind == "begin":
                    stack.append(["", True])
                elif kind == "separate" and stack:
                    stack[-1][1] = False
                elif kind == "end" and stack:
                    codes.append(stack.pop()[0])
            elif el.tag == W + "instrText" and stack and stack[-1][1]:
                stack[-1][0] += el.text or ""
            elif el.tag == W + "fldSimple":
                codes.append(el.get(W + "instr"))
        return [c for c in codes if re.match(r"\s*MERGEFIELD\b", c, re.I)]

    def merge_fields(self):
        """Merge fields left in the document, as "name <path>" or "name"."""
        out = []
        for code in self.codes:
            parts = (" " + code + " ").split(" ")
            name = parts[2] if len(parts) > 2 else ""
            m = re.search(r"<([^>]*)>", code)
            out.append("%s <%s>" % (name, m.group(1)) if m else name)
        return out


# What a saved document holds, for the C++ tests: its text, its problems.

def main_part_name(z, default=None):
    """The main part's name, from the package relationships; `default` when there
    is none (ValueError when no default is given)."""
    rels = ET.fromstring(z.read("_rels/.rels"))
    for rel in rels.iter(REL_NS + "Relationship"):
        if rel.get("Type") == OFFICE_DOCUMENT:
            return rel.get("Target").lstrip("/")
    if default is not None:
        return default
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


STORY_KINDS = ("header", "footer", "footnotes", "endnotes")


def stories_of(z):
    main = main_part_name(z)
    parts = [("main", main)]
    for rel in rels_of(z, main)[1]:
        kind = rel.get("Type", "").rsplit("/", 1)[-1]
        if kind in STORY_KINDS and rel.get("TargetMode") != "External":
            name = posixpath.normpath(posixpath.join(posixpath.dirname(main), rel["Target"]))
            if name not in [p[1] for p in parts]:
                parts.append((kind, name))
    out = []
    for kind, name in parts:
        root = ET.fromstring(z.read(name))
        out.append("== %s %s" % (kind, name))
        if kind == "main":
            TextReader().blocks(root.find(W + "body"), out)
        elif kind in ("footnotes", "endnotes"):
            for note in root:
                if note.get(W + "type") in (None, "normal"):
                    out.append("-- note %s" % note.get(W + "id"))
                    TextReader().blocks(note, out)
        else:
            TextReader().blocks(root, out)
        fallback = set()
        for fb in root.iter(MC + "Fallback"):
            fallback.update(id(e) for e in fb.iter())
        for box in root.iter(W + "txbxContent"):
            out.append("-- text box (fallback)" if id(box) in fallback else "-- text box")
            TextReader().blocks(box, out)
    return "\n".join(out)


# Elements outside paragraphs whose children are each shown on a line of their own.
BLOCK_CONTAINERS = {"body", "tbl", "tr", "tc", "sdtContent", "customXml", "sdt"}


def compact(element):
    """An element and everything inside it, on one line."""
    name = local(element.tag)
    attrs = ["%s=%s" % (local(k), v) for k, v in element.attrib.items()
             if not local(k).startswith("rsid") and k != XML_SPACE]
    out = name
    if attrs:
        out += "(%s)" % ",".join(attrs)
    if element.text:
        out += json.dumps(element.text, ensure_ascii=False)
    if len(element):
        out += "{%s}" % " ".join(compact(child) for child in element)
    return out


def outline_of(z):
    root = ET.fromstring(z.read(main_part_name(z)))
    lines = []

    def block(element, depth):
        if local(element.tag) in BLOCK_CONTAINERS:
            lines.append("  " * depth + local(element.tag))
            for child in element:
                block(child, depth + 1)
        else:
            lines.append("  " * depth + compact(element))

    for child in root.find(W + "body"):
        block(child, 0)
    return "\n".join(lines)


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


# The package around the main part.

def out(key, value):
    print("%s=%s" % (key, value if isinstance(value, str) else json.dumps(value)))


def local(tag):
    return tag.rsplit("}", 1)[-1]


def raw_bytes(path, info):
    with open(path, "rb") as f:
        f.seek(info.header_offset)
        header = f.read(30)
        name_len, extra_len = struct.unpack("<HH", header[26:30])
        f.seek(info.header_offset + 30 + name_len + extra_len)
        return f.read(info.compress_size)


def rels_of(zf, part):
    folder, name = posixpath.split(part)
    rels_name = posixpath.join(folder, "_rels", name + ".rels")
    if rels_name not in zf.namelist():
        return rels_name, []
    root = ET.fromstring(zf.read(rels_name))
    return rels_name, [r.attrib for r in root if r.tag == REL_NS + "Relationship"]


def print_package(doc, template=None):
    """The facts the package tests check, one "key=value" line each (lists and
    texts as JSON). With `template`, also the entries the two share: "same_raw"
    lists those whose stored (compressed) bytes are identical, "same_content"
    those whose inflated content is."""
    zf = zipfile.ZipFile(doc)
    out("crc_ok", 1 if zf.testzip() is None else 0)
    names = zf.namelist()
    out("entries", names)
    out("dates", sorted({i.date_time for i in zf.infolist()}))

    _, package_rels = rels_of(zf, "")
    main_part = ""
    for r in package_rels:
        if r["Type"].endswith("/officeDocument"):
            main_part = posixpath.normpath(r["Target"].lstrip("/"))
    out("main_part", main_part)
    types = ET.fromstring(zf.read("[Content_Types].xml"))
    main_type = ""
    for t in types:
        if t.tag == CT_NS + "Override" and t.attrib["PartName"].lstrip("/") == main_part:
            main_type = t.attrib["ContentType"]
    out("main_content_type", main_type)
    main_root = ET.fromstring(zf.read(main_part))
    out("main_texts", [t.text or "" for t in main_root.iter() if local(t.tag) == "t"])

    _, main_rels = rels_of(zf, main_part)
    settings = ""
    for r in main_rels:
        if r["Type"].endswith("/settings"):
            settings = posixpath.normpath(posixpath.join(posixpath.dirname(main_part), r["Target"]))
    out("settings_part", settings)
    root = ET.fromstring(zf.read(settings))
    children = [local(c.tag) for c in root]
    out("settings_children", children)
    out("mail_merge", children.count("mailMerge"))
    out("update_fields", children.count("updateFields"))
    rids = []
    for c in root:
        if local(c.tag) == "attachedTemplate":
            rids += [v for k, v in c.attrib.items() if k in (ns + "id" for ns in R_NAMESPACES)]
    out("attached_ids", rids)
    rels_name, settings_rels = rels_of(zf, settings)
    out("settings_rels", [[r.get("Id"), r.get("Type").rsplit("/", 1)[-1], r.get("Target"),
                           r.get("TargetMode", "")] for r in settings_rels])
    for r in package_rels:
        if r["Type"].endswith("/extended-properties") or r["Type"].endswith("/extendedProperties"):
            app = ET.fromstring(zf.read(r["Target"].lstrip("/")))
            out("app_template", [c.text for c in app if local(c.tag) == "Template"])

    if template is not None:
        tz = zipfile.ZipFile(template)
        tinfo = {i.filename: i for i in tz.infolist()}
        same_raw, same_content = [], []
        for info in zf.infolist():
            t = tinfo.get(info.filename)
            if t is None:
                continue
            if raw_bytes(doc, info) == raw_bytes(template, t) and info.compress_type == t.compress_type:
                same_raw.append(info.filename)
            if zf.read(info) == tz.read(t):
                same_content.append(info.filename)
        out("same_raw", same_raw)
        out("same_content", same_content)


def main(argv):
    args = argv[1:]
    mode = args.pop(0) if args and args[0].startswith("--") else ""
    if not args or len(args) > (2 if mode == "--package" else 1):
        print(__doc__, file=sys.stderr)
        return 2
    path = args[0]
    if hasattr(sys.stdout, "reconfigure"):
        sys.stdout.reconfigure(encoding="utf-8")
    try:
        if mode == "--package":
            print_package(path, args[1] if len(args) > 1 else None)
            return 0
        with zipfile.ZipFile(path) as z:
            if mode == "--check":
                for problem in problems_of(z):
                    print(problem)
            elif mode == "--outline":
                print(outline_of(z))
            elif mode == "--stories":
                print(stories_of(z))
            else:
                print(text_of(z, show_runs=mode == "--runs"))
    except (OSError, KeyError, ValueError, zipfile.BadZipFile, ET.ParseError) as e:
        print("cannot read %s: %s" % (path, e), file=sys.stderr)
        return 2
    return 0


def read_line(stream):
    line = stream.readline()
    if not line.endswith(b"\n"):
        return None
    return int(line)


def serve():
    """The request loop of --serve (see the top of this file)."""
    requests, replies = sys.stdin.buffer, sys.stdout.buffer
    real_stdout, real_stderr = sys.stdout, sys.stderr
    while True:
        count = read_line(requests)
        if count is None:
            return 0
        argv = [sys.argv[0]]
        for _ in range(count):
            size = read_line(requests)
            data = requests.read(size) if size is not None else b""
            if size is None or len(data) != size:
                print("docx_files.py --serve: request cut short", file=real_stderr)
                return 2
            argv.append(os.fsdecode(data))
        captured = io.StringIO()
        sys.stdout = sys.stderr = captured
        try:
            status = main(argv)
        except Exception:  # a fault of this reader: shown as its own command would
            traceback.print_exc()
            status = 1
        finally:
            sys.stdout, sys.stderr = real_stdout, real_stderr
        reply = captured.getvalue().encode("utf-8", "surrogateescape")
        replies.write(b"%d %d\n" % (status, len(reply)))
        replies.write(reply)
        replies.flush()


if __name__ == "__main__":
    if sys.argv[1:] == ["--serve"]:
        sys.exit(serve())
    sys.exit(main(sys.argv))
