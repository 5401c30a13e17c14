"""End-to-end tests of the corvane command under hostile conditions: a merge is
never saved over its own data file or template, a merge killed at any moment
leaves every document either as it was or complete and nothing else behind, and
template names that are not plain text still give well-formed parts.

Run by ctest with CORVANE (the command) set.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import xml.dom.minidom
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import docx_files as fx  # noqa: E402

CORVANE = os.environ.get("CORVANE", "corvane")
O = "Orders/Order"
L = "Orders/Order/Line"

BLOCKS = [
    fx.para(fx.text("Dear "), fx.mf("Name", O), fx.text(",")),
    fx.table([fx.mf("Line", O), fx.text("x ") + fx.mf("Qty", L)]),
    fx.para(fx.mf("Note", O)),
]

# A temporary file of a save: hidden, the target's name, host, process id, a
# unique part and the suffix.
TEMPORARY = re.compile(r"^\.(.+)\.([A-Za-z0-9-]{1,32})\.([1-9][0-9]{0,9})\.[a-z0-9]{6}"
                       r"\.corvane-tmp$")


def orders(records, tag):
    out = ["<Orders>"]
    for i in range(1, records + 1):
        lines = "".join("<Line>%s item %d<Qty>%d</Qty></Line>" % (tag, n, n * i)
                        for n in range(i % 6))
        out.append("<Order><Name>%s customer %d</Name>%s<Note>%s</Note></Order>"
                   % (tag, i, lines, tag * (i % 7)))
    out.append("</Orders>")
    return "".join(out)


def environment():
    return {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_MESSAGES", "LANG")}


def events_only(err):
    """Standard error without the warnings a merge adds after its run."""
    return "".join(line for line in err.splitlines(True)
                   if not line.startswith("corvane: warning: "))


def run(*args, cwd=None):
    p = subprocess.run([CORVANE, *args], capture_output=True, env=environment(), cwd=cwd,
                       timeout=300)
    return (p.returncode, p.stdout.decode("utf-8", "replace"),
            events_only(p.stderr.decode("utf-8", "replace")))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)


def reads_back(data):
    """True when `data` is a complete package: every entry's CRC checks and the
    XML parts parse."""
    import io
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            if z.testzip() is not None:
                return False
            for name in z.namelist():
                if name.endswith(".xml") or name.endswith(".rels"):
                    ET.fromstring(z.read(name))
        return True
    except (zipfile.BadZipFile, ET.ParseError, EOFError):
        return False


class Fixture(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-harden-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def listing(self):
        return sorted(os.listdir(self.dir))


class InputsNeverWritten(Fixture):
    """A document whose name is the data file or the template, by any spelling,
    is not saved: the run ends there with the save error, as at any failed save,
    in one go, on threads and in ranges."""

    def setUp(self):
        super().setUp()
        self.data = self.path("d.xml")
        self.template = self.path("t.dotx")
        write(self.data, orders(6, "a"))
        fx.write_template(self.template, *BLOCKS)

    def refused(self, target, what, path):
        return ("Error in ExecuteMergeXML;5010;Cannot save \"%s\": it is the merge's %s \"%s\".\n"
                % (target, what, path))

    def inputs_unchanged(self, data, template):
        self.assertEqual(read(self.data), data)
        self.assertEqual(read(self.template), template)

    def test_data_file_under_a_document_name(self):
        data, template = read(self.data), read(self.template)
        os.mkdir(self.path("sub"))
        # A hard link to the data where record 3 goes; the data named through "..".
        os.link(self.data, self.path("Out3.doc"))
        spelled = os.path.join(self.dir, "sub", "..", "d.xml")
        cases = [
            ((), ["Out1.doc", "Out2.doc"]),
            (("--jobs", "2"), ["Out1.doc", "Out2.doc"]),
            (("--jobs", "0"), ["Out1.doc", "Out2.doc"]),
            (("--records", "2-5"), ["Out2.doc"]),
            (("--records", "3-", "--jobs", "3"), []),
        ]
        for options, saved in cases:
            with self.subTest(options=options):
                code, out, err = run("merge", spelled, self.template, "--output-name", "Out",
                                     *options)
                self.assertEqual(code, 1)
                self.assertEqual(err, self.refused(self.path("Out3.doc"), "data file", spelled))
                self.assertEqual(out.splitlines(), [self.path(n) for n in saved])
                self.assertEqual(self.listing(), sorted(saved + ["Out3.doc", "d.xml", "sub",
                                                                 "t.dotx"]))
                self.inputs_unchanged(data, template)
                for name in saved:
                    os.remove(self.path(name))
        # A range past it is not concerned.
        code, out, err = run("merge", spelled, self.template, "--output-name", "Out",
                             "--records", "4-5", "--jobs", "2")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), [self.path("Out4.doc"), self.path("Out5.doc")])

    def test_template_under_a_document_name(self):
        # The template is T2.doc, reached through a symbolic link: record 2 would
        # overwrite it and record 3 would be made from record 2's document.
        os.rename(self.template, self.path("T2.doc"))
        os.symlink("T2.doc", self.template)
        data, template = read(self.data), read(self.template)
        for options in ((), ("--jobs", "2"), ("--records", "2-3")):
            with self.subTest(options=options):
                code, out, err = run("merge", self.data, self.template, "--output-name", "T",
                                     *options)
                self.assertEqual(code, 1)
                self.assertEqual(err, self.refused(self.path("T2.doc"), "template",
                                                   self.template))
                self.assertNotIn("T3.doc", self.listing())
                self.inputs_unchanged(data, template)
                if os.path.exists(self.path("T1.doc")):
                    self.assertTrue(reads_back(read(self.path("T1.doc"))))
                    os.remove(self.path("T1.doc"))


class KilledMerges(Fixture):
    """A merge killed with SIGKILL inside and between the saves of its documents,
    over the documents of an earlier merge: every document is its old bytes or the
    new ones, and nothing else is in the folder but the temporary files of the
    killed process, which the next merge into the folder removes.

    The kills land at points the merge reaches, not at moments guessed from a
    timed run: stop_at.c, loaded into the command, stops it at the Nth call of a
    save's rename or link (see there), the test sees it stopped and kills it."""

    RECORDS = 40
    # Each document already exists, so its save writes an unnamed file, tries to
    # link it under the document's name (which fails: the name is taken), links
    # it under a temporary name and renames that over the document. So the
    # (2n-1)th link is the nth save's first, with nothing of it visible yet, and
    # the nth rename puts the nth saved document in place.
    POINTS = [
        # (stop point, documents a merge on one thread has saved, its temporary
        # file left in the folder)
        ("linkat:1", 0, False),
        ("linkat:3", 1, False),
        ("rename:1", 0, True),
        ("+rename:1", 1, False),
        ("linkat:27", 13, False),
        ("rename:14", 13, True),
        ("+rename:14", 14, False),
        ("rename:40", 39, True),
        ("+rename:39", 39, False),
    ]

    def setUp(self):
        super().setUp()
        self.stop_at = os.environ.get("CORVANE_STOP_AT_LIBRARY")
        if not self.stop_at:
            self.fail("CORVANE_STOP_AT_LIBRARY (the build's stop_at.c) is not set")

    def run_until_stopped(self, args, point):
        """Runs the command until it stops at `point`, kills it there and returns
        its process id; fails when it ends before."""
        env = environment()
        env["LD_PRELOAD"] = self.stop_at
        env["CORVANE_STOP_AT"] = point
        p = subprocess.Popen([CORVANE, *args], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=env)
        deadline = time.monotonic() + 120
        try:
            while True:
                pid, status = os.waitpid(p.pid, os.WUNTRACED | os.WNOHANG)
                if pid == p.pid:
                    break
                if time.monotonic() > deadline:
                    self.fail("the merge neither stopped at %s nor ended in 120 s" % point)
                time.sleep(0.005)
            if not os.WIFSTOPPED(status):
                p.returncode = os.waitstatus_to_exitcode(status)
                self.fail("the merge ended (%s) before it reached %s"
                          % (p.returncode, point))
        finally:
            if p.returncode is None:
                p.kill()
                p.wait()
        return p.pid

    def test_every_document_is_old_or_complete(self):
        template = self.path("t.dotx")
        fx.write_template(template, *BLOCKS)
        old_data, new_data = self.path("old.xml"), self.path("new.xml")
        write(old_data, orders(self.RECORDS, "old"))
        write(new_data, orders(self.RECORDS, "new"))
        names = ["Out%d.doc" % i for i in range(1, self.RECORDS + 1)]
        inputs = ["new.xml", "old.xml", "t.dotx"]
        input_bytes = {n: read(self.path(n)) for n in inputs}

        def merge(data, *options):
            code, _, err = run("merge", data, template, "--output-name", "Out", *options)
            self.assertEqual((code, err), (0, ""))
            return {n: read(self.path(n)) for n in names}

        new = merge(new_data)
        old = merge(old_data)
        for n in names:
            self.assertNotEqual(old[n], new[n])
            self.assertTrue(reads_back(new[n]), n)

        killed = set()
        for options in [(), ("--jobs", "2")]:
            for point, saved, temporary in self.POINTS:
                for n in names:
                    if read(self.path(n)) != old[n]:
                        write(self.path(n), old[n])
                pid = self.run_until_stopped(
                    ["merge", new_data, template, "--output-name", "Out", *options], point)
                killed.add(pid)
                with self.subTest(point=point, options=options):
                    now_new = []
                    for n in names:
                        data = read(self.path(n))
                        if data != old[n]:
                            self.assertEqual(data, new[n], n)
                            now_new.append(n)
                    own = []
                    for entry in set(self.listing()) - set(names) - set(inputs):
                        m = TEMPORARY.match(entry)
                        self.assertTrue(m, "stray file %r" % entry)
                        # The killed process's own, or one an earlier killed process
                        # left that this one was killed before it could remove.
                        self.assertIn(int(m.group(3)), killed, entry)
                        self.assertIn(m.group(1), names)
                        if int(m.group(3)) == pid:
                            own.append(m.group(1))
                    if options:
                        # Two threads save at once, counted together: the other
                        # may be anywhere in its own save, just before or just
                        # after its rename.
                        if "rename" in point:
                            self.assertLessEqual(abs(len(now_new) - saved), 1)
                        self.assertLessEqual(len(own), 2)
                    else:
                        self.assertEqual(now_new, names[:saved])
                        self.assertEqual(own, [names[saved]] if temporary else [])
        # The next merge into the folder removes what the killed ones left.
        self.assertEqual(merge(new_data), new)
        self.assertEqual(self.listing(), sorted(names + inputs))
        self.assertEqual({n: read(self.path(n)) for n in inputs}, input_bytes)


APP_XML = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
           '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-'
           'properties"><Template>Normal.dotm</Template><Application>Test</Application>'
           '</Properties>')


def write_template_with_properties(path):
    """The fixture's template with extended properties (docProps/app.xml)."""
    path = os.fsdecode(path)
    fx.write_template(path, fx.para(fx.text("Hello "), fx.mf("Name", O)))
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    parts["docProps/app.xml"] = APP_XML.encode()
    parts["_rels/.rels"] = parts["_rels/.rels"].replace(
        b"</Relationships>",
        b'<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        b'relationships/extended-properties" Target="docProps/app.xml"/></Relationships>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)


def xml_text(name):
    """What the template's name must read as in an XML part: the file name
    decoded as UTF-8 with each bad sequence replaced, control characters
    replaced."""
    text = name.decode("utf-8", "replace")
    return re.sub("[\x00-\x1f\ufffe\uffff]", "\ufffd", text)


class NamesInParts(Fixture):
    """The template's file name goes into app.xml (its Template) and into the
    settings relationships (its file URI): any name gives well-formed parts."""

    def test_names_that_are_not_plain_text(self):
        names = [
            b'Q&A <draft> "final".dotx',
            b"tab\tbell\x07escape\x1bend.dotx",
            b"latin1 caf\xe9 \xff\xfe broken \xe2\x82 and \xf0\x9f\x98\x80.dotx",
            b"\xed\xa0\x80 surrogate &amp; \x01.dotx",
        ]
        folder = os.fsencode(self.dir)
        write(self.path("d.xml"), "<Orders><Order><Name>Ann</Name></Order></Orders>")
        for name in names:
            with self.subTest(name=name):
                template = os.path.join(folder, name)
                write_template_with_properties(template)
                p = subprocess.run([os.fsencode(CORVANE), b"merge", os.fsencode(self.path("d.xml")),
                                    template, b"--output-name", b"Out"],
                                   capture_output=True, env=environment(), timeout=60)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                with zipfile.ZipFile(self.path("Out1.doc")) as z:
                    app = xml.dom.minidom.parseString(z.read("docProps/app.xml"))
                    element = app.getElementsByTagName("Template")[0]
                    self.assertEqual(element.firstChild.data, xml_text(name))
                    rels = ET.fromstring(z.read("word/_rels/settings.xml.rels"))
                    target = [r.get("Target") for r in rels
                              if r.get("Type").endswith("/attachedTemplate")]
                    self.assertEqual(len(target), 1)
                    # The URI escapes every byte it does not keep, so it names
                    # the template exactly.
                    self.assertTrue(target[0].startswith("file:///"))
                    self.assertTrue(all(0x21 <= ord(c) < 0x7f for c in target[0]), target[0])
                    self.assertEqual(urllib.parse.unquote_to_bytes(target[0][7:]), template)
                    self.assertEqual(reads_back(read(self.path("Out1.doc"))), True)
                os.remove(self.path("Out1.doc"))
                os.remove(template)


if __name__ == "__main__":
    unittest.main()
