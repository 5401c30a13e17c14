"""corvane merge --pdf: the documents' PDFs through LibreOffice, converted while the
merge goes on, each process with a private profile, and the errors when LibreOffice
is missing or fails.

A stand-in soffice (a Python script put first on PATH) shows what the command
asks of LibreOffice on every machine; the real one, where installed, shows the
PDFs hold the merged text (read with tests/tools/pdf_text.py).

Run by ctest with CORVANE (the command) and CORVANE_SOURCE (the source tree) set.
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import pdf_text  # noqa: E402

CORVANE = os.environ.get("CORVANE", "corvane")
SOURCE = os.environ.get("CORVANE_SOURCE",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
EXAMPLES = os.path.join(SOURCE, "examples")

# Records each call (arguments, and whether the profile folder existed), then
# writes "PDF of <document>" for every document into --outdir, or fails as
# FAKE_SOFFICE_FAIL says, or leaves out the document FAKE_SOFFICE_SKIP names.
FAKE_SOFFICE = r'''#!%(python)s
import json, os, sys
args = sys.argv[1:]
profile = next(a for a in args if a.startswith("-env:UserInstallation="))
with open(os.environ["FAKE_SOFFICE_LOG"], "a") as log:
    log.write(json.dumps({"args": args, "cwd": os.getcwd()}) + "\n")
print("convert ... using filter : writer_pdf_Export")
if os.environ.get("FAKE_SOFFICE_FAIL"):
    print("Error: source file could not be loaded", file=sys.stderr)
    sys.exit(1)
outdir = args[args.index("--outdir") + 1]
docs = args[args.index("--outdir") + 2:]
for doc in docs:
    if os.path.basename(doc) == os.environ.get("FAKE_SOFFICE_SKIP"):
        continue
    stem = os.path.splitext(os.path.basename(doc))[0]
    with open(os.path.join(outdir, stem + ".pdf"), "w") as f:
        f.write("PDF of " + doc)
'''


def run(*args, env=None, cwd=None):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("LC_ALL", "LC_MESSAGES", "LANG")}
    environment.update(env or {})
    p = subprocess.run([CORVANE, *args], capture_output=True, env=environment, cwd=cwd,
                       timeout=600)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


class PdfFixture(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-pdf-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        # A folder name a shell would take apart (the command must not use one),
        # with a ';', which LibreOffice does not take in --outdir.
        self.work = os.path.join(self.dir, "in voices $(touch x); 'q'")
        os.mkdir(self.work)
        for name in ("invoice.dotx", "invoices.xml"):
            shutil.copy(os.path.join(EXAMPLES, name), self.work)
        self.tmp = os.path.join(self.dir, "tmp")
        os.mkdir(self.tmp)

    def merge(self, path, **env):
        return run("merge", "--pdf", os.path.join(self.work, "invoices.xml"),
                   os.path.join(self.work, "invoice.dotx"), "--output-name", "Invoice",
                   env=dict(env, PATH=path, TMPDIR=self.tmp))

    def fake_office(self):
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        script = os.path.join(bin_dir, "soffice")
        with open(script, "w") as f:
            f.write(FAKE_SOFFICE % {"python": sys.executable})
        os.chmod(script, stat.S_IRWXU)
        self.log = os.path.join(self.dir, "calls.jsonl")
        return bin_dir

    def calls(self):
        with open(self.log) as f:
            return [json.loads(line) for line in f]

    def converted(self):
        """The documents soffice was given, over all its calls, sorted."""
        return sorted(sum((c["args"][c["args"].index("--outdir") + 2:] for c in self.calls()),
                          []))

    def expected(self, ext):
        return [os.path.join(self.work, "Invoice%d.%s" % (i, ext)) for i in (1, 2, 3)]

    def assert_nothing_left_behind(self):
        self.assertEqual(os.listdir(self.tmp), [])
        self.assertEqual([n for n in os.listdir(self.work) if n.startswith(".")], [])
        self.assertFalse(os.path.exists(os.path.join(self.work, "x")))


class Pdf(PdfFixture):
    """merge --pdf through a stand-in soffice."""

    def test_every_document_converted_once_with_a_private_profile(self):
        # An older PDF of the same name is replaced.
        with open(os.path.join(self.work, "Invoice2.pdf"), "w") as f:
            f.write("old")
        bin_dir = self.fake_office()
        code, out, err = self.merge(bin_dir, FAKE_SOFFICE_LOG=self.log)
        self.assertEqual((code, err), (0, ""))
        # Documents first, then their PDFs; nothing of soffice's own output.
        self.assertEqual(out.splitlines(), self.expected("doc") + self.expected("pdf"))
        # Documents are handed over as they are saved: one call or several, each
        # document in exactly one.
        converted = []
        for call in self.calls():
            args = call["args"]
            profile = re.fullmatch(r"-env:UserInstallation=file://(/.*)", args[0])
            self.assertIsNotNone(profile, args)
            self.assertTrue(profile.group(1).startswith(self.tmp + "/"), args[0])
            self.assertIn("--headless", args)
            self.assertEqual(args[args.index("--convert-to") + 1], "pdf")
            self.assertTrue(args[args.index("--outdir") + 1].startswith(self.tmp + "/"))
            converted += args[args.index("--outdir") + 2:]
        self.assertEqual(sorted(converted), self.expected("doc"))
        for doc, pdf in zip(self.expected("doc"), self.expected("pdf")):
            with open(pdf) as f:
                self.assertEqual(f.read(), "PDF of " + doc)
        self.assert_nothing_left_behind()

    @unittest.skipUnless(os.path.isdir("/dev/shm") and
                         os.stat("/dev/shm").st_dev != os.stat(tempfile.gettempdir()).st_dev,
                         "no second file system for the profile")
    def test_profile_on_another_file_system(self):
        # The PDFs are copied beside the documents, with the mode they were made with.
        self.tmp = tempfile.mkdtemp(prefix="corvane-pdf-", dir="/dev/shm")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        bin_dir = self.fake_office()
        code, out, err = self.merge(bin_dir, FAKE_SOFFICE_LOG=self.log)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), self.expected("doc") + self.expected("pdf"))
        for doc, pdf in zip(self.expected("doc"), self.expected("pdf")):
            with open(pdf) as f:
                self.assertEqual(f.read(), "PDF of " + doc)
            self.assertEqual(os.stat(pdf).st_mode & 0o777, os.stat(doc).st_mode & 0o777)
        self.assert_nothing_left_behind()

    def test_relative_paths_give_relative_pdf_paths(self):
        bin_dir = self.fake_office()
        code, out, err = run("merge", "--pdf", "invoices.xml", "invoice.dotx", "--output-name",
                             "Invoice", cwd=self.work,
                             env=dict(PATH=bin_dir, TMPDIR=self.tmp, FAKE_SOFFICE_LOG=self.log))
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), ["Invoice1.doc", "Invoice2.doc", "Invoice3.doc",
                                            "Invoice1.pdf", "Invoice2.pdf", "Invoice3.pdf"])
        self.assertEqual(self.converted(), self.expected("doc"))

    def test_paths_with_a_line_feed(self):
        # Printed in quotes with C escapes, as the documents' paths are; soffice
        # gets the path itself.
        work = os.path.join(self.dir, "line\nfeed")
        os.rename(self.work, work)
        self.work = work
        bin_dir = self.fake_office()
        code, out, err = self.merge(bin_dir, FAKE_SOFFICE_LOG=self.log)
        self.assertEqual((code, err), (0, ""))
        quoted = ['"%s"' % p.replace("\n", "\\n") for p in
                  self.expected("doc") + self.expected("pdf")]
        self.assertEqual(out.splitlines(), quoted)
        self.assertEqual(self.converted(), self.expected("doc"))
        for pdf in self.expected("pdf"):
            self.assertTrue(os.path.isfile(pdf), pdf)

    def test_failures_keep_the_documents_and_give_one_error(self):
        bin_dir = self.fake_office()
        empty_bin = os.path.join(self.dir, "empty")
        os.mkdir(empty_bin)
        cases = [
            # PATH without soffice: LibreOffice is not installed.
            (empty_bin, {}, [], "soffice (LibreOffice) is not installed or not on the PATH"),
            # soffice fails: its last line is quoted.
            (bin_dir, {"FAKE_SOFFICE_FAIL": "1"}, [],
             "made no PDF of %s; soffice exited with status 1: Error: source file could not be "
             "loaded (3 of 3 documents have no PDF)" % self.expected("doc")[0]),
            # soffice converts some: those are written, the rest reported.
            (bin_dir, {"FAKE_SOFFICE_SKIP": "Invoice3.doc"}, self.expected("pdf")[:2],
             "made no PDF of %s" % self.expected("doc")[2]),
        ]
        for path, env, pdfs, reason in cases:
            with self.subTest(reason=reason):
                for name in os.listdir(self.work):
                    if name.startswith("Invoice"):
                        os.remove(os.path.join(self.work, name))
                code, out, err = self.merge(path, FAKE_SOFFICE_LOG=self.log, **env)
                self.assertEqual(code, 1)
                self.assertEqual(out.splitlines(), self.expected("doc") + pdfs)
                for doc in self.expected("doc"):
                    self.assertGreater(os.path.getsize(doc), 0)
                self.assertEqual(sorted(n for n in os.listdir(self.work) if n.endswith(".pdf")),
                                 sorted(os.path.basename(p) for p in pdfs))
                (line,) = err.splitlines()
                self.assertTrue(line.startswith("corvane: cannot write PDFs: "), line)
                self.assertIn(reason, line)
                self.assert_nothing_left_behind()

    def test_pdf_needs_saved_documents(self):
        code, out, err = run("merge", "--pdf", "--no-save-auto",
                             os.path.join(self.work, "invoices.xml"),
                             os.path.join(self.work, "invoice.dotx"))
        self.assertEqual((code, out), (2, ""))
        self.assertIn("--no-save-auto", err)


class PdfLibreOffice(PdfFixture):
    """merge --pdf through LibreOffice itself."""

    @unittest.skipUnless(shutil.which("soffice"), "LibreOffice (soffice) is not installed")
    def test_libreoffice_writes_the_merged_text(self):
        code, out, err = self.merge(os.environ["PATH"])
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), self.expected("doc") + self.expected("pdf"))
        # One line per text object: a field's value stands on a line of its own.
        lines = [pdf_text.text(p).splitlines() for p in self.expected("pdf")]
        for line in ("Café Zürcher Bäckerei AG", "2024-0117", "LED bulb E27, 2700 K"):
            self.assertIn(line, lines[0])
        self.assertIn("Hotel Ørnen & Søn", lines[2])
        self.assertNotIn("2024-0117", lines[2])
        self.assertNotIn("MERGEFIELD", "".join(sum(lines, [])))
        self.assert_nothing_left_behind()


if __name__ == "__main__":
    unittest.main()
