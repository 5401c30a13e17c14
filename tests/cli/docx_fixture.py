"""Small templates written at test time, and what the tests read back from
documents: paragraph texts, table rows, merge fields left in the document."""

import re
import zipfile
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
_W = "{%s}" % W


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
                % (W, "".join(blocks)))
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


def _main_part(path):
    with zipfile.ZipFile(path) as z:
        rels = ET.fromstring(z.read("_rels/.rels"))
        target = "word/document.xml"
        for rel in rels:
            if rel.get("Type", "").endswith("/officeDocument"):
                target = rel.get("Target").lstrip("/")
        return ET.fromstring(z.read(target))


class Saved:
    """What a saved document holds, read with zipfile and ElementTree."""

    def __init__(self, path):
        root = _main_part(path)
        body = root.find(_W + "body")
        self.tables = [[self._cells(tr) for tr in tbl.findall(_W + "tr")]
                       for tbl in body.findall(_W + "tbl")]
        self.codes = [c.strip() for c in self._field_codes(root)]
        self.text = "\n".join(self._text(p) for p in root.iter(_W + "p"))

    @staticmethod
    def _text(p):
        # Visible text: runs outside field codes.
        out, in_code = [], []
        for el in p.iter():
            if el.tag == _W + "fldChar":
                kind = el.get(_W + "fldCharType")
                if kind == "begin":
                    in_code.append(True)
                elif kind == "separate" and in_code:
                    in_code[-1] = False
                elif kind == "end" and in_code:
                    in_code.pop()
            elif el.tag == _W + "t" and not any(in_code):
                out.append(el.text or "")
            elif el.tag == _W + "tab":
                out.append("\t")
        return "".join(out)

    def _cells(self, tr):
        return ["\n".join(self._text(p) for p in tc.findall(_W + "p"))
                for tc in tr.findall(_W + "tc")]

    @staticmethod
    def _field_codes(root):
        codes, stack = [], []  # stack entries: [code, still reading the code]
        for el in root.iter():
            if el.tag == _W + "fldChar":
                kind = el.get(_W + "fldCharType")
                if kind == "begin":
                    stack.append(["", True])
                elif kind == "separate" and stack:
                    stack[-1][1] = False
                elif kind == "end" and stack:
                    codes.append(stack.pop()[0])
            elif el.tag == _W + "instrText" and stack and stack[-1][1]:
                stack[-1][0] += el.text or ""
            elif el.tag == _W + "fldSimple":
                codes.append(el.get(_W + "instr"))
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
