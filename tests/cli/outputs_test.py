"""corvane merge's output options: --output-dir, --format, --name-from, --combine,
--pdf on several LibreOffice processes, and the --json event stream.

Documents are read with zipfile and ElementTree; the combined document's ids
with tests/word/combined_facts.py; LibreOffice, where installed, counts the pages
of a combined document. Run by ctest with CORVANE and CORVANE_SOURCE set.
"""

import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import docx_files as fx  # noqa: E402

CORVANE = os.environ.get("CORVANE", "corvane")
SOURCE = os.environ.get("CORVANE_SOURCE",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
EXAMPLES = os.path.join(SOURCE, "examples")
FACTS = os.path.join(SOURCE, "tests", "word", "combined_facts.py")


def run(*args, cwd=None, env=None):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("LC_ALL", "LC_MESSAGES", "LANG")}
    environment.update(env or {})
    p = subprocess.run([CORVANE, *args], capture_output=True, cwd=cwd, env=environment,
                       timeout=900)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def letters_data(path, records):
    """records: (attribute value or None, Name text or None) per Letter."""
    items = []
    for number, name in records:
        attr = "" if number is None else ' number="%s"' % escape(number, {'"': "&quot;"})
        body = "" if name is None else "<Customer><Name>%s</Name></Customer>" % escape(name)
        items.append("<Letter%s>%s<Body>text</Body></Letter>" % (attr, body))
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?><Letters>%s</Letters>' % "".join(items))


def letter_template(path):
    fx.write_template(path, fx.para(fx.text("Dear "), fx.mf("Body", "Letters/Letter")))


def text_of(path):
    with zipfile.ZipFile(path) as z:
        return fx.text_of(z)


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-outputs-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.data = os.path.join(self.dir, "letters.xml")
        self.template = os.path.join(self.dir, "letter.dotx")
        letter_template(self.template)

    def names(self, *args, records=None):
        """The file names a merge gives, in the order printed."""
        if records is not None:
            letters_data(self.data, records)
        out_dir = tempfile.mkdtemp(dir=self.dir)
        code, out, err = run("merge", self.data, self.template, "--output-dir", out_dir, *args)
        self.assertEqual((code, err), (0, ""))
        paths = out.splitlines()
        for path in paths:
            self.assertEqual(os.path.dirname(path), out_dir)
            self.assertTrue(os.path.isfile(path), path)
        self.assertEqual(sorted(os.listdir(out_dir)), sorted(os.path.basename(p) for p in paths))
        return [os.path.basename(p) for p in paths]


class Naming(Case):
    def test_names_from_the_data(self):
        cases = [
            # (node texts, None for none; options; expected names)
            (["2024-0117", "2024-0118"], [], ["2024-0117.doc", "2024-0118.doc"]),
            (["A"], ["--output-name", "Invoice-", "--format", "docx"], ["Invoice-A.docx"]),
            # What a file name cannot hold, leading dots, blanks around the text.
            (["a/b", "../../etc/passwd", ".hidden", "..", "tab\there", "line\nfeed",
              "\u0085next", "\x7fdel", "  blanks around  ", "dots.in.the.middle."], [],
             ["a_b.doc", "______etc_passwd.doc", "_hidden.doc", "__.doc", "tab_here.doc",
              "line_feed.doc", "_next.doc", "_del.doc", "blanks around.doc",
              "dots.in.the.middle..doc"]),
            # Unicode is kept as it is.
            (["Caf\u00e9 Z\u00fcrcher \u2013 \U0001F600"], [],
             ["Caf\u00e9 Z\u00fcrcher \u2013 \U0001F600.doc"]),
            # Missing node, empty text, blank text: the record's number.
            (["x", None, "", "   "], [], ["x.doc", "2.doc", "3.doc", "4.doc"]),
            # Collisions, with the numbers the data already uses and a missing node.
            (["A", "A", "A-2", "A", "3", None], [],
             ["A.doc", "A-2.doc", "A-2-2.doc", "A-3.doc", "3.doc", "6.doc"]),
            (["6", None], [], ["6.doc", "2.doc"]),
            (["2", None], [], ["2.doc", "2-2.doc"]),
        ]
        for texts, options, expected in cases:
            with self.subTest(texts=texts, options=options):
                got = self.names("--name-from", "Letter/Customer/Name", *options,
                                 records=[(None, t) for t in texts])
                self.assertEqual(got, expected)
        # An attribute's line feeds and tabs are blanks once XML has read it.
        self.assertEqual(self.names("--name-from", "Letter/@number",
                                    records=[("a\tb\nc", None)]), ["a b c.doc"])

    def test_long_names_are_cut_on_a_character(self):
        long_text = "\u00e9" * 300  # 600 bytes of UTF-8
        got = self.names("--name-from", "Letter/@number", "--output-name", "P-", "--format",
                         "docx", records=[(long_text, None), (long_text, None), ("x" * 300, None)])
        for name in got:
            self.assertLessEqual(len(name.encode("utf-8")), 255, name)
        # 255 - len("P-") - len(".docx") = 248 bytes: 124 characters of two bytes.
        self.assertEqual(got[0], "P-" + "\u00e9" * 124 + ".docx")
        self.assertEqual(got[1], "P-" + "\u00e9" * 123 + "-2.docx")
        self.assertEqual(got[2], "P-" + "x" * 248 + ".docx")

    def test_element_paths_and_paths_from_the_root(self):
        records = [("1", "Caf\u00e9 Z\u00fcrcher"), ("2", None), ("3", "Hotel \u00d8rnen")]
        expected = ["Caf\u00e9 Z\u00fcrcher.doc", "2.doc", "Hotel \u00d8rnen.doc"]
        for path in ("Letter/Customer/Name", "Letters/Letter/Customer/Name",
                     "*/Customer/Name", "/Letter/Customer/Name"):
            with self.subTest(path=path):
                self.assertEqual(self.names("--name-from", path, records=records), expected)
        # A path for another record element matches none: numbers.
        self.assertEqual(self.names("--name-from", "Invoice/@number", records=records),
                         ["1.doc", "2.doc", "3.doc"])

    def test_threads_and_ranges_give_the_serial_names(self):
        records = [(str(i % 4), None) if i % 5 else (None, None) for i in range(1, 31)]
        serial = self.names("--name-from", "Letter/@number", records=records)
        self.assertEqual(self.names("--name-from", "Letter/@number", "--jobs", "4"), serial)
        self.assertEqual(self.names("--name-from", "Letter/@number", "--records", "11-20"),
                         serial[10:20])
        self.assertEqual(self.names("--name-from", "Letter/@number", "--records", "11-20",
                                    "--jobs", "3"), serial[10:20])

    def test_bad_paths_are_usage_errors(self):
        letters_data(self.data, [("1", None)])
        for path in ("", "/", "Letter/@a/b", "Letter//Name", "Letter[1]/Name", "@number"):
            with self.subTest(path=path):
                code, out, err = run("merge", self.data, self.template, "--name-from", path)
                self.assertEqual((code, out), (2, ""))
                self.assertIn("--name-from", err)
        code, out, err = run("merge", self.data, self.template, "--name-from", "Letter/@number",
                             "--combine")
        self.assertEqual((code, out), (2, ""))


class OutputDir(Case):
    def test_folders_made_relative_and_docx_is_the_same_package(self):
        letters_data(self.data, [("1", None), ("2", None)])
        code, out, err = run("merge", "letters.xml", "letter.dotx", "--output-dir", "a/b/c",
                             "--output-name", "L", cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), ["a/b/c/L1.doc", "a/b/c/L2.doc"])
        code, out, err = run("merge", "letters.xml", "letter.dotx", "--output-dir", "a/b/c/",
                             "--output-name", "L", "--format", "docx", cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), ["a/b/c/L1.docx", "a/b/c/L2.docx"])
        for i in (1, 2):
            with open(os.path.join(self.dir, "a/b/c/L%d.doc" % i), "rb") as doc, \
                    open(os.path.join(self.dir, "a/b/c/L%d.docx" % i), "rb") as docx:
                self.assertEqual(doc.read(), docx.read())
        # Without --output-dir the documents stay beside the template, as before.
        code, out, _ = run("merge", self.data, self.template, "--output-name", "L")
        self.assertEqual(out.splitlines(), [os.path.join(self.dir, "L1.doc"),
                                            os.path.join(self.dir, "L2.doc")])

    def test_folders_that_cannot_be_made_or_written(self):
        letters_data(self.data, [("1", None), ("2", None)])
        in_the_way = os.path.join(self.dir, "file")
        with open(in_the_way, "w") as f:
            f.write("x")
        cases = [os.path.join(in_the_way, "sub"), in_the_way]
        if os.geteuid() != 0:
            locked = os.path.join(self.dir, "locked")
            os.mkdir(locked)
            os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR)
            cases += [locked, os.path.join(locked, "sub")]
        for folder in cases:
            with self.subTest(folder=folder):
                code, out, err = run("merge", self.data, self.template, "--output-dir", folder)
                self.assertEqual((code, out), (1, ""))
                self.assertRegex(err, r"Error in \w+;5010;")
        with open(in_the_way) as f:
            self.assertEqual(f.read(), "x")

    def test_the_inputs_inside_it_are_never_written(self):
        # The data is named as record 1's document would be, the template as
        # record 2's .docx.
        data = os.path.join(self.dir, "L1.doc")
        template = os.path.join(self.dir, "L2.docx")
        letters_data(data, [("1", None), ("2", None), ("3", None)])
        shutil.copy(self.template, template)
        before = {}
        for path in (data, template):
            with open(path, "rb") as f:
                before[path] = f.read()
        # The refused save ends the run, as every failed save does.
        for fmt, refused, kept in (("doc", "L1.doc", []), ("docx", "L2.docx", ["L1.docx"])):
            with self.subTest(format=fmt):
                code, out, err = run("merge", data, template, "--output-dir", self.dir,
                                     "--output-name", "L", "--format", fmt, "--json")
                self.assertEqual(code, 1)
                events = [json.loads(line) for line in out.splitlines()]
                errors = [e for e in events if e["type"] == "error"]
                self.assertEqual(len(errors), 1, events)
                self.assertIn(refused, errors[0]["description"])
                saved = [os.path.basename(e["path"]) for e in events if e["type"] == "document"]
                self.assertEqual(saved, kept)
        for path, content in before.items():
            with open(path, "rb") as f:
                self.assertEqual(f.read(), content)

    def test_output_names_with_folders_are_usage_errors(self):
        letters_data(self.data, [("1", None)])
        cases = [
            ["--output-name", "/srv/out/R"],
            ["--output-name", "/srv/out/R", "--output-dir", self.dir],
            ["--output-name", "out/R", "--output-dir", self.dir],
            ["--output-dir", ""],
            ["--format", "pdf"],
            ["--combine", "--no-save-auto"],
            ["--output-dir", self.dir, "--no-save-auto"],
        ]
        for args in cases:
            with self.subTest(args=args):
                code, out, err = run("merge", self.data, self.template, *args)
                self.assertEqual((code, out), (2, ""))
                if "--output-name" in args:
                    self.assertIn("--output-dir", err)
        self.assertEqual(sorted(os.listdir(self.dir)), ["letter.dotx", "letters.xml"])


class Combine(Case):
    def facts(self, path):
        p = subprocess.run([sys.executable, FACTS, path], capture_output=True, check=True,
                           text=True)
        return {k: json.loads(v) for k, v in
                (line.split("=", 1) for line in p.stdout.splitlines())}

    def test_one_document_in_record_order_whatever_the_threads(self):
        data = os.path.join(EXAMPLES, "invoices.xml")
        template = os.path.join(EXAMPLES, "invoice.dotx")
        separate = os.path.join(self.dir, "separate")
        code, out, _ = run("merge", data, template, "--output-dir", separate, "--format", "docx")
        self.assertEqual(code, 0)
        texts = [text_of(p) for p in out.splitlines()]
        combined = {}
        for jobs in ("1", "3"):
            out_dir = os.path.join(self.dir, "j" + jobs)
            code, out, err = run("merge", data, template, "--output-dir", out_dir, "--combine",
                                 "--format", "docx", "--output-name", "All", "--jobs", jobs)
            self.assertEqual((code, err), (0, ""))
            self.assertEqual(out.splitlines(), [os.path.join(out_dir, "All.docx")])
            self.assertEqual(os.listdir(out_dir), ["All.docx"])
            with open(os.path.join(out_dir, "All.docx"), "rb") as f:
                combined[jobs] = f.read()
        self.assertEqual(combined["1"], combined["3"])
        path = os.path.join(self.dir, "j1", "All.docx")
        whole = text_of(path)
        at = [whole.find(t.strip()) for t in texts]
        self.assertEqual(at, sorted(at))
        self.assertNotIn(-1, at)
        facts = self.facts(path)
        self.assertTrue(facts["zip_ok"])
        self.assertEqual(facts["entries_duplicated"], [])
        self.assertEqual(len(facts["sections"]), 3)
        for key in ("bookmark_ids_duplicated", "annotation_ids_duplicated",
                    "drawing_ids_duplicated", "shape_ids_duplicated", "para_ids_duplicated"):
            self.assertEqual(facts[key], [], key)
        with zipfile.ZipFile(path) as z:
            self.assertEqual(fx.problems_of(z), [])

    def test_names_ranges_and_the_default_name(self):
        letters_data(self.data, [(str(i), None) for i in range(1, 6)])
        code, out, err = run("merge", self.data, self.template, "--combine", "--records", "2-3")
        self.assertEqual((code, err), (0, ""))
        merged = os.path.join(self.dir, "merged.doc")
        self.assertEqual(out.splitlines(), [merged])
        self.assertEqual(self.facts(merged)["greetings"], ["Dear text", "Dear text"])
        # A combined name that is an input is refused; the input is kept.
        code, out, err = run("merge", self.data, self.template, "--combine", "--output-dir",
                             self.dir, "--output-name", "letters", "--format", "doc")
        self.assertEqual(code, 0)
        data_copy = os.path.join(self.dir, "data.doc")
        shutil.copy(self.data, data_copy)
        code, out, err = run("merge", data_copy, self.template, "--combine", "--output-name",
                             "data")
        self.assertEqual((code, out), (1, ""))
        self.assertIn("inputs", err)
        with open(data_copy) as f, open(self.data) as g:
            self.assertEqual(f.read(), g.read())

    @unittest.skipUnless(shutil.which("soffice"), "LibreOffice (soffice) is not installed")
    def test_libreoffice_counts_every_letter_page_of_one_pdf(self):
        count = 40
        letters_data(self.data, [(str(i), "Name %d" % i) for i in range(1, count + 1)])
        tmp = os.path.join(self.dir, "tmp")
        os.mkdir(tmp)
        code, out, err = run("merge", self.data, self.template, "--combine", "--pdf", "--jobs",
                             "2", "--output-dir", os.path.join(self.dir, "out"),
                             env={"TMPDIR": tmp})
        self.assertEqual((code, err), (0, ""))
        doc, pdf = out.splitlines()
        self.assertTrue(pdf.endswith("merged.pdf"))
        with open(pdf, "rb") as f:
            content = f.read()
        self.assertTrue(content.startswith(b"%PDF-"))
        pages = re.findall(rb"/Type\s*/Page(?![s\w])", content)
        self.assertEqual(len(pages), count)


# Writes "%PDF-1.4 <document>" for each document into --outdir, logging its calls.
FAKE_SOFFICE = r'''#!%(python)s
import json, os, sys, time
args = sys.argv[1:]
with open(os.environ["FAKE_SOFFICE_LOG"], "a") as log:
    log.write(json.dumps(args) + "\n")
outdir = args[args.index("--outdir") + 1]
for doc in args[args.index("--outdir") + 2:]:
    if os.path.basename(doc) == os.environ.get("FAKE_SOFFICE_SKIP"):
        continue
    time.sleep(0.05)
    with open(os.path.join(outdir, os.path.splitext(os.path.basename(doc))[0] + ".pdf"),
              "w") as f:
        f.write("%%PDF-1.4 " + doc)
'''


class Pdf(Case):
    def setUp(self):
        super().setUp()
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        script = os.path.join(bin_dir, "soffice")
        with open(script, "w") as f:
            f.write(FAKE_SOFFICE % {"python": sys.executable})
        os.chmod(script, stat.S_IRWXU)
        self.log = os.path.join(self.dir, "calls.jsonl")
        self.env = {"PATH": bin_dir + os.pathsep + os.environ.get("PATH", ""),
                    "FAKE_SOFFICE_LOG": self.log}

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line) for line in f]

    def test_several_converters_each_pdf_once_and_a_failure_kept_apart(self):
        letters_data(self.data, [(str(i), None) for i in range(1, 25)])
        out_dir = os.path.join(self.dir, "out")
        code, out, err = run("merge", self.data, self.template, "--output-dir", out_dir,
                             "--name-from", "Letter/@number", "--pdf", "--jobs", "3",
                             env=dict(self.env, FAKE_SOFFICE_SKIP="7.doc"))
        self.assertEqual(code, 1)
        docs = [os.path.join(out_dir, "%d.doc" % i) for i in range(1, 25)]
        pdfs = [os.path.join(out_dir, "%d.pdf" % i) for i in range(1, 25) if i != 7]
        self.assertEqual(out.splitlines(), docs + pdfs)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("7.doc", err)
        for pdf in pdfs:
            with open(pdf, "rb") as f:
                self.assertTrue(f.read().startswith(b"%PDF-"), pdf)
        given = [a[a.index("--outdir") + 2:] for a in self.calls()]
        profiles = {a[0] for a in self.calls()}
        self.assertLessEqual(len(profiles), 3)
        # Each document once, but the failed one, which is tried again alone.
        flat = sorted(sum(given, []))
        self.assertEqual(flat, sorted(docs + [os.path.join(out_dir, "7.doc")]))

    def test_strict_and_quiet_mean_the_same_with_pdf(self):
        letters_data(self.data, [("1", None), ("2", None)])
        # A field the data lacks: strict refuses, quiet silences the warning.
        fx.write_template(self.template, fx.para(fx.mf("Missing", "Letters/Letter")))
        code, out, err = run("merge", self.data, self.template, "--strict", "--pdf",
                             env=self.env)
        self.assertEqual((code, out), (1, ""))
        self.assertIn("strict", err)
        self.assertEqual(self.calls(), [])
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["bin", "letter.dotx", "letters.xml"])
        code, out, err = run("merge", self.data, self.template, "--quiet", "--pdf",
                             env=self.env)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(len(out.splitlines()), 4)
        code, out, err = run("merge", self.data, self.template, "--pdf", env=self.env)
        self.assertIn("warning", err)


class JsonStream(Case):
    KEYS = {
        "document": {"type", "record", "path", "pdf"},
        "error": {"type", "record", "text", "procedure", "number", "description"},
        "warning": {"type", "text"},
        "summary": {"type", "records", "documents", "errors", "pdfs", "loaded", "seconds"},
    }

    def stream(self, *args, status=0):
        code, out, err = run("merge", self.data, self.template, "--json", *args)
        self.assertEqual((code, err), (status, ""))
        events = [json.loads(line) for line in out.splitlines()]
        for event in events:
            self.assertEqual(set(event), self.KEYS[event["type"]], event)
        self.assertEqual(events[-1]["type"], "summary")
        self.assertEqual([e["type"] for e in events].count("summary"), 1)
        return events

    def test_documents_errors_warnings_and_the_summary(self):
        letters_data(self.data, [("1", None), ("2", None), ("3", None)])
        fx.write_template(self.template, fx.para(fx.mf("Body", "Letters/Letter"),
                                                 fx.mf("Missing", "Letters/Letter")))
        # Record 2's document would be saved over the data file.
        os.rename(self.data, os.path.join(self.dir, "J2.doc"))
        self.data = os.path.join(self.dir, "J2.doc")
        for jobs in ("1", "2"):
            with self.subTest(jobs=jobs):
                events = self.stream("--output-name", "J", "--jobs", jobs, status=1)
                docs = [e for e in events if e["type"] == "document"]
                self.assertEqual([(d["record"], os.path.basename(d["path"]), d["pdf"])
                                  for d in docs], [(1, "J1.doc", None)])
                (error,) = [e for e in events if e["type"] == "error"]
                self.assertEqual((error["record"], error["procedure"], error["number"]),
                                 (2, "ExecuteMergeXML", 5010))
                self.assertEqual(error["text"], "Error in ExecuteMergeXML;5010;" +
                                 error["description"])
                self.assertEqual(len([e for e in events if e["type"] == "warning"]), 1)
                summary = events[-1]
                self.assertEqual((summary["documents"], summary["errors"], summary["pdfs"],
                                  summary["loaded"]), (1, 1, 0, True))
                # The records the run went through: record 2's save ended it. (On
                # threads the count takes in records merged but never saved.)
                if jobs == "1":
                    self.assertEqual(summary["records"], 1)
                self.assertIsInstance(summary["seconds"], float)
        events = self.stream("--output-name", "J", "--quiet", status=1)
        self.assertNotIn("warning", [e["type"] for e in events])

    def test_inputs_that_do_not_load_have_their_own_status(self):
        letters_data(self.data, [("1", None)])
        with open(os.path.join(self.dir, "broken.xml"), "w") as f:
            f.write("<Letters><Letter>")
        with open(os.path.join(self.dir, "broken.dotx"), "w") as f:
            f.write("not a package")
        for data, template in (("broken.xml", "letter.dotx"), ("missing.xml", "letter.dotx"),
                               ("letters.xml", "broken.dotx")):
            with self.subTest(data=data, template=template):
                self.data = os.path.join(self.dir, data)
                self.template = os.path.join(self.dir, template)
                events = self.stream(status=3)
                self.assertEqual(events[0]["type"], "error")
                self.assertFalse(events[-1]["loaded"])
                self.assertEqual(events[-1]["documents"], 0)
        # Without --json the status stays the one of any error.
        code, _, _ = run("merge", os.path.join(self.dir, "broken.xml"), self.template)
        self.assertEqual(code, 1)


if __name__ == "__main__":
    unittest.main()
