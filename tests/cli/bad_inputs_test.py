"""Bad inputs through corvane merge, one row each: data and templates that are
damaged, hostile or simply unlucky. Every row gives the exit status and the
standard error lines the run must write, and for every row the run must leave
each input file byte for byte as it was and write nothing but the documents it
names on standard output, each complete: a zip that reads back, every XML part
in it well-formed. No stray file may be left in the folder.

Run by ctest with CORVANE (the command) set.
"""

import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import docx_files as fx  # noqa: E402

CORVANE = os.environ.get("CORVANE", "corvane")

BODY = fx.para(fx.text("Dear "), fx.mf("Name", "r/a"))
DATA = "<r><a><Name>Ann</Name></a><a><Name>Bob</Name></a></r>"


# Templates, as bytes.

def template(body=BODY):
    with tempfile.TemporaryDirectory() as d:
        fx.write_template(os.path.join(d, "t.dotx"), body)
        with open(os.path.join(d, "t.dotx"), "rb") as f:
            return f.read()


def main_xml(body):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="%s">'
            '<w:body>%s<w:p/></w:body></w:document>' % (fx.W_NS, body))


def utf16_main(body):
    """The main part in UTF-16 (little endian, with its byte-order mark), as
    Word may save it; lone surrogates kept as they are."""
    return b"\xff\xfe" + main_xml(body).replace("UTF-8", "UTF-16").encode("utf-16-le",
                                                                           "surrogatepass")


def rezip(source, change=None, method=zipfile.ZIP_DEFLATED):
    """The entries of `source` written again: `change` maps a name to new bytes,
    or to None to leave the entry out; names not in the source are added."""
    change = dict(change or {})
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(source)) as src, zipfile.ZipFile(out, "w", method) as z:
        names = src.namelist() + [n for n in change if n not in src.namelist()]
        for name in names:
            data = change.get(name, src.read(name) if name in src.namelist() else None)
            if data is None:
                continue
            z.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)),
                       data.encode() if isinstance(data, str) else data, method)
    return out.getvalue()


def zip64(source):
    """`source` as a ZIP64 archive throughout: sizes and offsets in the ZIP64 extra
    fields of the local and central headers, and the ZIP64 end records."""
    limit = zipfile.ZIP64_LIMIT
    zipfile.ZIP64_LIMIT = 0  # everything counts as large
    try:
        out = io.BytesIO()
        with zipfile.ZipFile(io.BytesIO(source)) as src, zipfile.ZipFile(out, "w") as z:
            for name in src.namelist():
                with z.open(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), "w",
                            force_zip64=True) as f:
                    f.write(src.read(name))
        return out.getvalue()
    finally:
        zipfile.ZIP64_LIMIT = limit


def patch_entry(source, name, **fields):
    """`source` with header fields of entry `name` overwritten in its local and
    central headers: flags, method, crc, csize, usize (little-endian)."""
    data = bytearray(source)
    encoded = name.encode()
    # (offset in the local header, in the central header, struct format)
    layout = {"flags": (6, 8, "<H"), "method": (8, 10, "<H"), "crc": (14, 16, "<I"),
              "csize": (18, 20, "<I"), "usize": (22, 24, "<I")}
    for signature, which in ((b"PK\x03\x04", 0), (b"PK\x01\x02", 1)):
        start = 0
        while True:
            at = data.find(signature, start)
            if at < 0:
                break
            name_at = at + (30 if which == 0 else 46)
            if bytes(data[name_at:name_at + len(encoded)]) == encoded:
                for field, value in fields.items():
                    offset, fmt = layout[field][which], layout[field][2]
                    struct.pack_into(fmt, data, at + offset, value)
            start = at + 4
    return bytes(data)


def nested(depth, open_tag, close_tag, inner):
    return open_tag * depth + inner + close_tag * depth


# Each entity ten times the one before: &g; would be a billion characters.
LAUGHS = ('<?xml version="1.0"?>\n<!DOCTYPE r [<!ENTITY a "aaaaaaaaaa">'
          + "".join('<!ENTITY %s "%s">' % (n, "&%s;" % p * 10)
                    for p, n in zip("abcdef", "bcdefg"))
          + ']>\n<r><a><Name>&g;</Name></a></r>')


def folder(path):
    os.mkdir(path)
    return lambda: None


def fifo(chunks=None):
    """Makes a FIFO at the path it is given; with `chunks`, a writer thread pours
    chunks() into it until the reader goes away. Gives back the clean-up, which
    also releases a writer still waiting for a reader."""
    def make(path):
        os.mkfifo(path)
        if chunks is None:
            return lambda: None

        def pour():
            try:
                with open(path, "wb") as f:
                    for chunk in chunks():
                        f.write(chunk)
            except OSError:
                pass  # the reader closed its end

        writer = threading.Thread(target=pour, daemon=True)
        writer.start()

        def release():
            if writer.is_alive():
                try:
                    os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
                except OSError:
                    pass
            writer.join(10)
        return release
    return make


def endless_records():
    yield b"<r>"
    while True:
        yield b"<a><Name>x</Name></a>" * 1000


def link_to(name):
    def make(path):
        os.link(os.path.join(os.path.dirname(path), name), path)
        return lambda: None
    return make


def with_properties(source):
    """`source` with extended properties, whose <Template> a new document gets."""
    with zipfile.ZipFile(io.BytesIO(source)) as z:
        rels = z.read("_rels/.rels").decode()
    rels = rels.replace("</Relationships>", '<Relationship Id="rId9" Type="http://schemas.openxm'
                        'lformats.org/officeDocument/2006/relationships/extended-properties" Tar'
                        'get="docProps/app.xml"/></Relationships>')
    return rezip(source, {"_rels/.rels": rels, "docProps/app.xml":
                          '<?xml version="1.0"?><Properties xmlns="http://schemas.openxmlformats.'
                          'org/officeDocument/2006/extended-properties"><Template>old.dotx</Temp'
                          'late></Properties>'})


def records(n):
    return "<r>" + "<a><Name>x</Name></a>" * n + "</r>"


# Outcomes.

def event(procedure, number, description):
    """One standard error line: the event text, `description` a regular expression."""
    return r"Error in %s;%d;%s" % (procedure, number, description)


def not_a_template(number, reason):
    return (r'Error in ExecuteMergeXML;%d;Cannot open "[^"]*/t\.dotx" as a template: ' % number
            + re.escape(reason))


def refused(document, what, name):
    """The save error for a document whose name is one of the merge's inputs."""
    return event("ExecuteMergeXML", 5010, r'Cannot save "[^"]*/%s": it is the merge\'s %s '
                 r'"[^"]*/%s"\.' % (re.escape(document), what, re.escape(name)))


def data_error(reason):
    return (r"Error in ExecuteMergeXML;91;Object variable not set: the data did not load: "
            r"[^ ]*/d\.xml" + re.escape(reason))


def row(name, data, template_bytes, lines, docs=(), args=(), code=1, data_name="d.xml",
        template_name="t.dotx", files=None):
    """One case: the data and the template (text or bytes, None for no file, or a
    function that makes the file at the path it is given) under their names, other
    files, the arguments after the two paths, and what must come out: the exit
    status, the standard error lines (regular expressions matched against whole
    lines, in order) and the documents saved, by name."""
    made = {data_name: data, template_name: template_bytes}
    made.update(files or {})  # made after the inputs, so links can point at them
    return dict(name=name, files=made, data=data_name, template=template_name, args=args,
                code=code, lines=lines, docs=list(docs))


CASES = [
    # Data the loader refuses: the run ends before any document.
    row("data not well-formed", "<r><a>1</b></r>", template(),
        [data_error(":1:8: end tag 'b' does not match the open element")]),
    row("data empty", "", template(), [data_error(": the file is empty")]),
    row("data missing", None, template(), [data_error(": file not found")]),
    row("data nested past the depth limit", nested(300, "<e>", "</e>", ""), template(),
        [data_error(":1:769: elements nested deeper than 256 levels")]),
    row("data of bytes that are not text", b"\x00\xff\xfe<r>\x00</r>", template(),
        [data_error(":1:6: the file ends in the middle of a character (encoding UTF-16BE)")]),
    row("data expanding entities a billion times", LAUGHS, template(),
        [data_error(":3:13: entity 'g' is declared in the DOCTYPE; such entities are not "
                    "expanded")]),
    row("data with a reference to a NUL character", "<r><a><Name>&#0;</Name></a></r>", template(),
        [data_error(":1:13: character reference '&#0;' is not a character allowed in XML")]),
    row("data is a folder", folder, template(), [data_error(": is a folder, not a file")]),
    row("data from a FIFO fed without end", fifo(endless_records), template(),
        [data_error(": the file is a FIFO (named pipe) that gives more than the 256 KiB a data "
                    "file may have")], args=("--max-data-size", "256K")),
    row("data quoting a name of 100,000 characters", "<r/><%s/>" % ("n" * 100000), template(),
        [data_error(":1:5: more than one root element ('%s\u2026')" % ("n" * 200))]),
    row("data with a second root", "<r><a/></r><r/>", template(),
        [data_error(":1:12: more than one root element ('r')")]),

    # Templates the package reader refuses; one that is no file is a usage error.
    row("template is a folder", DATA, folder,
        [r"corvane: the template '[^']*/t\.dotx' is a folder, not a regular file",
         re.escape("Try 'corvane --help' for more information.")], code=2),
    row("template is a FIFO", DATA, fifo(),
        [r"corvane: the template '[^']*/t\.dotx' is a FIFO \(named pipe\), not a regular file",
         re.escape("Try 'corvane --help' for more information.")], code=2),
    # Numbers: 5002 not a package, 5003 no main part,
    # 5004 a part that is not XML, 5005 unsafe, 5007 damaged, 5008 unsupported.
    row("template empty", DATA, b"", [not_a_template(5002, "the file is empty.")]),
    row("template is text", DATA, b"just some words\n",
        [not_a_template(5002, "it is not a zip file, so not an OOXML package.")]),
    row("template is XML", DATA, b"<?xml version='1.0'?><w:document/>",
        [not_a_template(5002, "it is an XML or HTML file, not an OOXML package (a zip file).")]),
    row("template is a binary document", DATA, b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 504,
        [not_a_template(5002, "it is a binary Word document or template (.doc or .dot) or an "
                              "encrypted document, not an OOXML package.")]),
    row("template is RTF", DATA, b"{\\rtf1\\ansi hello}",
        [not_a_template(5002, "it is an RTF document, not an OOXML package.")]),
    row("template cut short", DATA, template()[:400],
        [not_a_template(5002, "it starts like a zip file but its central directory cannot be "
                              "read (damaged or truncated).")]),
    row("template without a main part", DATA,
        rezip(template(), {"_rels/.rels": '<?xml version="1.0"?><Relationships xmlns="http://s'
                           'chemas.openxmlformats.org/package/2006/relationships"/>'}),
        [not_a_template(5003, "its _rels/.rels names no main document part.")]),
    row("content types missing", DATA, rezip(template(), {"[Content_Types].xml": None}),
        [not_a_template(5003, "the zip has no [Content_Types].xml.")]),
    row("content types not well-formed", DATA,
        rezip(template(), {"[Content_Types].xml": "<Types><Default"}),
        [not_a_template(5004, 'the part "[Content_Types].xml" is not well-formed XML (Error '
                              'parsing start element tag at offset 14).')]),
    row("main part not well-formed", DATA,
        rezip(template(), {"word/document.xml": "<w:document><w:body>"}),
        [not_a_template(5004, 'the part "word/document.xml" is not well-formed XML (Start-end '
                              'tags mismatch at offset 19).')]),
    row("zip bomb: an entry declared larger than an entry may be", DATA,
        patch_entry(template(), "word/document.xml", usize=0x7FFFFFFF),
        [not_a_template(5005, 'the zip entry "word/document.xml" declares 2147483647 bytes, '
                              'more than the 1073741824 an entry may hold.')]),
    row("zip bomb: a declared size deflate cannot reach", DATA,
        patch_entry(template(), "word/document.xml", usize=0x20000000),
        [not_a_template(5005, 'the zip entry "word/document.xml" declares a size that deflate '
                              'cannot reach from its ') + r"\d+ compressed bytes\."]),
    row("an entry name that climbs out", DATA, rezip(template(), {"../evil.xml": "<x/>"}),
        [not_a_template(5005, 'the zip entry "../evil.xml" climbs out of the package with '
                              '"..".')]),
    row("an entry whose CRC is wrong", DATA,
        patch_entry(template(), "word/document.xml", crc=0x12345678),
        [not_a_template(5007, 'the part "word/document.xml" fails its CRC check.')]),
    row("an entry compressed with another method", DATA,
        patch_entry(template(), "word/document.xml", method=12),
        [not_a_template(5008, 'the zip entry "word/document.xml" uses compression method 12 '
                              '(only stored and deflated entries are read).')]),
    row("main part nested 100,000 levels deep in content controls", DATA,
        template(nested(100000, "<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>", "<w:p/>")),
        [not_a_template(5005, 'the part "word/document.xml" nests elements deeper than 512 '
                              'levels.')]),
    row("main part nested 100,000 levels deep in tables", DATA,
        template(nested(100000, "<w:tbl><w:tr><w:tc>", "<w:p/></w:tc></w:tr></w:tbl>",
                        "<w:p/>")),
        [not_a_template(5005, 'the part "word/document.xml" nests elements deeper than 512 '
                              'levels.')]),
    row("main part nested 100,000 levels deep in a paragraph", DATA,
        template(fx.para(nested(100000, "<w:hyperlink>", "</w:hyperlink>", fx.text("x")))),
        [not_a_template(5005, 'the part "word/document.xml" nests elements deeper than 512 '
                              'levels.')]),
    row("an encrypted entry", DATA, patch_entry(template(), "word/document.xml", flags=1),
        [not_a_template(5008, 'the zip entry "word/document.xml" is encrypted.')]),
    # Main parts that are not the UTF-8 or UTF-16 they claim, which the parser
    # would copy into documents no reader opens; a part that inflates to far
    # more than its package holds.
    row("main part with a byte that is not UTF-8", DATA,
        rezip(template(), {"word/document.xml": main_xml(fx.para(fx.text("caf\udce9"))).encode(
            "utf-8", "surrogateescape")}),
        [not_a_template(5004, 'the part "word/document.xml" is not well-formed UTF-8: the byte '
                              '0xE9 at offset ') + r"\d+" + re.escape(" starts no character.")]),
    row("main part in UTF-16 with a lone surrogate", DATA,
        rezip(template(), {"word/document.xml": utf16_main(fx.para(fx.text("x\ud800y")))}),
        [not_a_template(5004, 'the part "word/document.xml" is not well-formed UTF-16: a lone '
                              'surrogate at offset ') + r"\d+\."]),
    row("main part in UTF-32", DATA,
        rezip(template(), {"word/document.xml": main_xml(BODY).encode("utf-32-be")}),
        [not_a_template(5004, 'the part "word/document.xml" is UTF-32, where a part is UTF-8 or '
                              'UTF-16.')]),
    row("zip bomb: a main part inflating to 1,000 times its package", DATA,
        rezip(template(), {"word/document.xml": main_xml(BODY + "<!--" + " " * (40 << 20) +
                                                           "-->")}),
        [not_a_template(5005, 'the part "word/document.xml" would inflate to ') +
         r"\d+ bytes, more than 100 times the template's \d+ bytes " +
         re.escape("(and more than 32 MiB): taken for a zip bomb.")]),

    # Templates read though unusual.
    row("a ZIP64 template", DATA, zip64(template()), [], ["Out1.doc", "Out2.doc"], code=0),
    row("a UTF-16 main part", DATA,
        rezip(template(), {"word/document.xml": utf16_main(BODY)}), [], ["Out1.doc", "Out2.doc"],
        code=0),

    # Inputs where documents go are never written: the save is refused and the run
    # ends there, as at any failed save.
    row("data named as the first document", DATA, template(),
        [refused("Out1.doc", "data file", "Out1.doc")], data_name="Out1.doc"),
    row("template named as the second document", DATA, template(),
        [refused("Out2.doc", "template", "Out2.doc")], ["Out1.doc"], template_name="Out2.doc"),
    row("a hard link to the data where the second document goes", DATA, template(),
        [refused("Out2.doc", "data file", "d.xml")], ["Out1.doc"],
        files={"Out2.doc": link_to("d.xml")}),

    # A template name that XML cannot hold as it is (a control character, bytes that
    # are not UTF-8, markup) still gives documents whose every part is well-formed.
    row("template named with a control character and bytes that are not UTF-8", DATA,
        with_properties(template()), [], ["Out1.doc", "Out2.doc"], code=0,
        template_name=os.fsdecode(b"t\x01\xff<&.dotx")),

    # Runs that go wrong part of the way: what was saved before stays complete.
    row("more than 32,767 records", records(32768), template(),
        [event("ExecuteMergeXML", 6, "Overflow: a run merges at most 32,767 records")],
        ["Out32766.doc", "Out32767.doc"],
        args=("--records", "32766-")),
    row("a field code without its leading blank", DATA,
        template(fx.para(fx.field("MERGEFIELD Name"))),
        [event(p, 9, "Subscript out of range")
          for p in ("GetAllMergeFields", "CleanDoc", "ExecuteMergeXML")]),
    row("a folder where the first document goes", DATA, template(),
        [event("ExecuteMergeXML", 5010,
               r'Cannot save "[^"]*/Out1\.doc": a folder of that name is in the way\.')],
        files={"Out1.doc": folder}),
]


def run(args, cwd):
    p = subprocess.run([CORVANE, *args], capture_output=True, cwd=cwd, timeout=300,
                       env={k: v for k, v in os.environ.items()
                            if k not in ("LC_ALL", "LC_MESSAGES", "LANG")})
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def snapshot(folder):
    """Every regular file under `folder` with its bytes; other entries by kind."""
    out = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                out[name] = f.read()
        else:
            out[name] = os.lstat(path).st_mode
    return out


class BadInputs(unittest.TestCase):
    def check_complete(self, path):
        with zipfile.ZipFile(path) as z:
            self.assertIsNone(z.testzip(), path)
            for name in z.namelist():
                if name.endswith((".xml", ".rels")):
                    try:
                        ET.fromstring(z.read(name))
                    except ET.ParseError as e:
                        self.fail("%s: %s is not well-formed: %s" % (path, name, e))

    def test_cases(self):
        for case in CASES:
            with self.subTest(case["name"]):
                folder = tempfile.mkdtemp(prefix="corvane-bad-")
                self.addCleanup(shutil.rmtree, folder, True)
                for name, content in case["files"].items():
                    path = os.path.join(folder, name)
                    if callable(content):
                        self.addCleanup(content(path))
                    elif content is not None:
                        with open(path, "wb") as f:
                            f.write(content.encode() if isinstance(content, str) else content)
                self.merge(folder, case)

    def merge(self, folder, case):
        before = snapshot(folder)
        status, out, err = run(["merge", os.path.join(folder, case["data"]),
                                os.path.join(folder, case["template"]), "--output-name", "Out",
                                *case["args"]], folder)
        self.assertEqual(status, case["code"], err[:2000])
        got = err.splitlines()
        self.assertEqual(len(got), len(case["lines"]), err[:2000])
        for line, pattern in zip(got, case["lines"]):
            self.assertRegex(line, "^(?:%s)$" % pattern)
        after = snapshot(folder)
        for name, content in before.items():
            self.assertIn(name, after, "input %s is gone" % name)
            self.assertTrue(after[name] == content, "input %s changed" % name)
        written = sorted(set(after) - set(before))
        self.assertEqual(written, sorted(case["docs"]))
        self.assertEqual(out.splitlines(), [os.path.join(folder, d) for d in case["docs"]])
        for name in written:
            self.check_complete(os.path.join(folder, name))

    def test_check_reads_the_main_part_as_merge_reads_it(self):
        # A UTF-16 main part that merge reads passes check (and merge --strict);
        # one that is not well-formed is refused by both, with the same reason.
        with tempfile.TemporaryDirectory() as folder:
            data = os.path.join(folder, "d.xml")
            with open(data, "w") as f:
                f.write(DATA)
            cases = [
                ("u16.dotx", rezip(template(), {"word/document.xml": utf16_main(BODY)}), None),
                ("bad.dotx", rezip(template(), {"word/document.xml": utf16_main(
                    fx.para(fx.text("\udc00")))}), "is not well-formed UTF-16: a lone surrogate"),
            ]
            for name, content, refusal in cases:
                with self.subTest(name=name):
                    path = os.path.join(folder, name)
                    with open(path, "wb") as f:
                        f.write(content)
                    status, out, err = run(["check", data, path], folder)
                    merged = run(["merge", "--strict", data, path, "--output-name", name], folder)
                    if refusal is None:
                        self.assertEqual((status, err), (0, ""))
                        self.assertIn("No problem found.", out)
                        self.assertEqual(merged[0], 0, merged[2])
                    else:
                        self.assertEqual(status, 1, err)
                        self.assertIn(refusal, err)
                        self.assertEqual(merged[0], 1, merged[2])
                        self.assertIn(refusal, merged[2])


if __name__ == "__main__":
    unittest.main()
