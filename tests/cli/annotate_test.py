"""End-to-end tests of `corvane annotate` and `corvane paths --csv`: the copy's
codes read back with zipfile and ElementTree, every other byte of the package
kept, and the annotated template merged.

Run by ctest with CORVANE (the command) set.
"""

import csv
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import docx_files as fx  # noqa: E402

CORVANE = os.environ.get("CORVANE", "corvane")

DATA = """<?xml version="1.0" encoding="UTF-8"?>
<Orders>
  <Order id="7"><Customer><Name>Anna Muster</Name><City>Bern</City></Customer>
    <Supplier><Name>Lumi AG</Name></Supplier><Total>12.50</Total></Order>
  <Order id="8"><Customer><Name>Bruno Beispiel</Name><City>Chur</City></Customer>
    <Supplier><Name>Lumi AG</Name></Supplier><Total>3.00</Total></Order>
</Orders>
"""


def run(*args, cwd=None):
    p = subprocess.run([CORVANE, *args], capture_output=True, cwd=cwd, timeout=120)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def entries(path):
    """Every entry's name and content, in order."""
    with zipfile.ZipFile(path) as z:
        return [(i.filename, z.read(i.filename)) for i in z.infolist()]


class Annotate(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-annotate-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.data = self.path("orders.xml")
        with open(self.data, "w", encoding="utf-8") as f:
            f.write(DATA)

    def path(self, name):
        return os.path.join(self.dir, name)

    def template(self, name, *codes):
        path = self.path(name)
        fx.write_template(path, *(fx.para(fx.text("[%d] " % i), fx.field(c))
                                  for i, c in enumerate(codes)))
        return path

    def test_completes_bare_and_quoted_codes_and_the_copy_merges(self):
        template = self.template("letter.dotx",
                                 " MERGEFIELD City ",
                                 ' MERGEFIELD "Total" \\* MERGEFORMAT ',
                                 ' MERGEFIELD "Name <Orders/Order/Customer>" ',
                                 "MERGEFIELD id",
                                 " MERGEFIELD Total <Orders/Order> ")
        before = entries(template)
        status, out, err = run("annotate", template, self.data)
        self.assertEqual((status, err), (0, ""), out)
        copy = self.path("letter-annotated.dotx")
        self.assertIn("wrote " + copy, out)
        self.assertEqual(fx.Saved(copy).codes, [
            "MERGEFIELD City <Orders/Order/Customer>",
            "MERGEFIELD Total <Orders/Order> \\* MERGEFORMAT",
            "MERGEFIELD Name <Orders/Order/Customer>",
            "MERGEFIELD id <Orders/Order>",
            "MERGEFIELD Total <Orders/Order>"])
        # Only the main part differs, and the template is untouched.
        after = entries(copy)
        self.assertEqual([n for n, _ in after], [n for n, _ in before])
        self.assertEqual([e for e in after if e[0] != "word/document.xml"],
                         [e for e in before if e[0] != "word/document.xml"])
        self.assertEqual(entries(template), before)

        status, out, err = run("merge", self.data, copy, "--output-name", "Out")
        self.assertEqual((status, err), (0, ""))
        texts = [fx.Saved(self.path("Out%d.doc" % n)).text for n in (1, 2)]
        self.assertIn("[0] Bern\n[1] 12.50\n[2] Anna Muster\n[3] 7\n[4] 12.50", texts[0])
        self.assertIn("[0] Chur\n[1] 3.00\n[2] Bruno Beispiel\n[3] 8", texts[1])

    def test_ambiguous_and_unknown_names_are_listed_and_left(self):
        template = self.template("t.dotx", " MERGEFIELD Name ", " MERGEFIELD Cty ",
                                 " MERGEFIELD City ")
        status, out, _ = run("annotate", template, self.data, "-o", self.path("a.dotx"))
        self.assertEqual(status, 1, out)
        self.assertIn("Name stands under Orders/Order/Customer and Orders/Order/Supplier", out)
        self.assertIn("--path Name=PARENT/PATH", out)
        self.assertIn("the data has no node named Cty (nearest: City)", out)
        self.assertIn("1 completed, 0 already complete, 2 left", out)
        self.assertEqual(fx.Saved(self.path("a.dotx")).codes, [
            "MERGEFIELD Name", "MERGEFIELD Cty", "MERGEFIELD City <Orders/Order/Customer>"])

        status, out, _ = run("annotate", template, self.data, "-o", self.path("b.dotx"),
                             "--path", "Name=Orders/Order/Customer",
                             "--path=Name=Orders/Order/Supplier")  # the last one counts
        self.assertEqual(status, 1, out)
        self.assertIn("2 completed, 0 already complete, 1 left", out)
        self.assertEqual(fx.Saved(self.path("b.dotx")).codes[:2], [
            "MERGEFIELD Name <Orders/Order/Supplier>", "MERGEFIELD Cty"])

        status, _, err = run("annotate", template, self.data, "--path", "Name=Orders/Nowhere")
        self.assertEqual(status, 1)
        self.assertIn("the data has no node Name under Orders/Nowhere", err)
        status, _, err = run("annotate", template, self.data, "--path", "Name")
        self.assertEqual(status, 2)
        self.assertIn("--path takes NAME=PARENT/PATH", err)

    def test_writes_over_the_template_only_in_place(self):
        template = self.template("t.dotx", " MERGEFIELD City ")
        before = entries(template)
        link = self.path("same.dotx")
        os.link(template, link)
        for target in (template, link):
            status, _, err = run("annotate", template, self.data, "-o", target)
            self.assertEqual(status, 1)
            self.assertIn("never over the template", err)
        self.assertEqual(entries(template), before)

        # Nor ever over the data, under any spelling of its path, in place or not.
        with open(self.data, "rb") as f:
            data = f.read()
        data_link = self.path("data-link.xml")
        os.symlink(os.path.basename(self.data), data_link)
        dotted = os.path.join(self.dir, ".", os.path.basename(self.data))
        for target in (self.data, dotted, data_link):
            for extra in ([], ["--in-place"]):
                with self.subTest(target=target, extra=extra):
                    status, _, err = run("annotate", template, self.data, "-o", target, *extra)
                    self.assertEqual(status, 1, err)
                    self.assertIn("never writes over the data file", err)
        with open(self.data, "rb") as f:
            self.assertEqual(f.read(), data)
        os.remove(data_link)

        status, out, _ = run("annotate", template, self.data, "--in-place")
        self.assertEqual(status, 0, out)
        self.assertEqual(fx.Saved(template).codes, ["MERGEFIELD City <Orders/Order/Customer>"])
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["orders.xml", "same.dotx", "t.dotx"])  # no temporary file left
        mtime = os.stat(template).st_mtime_ns
        status, out, _ = run("annotate", template, self.data, "--in-place")
        self.assertEqual(status, 0)
        self.assertIn("nothing to change", out)
        self.assertEqual(os.stat(template).st_mtime_ns, mtime)

    def test_paths_csv_offers_every_field_code_as_a_column(self):
        table = self.path("fields.csv")
        status, out, _ = run("paths", self.data, "--csv", table)
        self.assertEqual(status, 0)
        with open(table, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows, [[
            "Order <Orders>", "id <Orders/Order>", "Customer <Orders/Order>",
            "Name <Orders/Order/Customer>", "City <Orders/Order/Customer>",
            "Supplier <Orders/Order>", "Name <Orders/Order/Supplier>", "Total <Orders/Order>"]])
        # A word processor writes a column's field in quotes; annotate makes it the
        # merge's code.
        template = self.template("t.dotx", *(' MERGEFIELD "%s" ' % c for c in rows[0][1:]))
        status, out, _ = run("annotate", template, self.data)
        self.assertEqual(status, 0, out)
        self.assertEqual(fx.Saved(self.path("t-annotated.dotx")).codes,
                         ["MERGEFIELD " + c for c in rows[0][1:]])
        status, _, err = run("paths", self.data, "--csv", self.data)
        self.assertEqual(status, 2)
        self.assertIn("is the data file itself", err)


FLAT_ODT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:body><office:text>%s</office:text></office:body>
</office:document>
"""


def database_field(column):
    return ('<text:database-display text:table-name="fields" text:table-type="table" '
            'text:column-name="%s" text:database-name="corvane">&lt;%s&gt;'
            '</text:database-display>' % (column.replace("<", "&lt;").replace(">", "&gt;"),
                                           column.replace("<", "&lt;").replace(">", "&gt;")))


@unittest.skipUnless(shutil.which("soffice"), "LibreOffice (soffice) is not installed")
class LibreOfficeTemplates(Annotate.__base__):
    """Templates that LibreOffice itself writes: its database fields, saved as .docx,
    completed by annotate and merged."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-annotate-lo-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_database_fields_saved_by_libreoffice_merge_after_annotate(self):
        data = os.path.join(self.dir, "orders.xml")
        with open(data, "w", encoding="utf-8") as f:
            f.write(DATA)
        body = "".join("<text:p>[%d] %s</text:p>" % (i, database_field(c)) for i, c in
                       enumerate(["City", "Name <Orders/Order/Customer>", "Total <Orders/Order>"]))
        source = os.path.join(self.dir, "letter.fodt")
        with open(source, "w", encoding="utf-8") as f:
            f.write(FLAT_ODT % body)
        profile = os.path.join(self.dir, "profile")
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", "docx", "--outdir", self.dir, source],
                       check=True, capture_output=True, timeout=300)
        template = os.path.join(self.dir, "letter.docx")
        status, out, err = run("annotate", template, data)
        self.assertEqual((status, err), (0, ""), out)
        copy = os.path.join(self.dir, "letter-annotated.docx")
        status, out, err = run("merge", data, copy, "--output-name", "Out")
        self.assertEqual((status, err), (0, ""))
        text = fx.Saved(os.path.join(self.dir, "Out1.doc")).text
        for expected in ("[0] Bern", "[1] Anna Muster", "[2] 12.50"):
            self.assertIn(expected, text)


if __name__ == "__main__":
    unittest.main()
