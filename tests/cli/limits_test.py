"""The corvane command on inputs that test its limits: templates nested far too
deep, data that never ends, a size limit on the data, templates and data that are
not regular files, ZIP64 templates, and error lines that quote long input.

Run by ctest with CORVANE (the command) set.
"""

import os
import struct
import subprocess
import sys
import threading
import unittest
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import docx_files as fx  # noqa: E402
from cli_test import TempDir, run  # noqa: E402

DATA = "<Orders><Order><Name>Ann</Name></Order></Orders>"
DEPTH = 100000


def nested(open_tags, close_tags, inner):
    return open_tags * DEPTH + inner + close_tags * DEPTH


# Each family of story element that the walks descend into, nested DEPTH times.
DEEP_BODIES = {
    "inline": fx.para(nested("<w:hyperlink>", "</w:hyperlink>", fx.mf("Name", "Orders/Order"))),
    "block": nested("<w:customXml>", "</w:customXml>", fx.para(fx.mf("Name", "Orders/Order"))),
    "table": nested("<w:tbl><w:tr><w:tc>", "<w:p/></w:tc></w:tr></w:tbl>",
                    fx.para(fx.mf("Name", "Orders/Order"))),
    "content control": fx.para(nested("<w:sdt><w:sdtContent>", "</w:sdtContent></w:sdt>",
                                      fx.mf("Name", "Orders/Order"))),
}


def feed_forever(path, stop):
    """Writes to the FIFO at `path` until its reader goes away or `stop` is set."""
    chunk = b"<a>" + b"x" * 65536
    try:
        with open(path, "wb", buffering=0) as fifo:
            while not stop.is_set():
                fifo.write(chunk)
    except (BrokenPipeError, OSError):
        pass


def write_zip64(path, parts):
    """A package whose every size and offset is in ZIP64 records: 0xFFFFFFFF in
    the classic fields, the values in ZIP64 extra fields, and a ZIP64 end of
    central directory, as streaming writers of large archives lay it out."""
    out = bytearray()
    central = bytearray()
    for name, data in parts.items():
        raw = data.encode("utf-8")
        packed = zlib.compressobj(6, zlib.DEFLATED, -15)
        body = packed.compress(raw) + packed.flush()
        crc = zlib.crc32(raw)
        name_bytes = name.encode("utf-8")
        offset = len(out)
        extra = struct.pack("<HHQQ", 1, 16, len(raw), len(body))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 8, 0, 0, crc, 0xFFFFFFFF,
                           0xFFFFFFFF, len(name_bytes), len(extra)) + name_bytes + extra + body
        cextra = struct.pack("<HHQQQ", 1, 24, len(raw), len(body), offset)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 8, 0, 0, crc,
                               0xFFFFFFFF, 0xFFFFFFFF, len(name_bytes), len(cextra), 0, 0, 0, 0,
                               0xFFFFFFFF) + name_bytes + cextra
    directory_offset = len(out)
    out += central
    end64 = len(out)
    count = len(parts)
    out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(central),
                       directory_offset)
    out += struct.pack("<IIQI", 0x07064B50, 0, end64, 1)
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                       0xFFFFFFFF, 0)
    with open(path, "wb") as f:
        f.write(out)


class Limits(TempDir):
    def template(self, *blocks):
        path = self.path("t.dotx")
        fx.write_template(path, *blocks)
        return path

    def test_templates_nested_far_too_deep_give_one_clear_error_everywhere(self):
        data = self.write("data.xml", DATA)
        for family, body in DEEP_BODIES.items():
            template = self.template(body)
            for command in (("fields", template), ("check", data, template),
                            ("merge", data, template, "--output-name", "Out")):
                with self.subTest(family=family, command=command[0]):
                    code, out, err = run(*command)
                    self.assertEqual(code, 1, err)  # not a signal
                    self.assertIn('the part "word/document.xml" nests elements deeper than 512 '
                                  "levels", err)
                    self.assertLess(max(len(line) for line in (err + out).splitlines()), 400)
            self.assertEqual(self.docs(), [])

    def test_fields_nested_in_fields_far_too_deep_are_walked_without_recursion(self):
        data = self.write("data.xml", DATA)
        begin = '<w:r><w:fldChar w:fldCharType="begin"/></w:r>'
        code = ('<w:r><w:instrText xml:space="preserve"> MERGEFIELD Name &lt;Orders/Order&gt; '
                '</w:instrText></w:r>')
        end = '<w:r><w:fldChar w:fldCharType="end"/></w:r>'
        template = self.template(fx.para((begin + code) * DEPTH + end * DEPTH))
        status, out, err = run("fields", template)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.count("Name <Orders/Order>"), DEPTH)
        # The field table of a merge holds 32,767 fields; the run says so and goes on.
        status, out, err = run("merge", data, template, "--output-name", "Out")
        self.assertEqual(status, 1, err)
        self.assertEqual(err.splitlines()[0], "Error in GetAllMergeFields;6;Overflow: a merge "
                                              "reads at most 32,767 merge fields in a document")
        self.assertEqual(self.docs(), ["Out1.doc"])
        status, out, err = run("check", data, template)
        self.assertEqual(status, 1, err)
        self.assertIn("%d merge fields, 1 record" % DEPTH, out)

    def test_data_size_limit(self):
        template = self.template(fx.para(fx.mf("Name", "Orders/Order")))
        data = self.write("data.xml", DATA)
        size = os.path.getsize(data)
        cases = [
            # (--max-data-size, exit status, what standard error holds)
            (str(size), 0, ""),
            (str(size - 1), 1, "the file holds %d bytes, more than the %d bytes a data file may "
                               "have" % (size, size - 1)),
            ("1k", 0, ""),
            ("1K", 0, ""),
            ("2M", 0, ""),
            ("1G", 0, ""),
            ("0", 2, "--max-data-size takes a size in bytes"),
            ("-1", 2, "--max-data-size takes a size in bytes"),
            ("1T", 2, "--max-data-size takes a size in bytes"),
            ("K", 2, "--max-data-size takes a size in bytes"),
            ("99999999999999999999", 2, "--max-data-size takes a size in bytes"),
        ]
        for value, status, message in cases:
            for command in ("merge", "check", "paths"):
                with self.subTest(value=value, command=command):
                    args = [command, data] + ([template] if command != "paths" else [])
                    code, out, err = run(*args, "--max-data-size", value)
                    self.assertEqual(code, status, err)
                    self.assertIn(message, err)
        code, out, err = run("--help")
        self.assertIn("--max-data-size SIZE", out)

    def test_data_that_is_no_regular_file_is_read_within_the_limit(self):
        template = self.template(fx.para(fx.mf("Name", "Orders/Order")))
        fifo = self.path("endless.xml")
        os.mkfifo(fifo)
        stop = threading.Event()
        writer = threading.Thread(target=feed_forever, args=(fifo, stop))
        writer.start()
        try:
            code, out, err = run("merge", fifo, template, "--max-data-size", "256K")
        finally:
            stop.set()
            writer.join(10)
        self.assertEqual(code, 1, err)
        self.assertIn("the file is a FIFO (named pipe) that gives more than the 256 KiB a data "
                      "file may have", err)
        self.assertFalse(writer.is_alive())

        code, out, err = run("merge", "/dev/urandom", template, "--max-data-size", "64K")
        self.assertEqual(code, 1, err)
        self.assertIn("the file is a character device that gives more than the 64 KiB", err)
        # NUL bytes start no XML: refused at once, whatever the limit.
        code, out, err = run("merge", "/dev/zero", template)
        self.assertEqual(code, 1, err)
        self.assertIn("the file starts with NUL bytes, as no XML file does", err)

        # A pipe that ends is read like the file it stands for.
        small = self.path("small.xml")
        os.mkfifo(small)

        def write_once():
            with open(small, "w") as f:
                f.write(DATA)
        once = threading.Thread(target=write_once)
        once.start()
        code, out, err = run("merge", small, template, "--output-name", "Out")
        once.join(10)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(fx.Saved(self.path("Out1.doc")).text.split("\n")[0], "Ann")

    def test_a_template_that_is_no_regular_file_is_named_for_what_it_is(self):
        data = self.write("data.xml", DATA)
        fifo = self.path("t.dotx")
        os.mkfifo(fifo)
        for command in (("merge", data, fifo), ("check", data, fifo), ("fields", fifo)):
            with self.subTest(command=command[0]):
                code, out, err = run(*command)
                self.assertEqual(code, 2, err)
                self.assertIn("the template '%s' is a FIFO (named pipe), not a regular file" % fifo,
                              err)
        code, out, err = run("fields", "/dev/null")
        self.assertIn("is a character device, not a regular file", err)

    def test_zip64_templates_are_read(self):
        data = self.write("data.xml", DATA)
        plain = self.template(fx.para(fx.text("Dear "), fx.mf("Name", "Orders/Order")))
        with zipfile.ZipFile(plain) as z:
            parts = {name: z.read(name).decode("utf-8") for name in z.namelist()}
        zip64 = self.path("z64.dotx")
        write_zip64(zip64, parts)
        with zipfile.ZipFile(zip64) as z:  # a reader we did not write takes it
            self.assertEqual(z.testzip(), None)
        code, out, err = run("merge", data, zip64, "--output-name", "Out")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(fx.Saved(self.path("Out1.doc")).text.split("\n")[0], "Dear Ann")

    def test_error_lines_quote_long_input_cut_short(self):
        template = self.template(fx.para(fx.mf("Name", "Orders/Order")))
        long_name = "n" * 100000
        cases = {
            "end tag": "<Orders><%s>x</%sx></Orders>" % (long_name, long_name),
            "second root": "<Orders/><%s/>" % long_name,
            "entity": "<Orders>&%s;</Orders>" % long_name,
        }
        for what, xml in cases.items():
            with self.subTest(what=what):
                data = self.write("data.xml", xml)
                code, out, err = run("merge", data, template)
                self.assertEqual(code, 1, err)
                self.assertLess(len(err), 600, err[:600])
                self.assertIn("n" * 200 + "\u2026", err)


if __name__ == "__main__":
    unittest.main()
