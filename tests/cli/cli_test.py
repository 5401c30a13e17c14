"""End-to-end tests of the corvane command: exit statuses, standard error lines,
standard output paths, --lang, usage errors, and check's predictions against what
merge then writes.

Run by ctest with CORVANE (the command) and CORVANE_SOURCE (the source tree) set.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import docx_files as fx  # noqa: E402

CORVANE = os.environ.get("CORVANE", "corvane")
SOURCE = os.environ.get("CORVANE_SOURCE",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
EXAMPLES = os.path.join(SOURCE, "examples")

# The English shared-cell message, character for character.
SHARED_CELL_EN = "Cancelled Merge.  Several Fields cannot be contained in the same cell. "
SHARED_CELL_FR = ("Fusion annul\u00e9e. Plusieurs Champs ne peuvent \u00eatre contenus dans une "
                  "m\u00eame cellule.")
SHARED_CELL_DE = ("Annulliertes Mischen.  Einige Felder k\u00f6nnen nicht in der gleichen Zelle "
                  "enthalten werden.  ")


def run(*args, env=None, cwd=None):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("LC_ALL", "LC_MESSAGES", "LANG")}
    environment.update(env or {})
    p = subprocess.run([CORVANE, *args], capture_output=True, env=environment, cwd=cwd,
                       timeout=120)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


class TempDir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-cli-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, content):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(content)
        return self.path(name)

    def docs(self):
        return sorted((f for f in os.listdir(self.dir) if f.endswith(".doc")),
                      key=lambda f: int(re.sub(r"\D", "", f) or 0))


class Usage(TempDir):
    def test_usage_errors_exit_2_with_one_reason_and_a_pointer(self):
        template = self.path("t.dotx")
        fx.write_template(template, fx.para(fx.text("x")))
        data = self.write("d.xml", "<r><a/></r>")
        cases = [
            ((), "no command"),
            (("frobnicate",), "not a command"),
            (("merge", data), "takes DATA TEMPLATE"),
            (("merge", data, template, "extra"), "takes DATA TEMPLATE"),
            (("merge", "--bogus", data, template), "unknown option --bogus"),
            (("merge", data, template, "--output-name"), "needs a value"),
            (("merge", data, template, "--lang", "xx-YY"), "unknown language tag"),
            (("merge", data, self.path("missing.dotx")), "no template file"),
            (("check", data, self.path(".hidden.dotx")), "a hidden file"),
            (("fields",), "takes TEMPLATE"),
            (("paths", data, data), "takes DATA"),
        ]
        for args, reason in cases:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual(code, 2)
                self.assertEqual(out, "")
                lines = err.splitlines()
                self.assertEqual(len(lines), 2, err)
                self.assertIn(reason, lines[0])
                self.assertTrue(lines[0].startswith("corvane: "))
                self.assertEqual(lines[1], "Try 'corvane --help' for more information.")
        self.assertEqual(sorted(os.listdir(self.dir)), [".hidden.dotx", "d.xml", "t.dotx"])

    def setUp(self):
        super().setUp()
        fx.write_template(self.path(".hidden.dotx"), fx.para(fx.text("x")))

    def test_help_documents_the_field_code_convention(self):
        for args in (("--help",), ("-h",), ("merge", "--help")):
            code, out, err = run(*args)
            self.assertEqual((code, err), (0, ""))
            self.assertIn("MERGEFIELD Name <Parent/Path>", out)
            self.assertIn("MERGEFIELD Qty <Invoices/Invoice/Line>", out)
            for option in ("--no-save-auto", "--output-name", "--display-empty-fields",
                           "--lang"):
                self.assertIn(option, out)

    def test_version(self):
        code, out, err = run("--version")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "corvane %s\n" % os.environ["CORVANE_VERSION"])


class MergeExample(TempDir):
    """The shipped invoice example, merged as the demo merges it."""

    def setUp(self):
        super().setUp()
        for name in ("invoice.dotx", "invoices.xml"):
            shutil.copy(os.path.join(EXAMPLES, name), self.dir)

    def test_committed_template_is_what_the_generator_writes(self):
        out = self.path("generated.dotx")
        subprocess.run([sys.executable, os.path.join(EXAMPLES, "make_invoice_template.py"), out],
                       check=True, capture_output=True)
        with open(out, "rb") as a, open(os.path.join(EXAMPLES, "invoice.dotx"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_output_that_cannot_be_written_is_an_error(self):
        # stdout on a full device: the saved paths (or the report) are lost, so
        # the command must not end as if they had been written.
        commands = (("--version",), ("--help",), ("fields", self.path("invoice.dotx")),
                    ("paths", self.path("invoices.xml")),
                    ("check", self.path("invoices.xml"), self.path("invoice.dotx")),
                    ("merge", self.path("invoices.xml"), self.path("invoice.dotx"),
                     "--output-name", "Full"))
        for args in commands:
            with self.subTest(args=args[0]), open("/dev/full", "w") as full:
                p = subprocess.run([CORVANE, *args], stdout=full, stderr=subprocess.PIPE,
                                   timeout=120)
                err = p.stderr.decode("utf-8")
                self.assertNotEqual(p.returncode, 0, err)
                self.assertIn("corvane: cannot write to standard output: ", err)

    def test_merge_prints_each_saved_path_and_fills_the_invoices(self):
        code, out, err = run("merge", self.path("invoices.xml"), self.path("invoice.dotx"),
                             "--output-name", "Invoice")
        self.assertEqual((code, err), (0, ""))
        expected = [self.path("Invoice%d.doc" % i) for i in (1, 2, 3)]
        self.assertEqual(out.splitlines(), expected)
        docs = [fx.Saved(p) for p in expected]
        for doc in docs:
            self.assertEqual(doc.merge_fields(), [])
        first, _, third = docs
        self.assertIn("Café Zürcher Bäckerei AG", first.text)
        self.assertIn("Invoice no. 2024-0117", first.text)
        self.assertIn("Hotel Ørnen & Søn", third.text)
        # One lines-table row per <Line>; a line without <Unit> leaves its cell empty.
        lines = [doc.tables[2] for doc in docs]
        self.assertEqual([len(t) for t in lines], [3, 1, 5])
        self.assertEqual(first.tables[2][1],
                         ["LED bulb E27, 2700 K", "BLB-E27", "12", "", "9.50", "114.00"])
        self.assertEqual(third.tables[2][4][0], "Travel Genève – Lugano")
        self.assertIn("VAT 8.1 %", first.tables[3][1][0])

    def test_relative_paths_and_no_output_name(self):
        code, out, err = run("merge", "invoices.xml", "invoice.dotx", cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), ["1.doc", "2.doc", "3.doc"])
        self.assertEqual(self.docs(), ["1.doc", "2.doc", "3.doc"])

    def test_a_saved_path_with_a_line_feed_stays_one_line(self):
        code, out, err = run("merge", "invoices.xml", "invoice.dotx", "--records", "1-2",
                             "--output-name", 'line\nfeed "q"', cwd=self.dir)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), ['"line\\nfeed \\"q\\"1.doc"',
                                            '"line\\nfeed \\"q\\"2.doc"'])
        self.assertTrue(os.path.exists(self.path('line\nfeed "q"2.doc')))

    def test_sync_saves_the_same_documents(self):
        runs = []
        for flags in ([], ["--sync"]):
            code, out, err = run("merge", self.path("invoices.xml"), self.path("invoice.dotx"),
                                 "--output-name", "Invoice", *flags)
            self.assertEqual((code, err), (0, ""), flags)
            runs.append([open(p, "rb").read() for p in out.splitlines()])
        self.assertEqual(len(runs[0]), 3)
        self.assertEqual(runs[0], runs[1])

    def test_no_save_auto_writes_nothing(self):
        code, out, err = run("merge", "--no-save-auto", self.path("invoices.xml"),
                             self.path("invoice.dotx"))
        self.assertEqual((code, out, err), (0, "", ""))
        self.assertEqual(self.docs(), [])

    def test_check_finds_nothing_to_change_in_the_example(self):
        code, out, err = run("check", self.path("invoices.xml"), self.path("invoice.dotx"))
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("No problem found.", out)
        self.assertRegex(out, r"table 3 \(Line, sku, Qty, Unit, Price, Amount\) grows from 1 "
                              r"row to 3, 1, 5 rows")
        self.assertEqual(self.docs(), [])

    def test_fields_and_paths_describe_the_example(self):
        code, out, err = run("fields", self.path("invoice.dotx"))
        self.assertEqual((code, err), (0, ""))
        self.assertRegex(out, r'number <Invoices/Invoice>\s+table 1, row 1, cell 1\s+'
                              r'"Invoice no. " \[field\] ""')
        self.assertRegex(out, r"Reference <Invoices/Invoice/Customer>\s+table 1, row 2")
        self.assertIn("19 merge fields, 4 tables; no problem seen.", out)
        code, out, err = run("paths", self.path("invoices.xml"))
        self.assertEqual((code, err), (0, ""))
        self.assertIn("3 records (Invoice)", out)
        self.assertRegex(out, r"MERGEFIELD Line <Invoices/Invoice>\s+element\s+9\s+3 of 3\s+"
                              r"up to 5\s+Pendant lamp")
        self.assertRegex(out, r"MERGEFIELD sku <Invoices/Invoice/Line>\s+attribute\s+9")
        self.assertRegex(out, r"MERGEFIELD Unit <Invoices/Invoice/Line>\s+element\s+5\s+3 of 3")


class MergeEvents(TempDir):
    """Events go to standard error, one line each, exactly as raised."""

    def template(self, *blocks):
        return fx.write_template(self.path("t.dotx"), *blocks) or self.path("t.dotx")

    def test_each_event_on_its_own_line_in_order_and_exit_1(self):
        data = self.write("d.xml", "<r><a><b>1</b></a><a><b>2</b></a></r>")
        # A code of two blank-separated parts: the inventory and the clean-up trap
        # it, then the root-field step ends the run.
        template = self.template(fx.para(fx.field("MERGEFIELD b")))
        code, out, err = run("merge", data, template)
        self.assertEqual((code, out), (1, ""))
        lines = err.splitlines()
        self.assertEqual(len(lines), 3, err)
        for line, procedure in zip(lines, ["GetAllMergeFields", "CleanDoc", "ExecuteMergeXML"]):
            self.assertTrue(line.startswith("Error in %s;9;" % procedure), line)
        self.assertEqual(self.docs(), [])

    def test_shared_cell_message_follows_the_language(self):
        data = self.write("d.xml", "<r><a><b>1</b><c>2</c></a></r>")
        template = self.template(fx.table([fx.mf("b", "r/a") + fx.mf("c", "r/a")]))
        cases = [
            ((), {}, SHARED_CELL_EN),
            (("--lang", "fr-CH"), {}, SHARED_CELL_FR),
            ((), {"LANG": "de_CH.UTF-8"}, SHARED_CELL_DE),
            (("--lang", "en-US"), {"LC_ALL": "fr_FR.UTF-8"}, SHARED_CELL_EN),
            ((), {"LC_ALL": "C", "LANG": "fr_CH"}, SHARED_CELL_EN),
        ]
        for args, env, message in cases:
            with self.subTest(args=args, env=env):
                code, _, err = run("merge", *args, data, template, env=env)
                self.assertEqual(code, 1)
                self.assertEqual(err, message + "\n")

    def test_missing_data_file_is_one_event(self):
        template = self.template(fx.para(fx.mf("b", "r/a")))
        code, out, err = run("merge", self.path("nothing.xml"), template)
        self.assertEqual((code, out), (1, ""))
        self.assertEqual(len(err.splitlines()), 1)
        self.assertTrue(err.startswith("Error in ExecuteMergeXML;91;"), err)

    def test_progress_line_only_on_a_terminal(self):
        import pty
        records = "".join("<a><b>%d</b></a>" % i for i in range(40))
        data = self.write("d.xml", "<r>%s</r>" % records)
        template = self.template(fx.para(fx.mf("b", "r/a")))
        master, slave = pty.openpty()
        p = subprocess.run([CORVANE, "merge", data, template], stdout=subprocess.PIPE,
                           stderr=slave, timeout=120)
        os.close(slave)
        shown = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        os.close(master)
        self.assertEqual(p.returncode, 0)
        self.assertEqual(len(p.stdout.decode().splitlines()), 40)
        text = shown.decode()
        self.assertIn("40 of 40 records", text)
        self.assertRegex(text, r"documents/s")
        self.assertTrue(text.endswith("\r\x1b[K"), repr(text[-40:]))
        self.assertNotIn("\n", text)
        # Not a terminal: nothing at all.
        code, _, err = run("merge", data, template)
        self.assertEqual((code, err), (0, ""))

    def test_data_that_does_not_load(self):
        data = self.write("d.xml", "<r><a>1</b></r>")
        template = self.template(fx.para(fx.mf("b", "r/a")))
        code, out, err = run("merge", data, template)
        self.assertEqual((code, out), (1, ""))
        self.assertRegex(err, r"^Error in ExecuteMergeXML;91;[^\n]*d\.xml[^\n]*\n$")
        for args in (("check", data, template), ("paths", data)):
            code, out, err = run(*args)
            self.assertEqual((code, out), (1, ""))
            self.assertRegex(err, r"^corvane: the data did not load: [^\n]*d\.xml:1:[^\n]*\n$")

    def test_display_empty_fields(self):
        data = self.write("d.xml", "<r><a><b/><c>x</c></a></r>")
        template = self.template(fx.para(fx.text("["), fx.mf("b", "r/a"), fx.text("]")))
        for flag, shown in (([], "[]"), (["--display-empty-fields"], "[Field empty]"),
                            (["--display-empty-fields", "--lang", "pt-BR"], "[Campo vazio]")):
            with self.subTest(flag=flag):
                code, out, err = run("merge", *flag, data, template)
                self.assertEqual((code, err), (0, ""))
                self.assertIn(shown, fx.Saved(out.strip()).text)


# Data for the tricky cases: two records, repeated lines with children, an
# element only the first record has, one only the second has.
ORDERS = """<?xml version="1.0" encoding="UTF-8"?>
<Orders>
  <Order id="1">
    <Customer>Anna Müller</Customer>
    <Line><Qty>1</Qty><Item>Pen</Item></Line>
    <Line><Qty>2</Qty><Item>Ink</Item></Line>
    <Line><Qty>5</Qty><Item>Pad</Item></Line>
    <Note>urgent</Note>
  </Order>
  <Order id="2">
    <Customer>Bob</Customer>
    <Line><Qty>3</Qty><Item>Pad</Item></Line>
    <Gift>yes</Gift>
  </Order>
</Orders>
"""
O = "Orders/Order"
L = "Orders/Order/Line"

# name: (template blocks, what check must say (regular expressions), exit status)
CASES = {
    "clean": ([fx.para(fx.mf("Customer", O)),
               fx.table([fx.mf("Line", O), fx.mf("Qty", L), fx.mf("Item", L)])],
              [r"ok +1\. Customer <Orders/Order>.*filled in every document",
               r"table 1 \(Line, Qty, Item\) grows from 1 row to 3, 1 rows",
               r"No problem found"], 0),
    "typo": ([fx.para(fx.mf("Custmer", O))],
             [r"problem +1\. Custmer <Orders/Order>.*removed by the clean-up: the data has no "
              r"Custmer under Orders/Order",
              r"nearest: Customer <Orders/Order> \(spelling\)"], 1),
    "case": ([fx.para(fx.mf("customer", O))],
             [r"nearest: Customer <Orders/Order> \(the case differs\)"], 1),
    "short path": ([fx.para(fx.mf("Customer", "Order"))],
                   [r"nearest: Customer <Orders/Order> \(the path must start at the root "
                    r"element, Orders\)"], 1),
    "no path": ([fx.para(fx.mf("Customer"))],
                [r"write it as \" MERGEFIELD Customer <Orders/Order> \" or run corvane annotate"], 1),
    "no leading blank": ([fx.para(fx.field("MERGEFIELD Customer <Orders/Order>"))],
                         [r'problem +1\. "MERGEFIELD Customer <Orders/Order>" .*\n +the code '
                          r'does not start with a blank, so the merge reads "<Orders/Order>" as '
                          r"the field's name"], 1),
    "two blanks": ([fx.para(fx.field(" MERGEFIELD  Customer <Orders/Order> "))],
                   [r'problem +1\. " MERGEFIELD  Customer <Orders/Order> " .*removed by the '
                    r"clean-up: no node has an empty name\n +the code has two blanks in a row "
                    r"after MERGEFIELD"], 1),
    "too few parts": ([fx.para(fx.field("MERGEFIELD Customer"))],
                      [r"fewer than three blank-separated parts",
                       r"Error in GetAllMergeFields;9;"], 1),
    "first record only": ([fx.para(fx.mf("Note", O))],
                          [r"problem +1\. Note <Orders/Order>.*filled in 1 of 2 documents; "
                           r"stays a merge field in document 2",
                           r"only 1 of 2 records have Note"], 1),
    "later record only": ([fx.para(fx.mf("Gift", O))],
                          [r"removed by the clean-up: the first record has no such node "
                           r"\(record 2 is the first[^\n]*\n(?! +nearest)"], 1),
    "repeated outside a table": ([fx.para(fx.mf("Qty", L))],
                                 [r"Line repeats \(up to 3 in a row\) but this field stands "
                                  r"outside a table: only the first Line is written"], 1),
    "no field for the repeated element": (
        [fx.table([fx.mf("Qty", L), fx.mf("Item", L)])],
        [r"Line repeats, but no table holds a field for Line itself, so the rows will not "
         r"grow and each further Line is written over the first row: put "
         r"\" MERGEFIELD Line <Orders/Order> \""], 1),
    "shared cell": ([fx.table([fx.mf("Line", O), fx.mf("Qty", L) + fx.mf("Item", L)])],
                    [r"problem +3\. Item .*\n +shares its cell in the first row of table 1 with "
                     r"field 2 \(Qty <Orders/Order/Line>\)",
                     re.escape(SHARED_CELL_EN)], 1),
    "lower row": ([fx.table([fx.mf("Line", O)], [fx.mf("Qty", L)])],
                  [r"Line repeats but this field stands in row 2 of table 1",
                   r"Error in CellField;"], 1),
}


class CheckExplains(TempDir):
    """What check says about the layouts and codes that other word processors lead
    people to: a header row above the repeating row, quoted and bare codes."""

    def test_header_row_and_quoted_codes(self):
        data = self.write("d.xml", "<Orders><Order id='1'><Line><SKU>L1</SKU></Line>"
                                   "<Line><SKU>B2</SKU></Line></Order></Orders>")
        template = self.path("t.dotx")
        fx.write_template(
            template,
            fx.table([fx.text("Line"), fx.text("SKU")],
                     [fx.mf("Line", "Orders/Order"), fx.mf("SKU", "Orders/Order/Line")]),
            fx.para(fx.field(' MERGEFIELD "id <Orders/Order>" ')),
            fx.para(fx.mf("id")))
        code, out, _ = run("check", data, template)
        self.assertEqual(code, 1)
        lines = out.splitlines()
        header = [l for l in lines if "[table 1, row 2]" in l]
        self.assertEqual(len(header), 2, out)
        for line in header:
            self.assertTrue(line.startswith("problem"), line)
            self.assertIn("but not as the template means it", line)
        self.assertIn("the repeating fields must stand in the table's first row; put the header "
                      "in its own table above, with a paragraph between", out)
        self.assertEqual(out.count('write it as " MERGEFIELD id <Orders/Order> " or run corvane '
                                   'annotate'), 2, out)
        self.assertNotIn("spelling", out)
        self.assertIn("The requested cell (row 2, cell 0) of table 1 does not exist", out)

    def test_text_a_field_does_not_show(self):
        data = self.write("d.xml", "<R><r><a><![CDATA[cdata]]></a><b><!-- c -->text</b>"
                                   "<c><i/>tail</c><d>shown</d></r><r><a>plain</a></r></R>")
        template = self.path("t.dotx")
        fx.write_template(template, fx.para(*(fx.mf(n, "R/r") for n in "abcd")))
        code, out, _ = run("check", data, template)
        self.assertEqual(code, 1)
        for name, first, count in (("a", "a CDATA section", 2), ("b", "a comment", 1),
                                   ("c", "an element", 1)):
            self.assertIn("%s: 1 of %d nodes hold text that the field does not show: the first "
                          "of them starts with %s" % (name, count, first), out)
        self.assertNotIn("d: ", out)  # text that comes first is shown

    def test_fields_the_merge_never_sees_and_records_past_the_count(self):
        template = self.path("t.dotx")
        text_box = ('<w:r><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml"><v:textbox>'
                    '<w:txbxContent><w:p>%s</w:p></w:txbxContent></v:textbox></v:shape>'
                    '</w:pict></w:r>' % fx.mf("a", "R/r"))
        fx.write_template(template, fx.para(fx.mf("a", "R/r")), fx.para(text_box))
        # A header that relates to the main part, as Word writes one.
        with zipfile.ZipFile(template) as z:
            parts = {n: z.read(n) for n in z.namelist()}
        parts["word/header1.xml"] = (
            '<w:hdr xmlns:w="%s"><w:p>%s</w:p></w:hdr>' % (fx.W, fx.mf("a", "R/r"))).encode()
        parts["word/_rels/document.xml.rels"] = (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships/header" Target="header1.xml"/></Relationships>').encode()
        with zipfile.ZipFile(template, "w", zipfile.ZIP_DEFLATED) as z:
            for name, content in parts.items():
                z.writestr(name, content)
        data = self.write("d.xml", "<R>%s</R>" % ("<r><a>x</a></r>" * 32770))
        code, out, _ = run("check", data, template, "--output-name", "D")
        self.assertEqual(code, 1)
        self.assertIn('not merged: the field " MERGEFIELD a <R/r> " stands in a text box '
                      '(word/document.xml)', out)
        self.assertIn("stands in a header (word/header1.xml)", out)
        self.assertIn("records 32768 to 32770 get no document", out)
        self.assertIn("the merge will write %s to %s" % (self.path("D1.doc"),
                                                         self.path("D32767.doc")), out)
        # What check foresaw is what the merge writes (the last records of the run).
        code, out, _ = run("merge", data, template, "--output-name", "D", "--records", "32766-")
        self.assertEqual(code, 1)
        self.assertEqual(out.splitlines(), [self.path("D32766.doc"), self.path("D32767.doc")])
        self.assertFalse(os.path.exists(self.path("D32768.doc")))


class MergeWarnings(TempDir):
    """What a merge says it left out, --strict and --quiet."""

    DATA = ("<Orders><Order><Name>Ann</Name><Note>n1</Note></Order>"
            "<Order><Name>Bob</Name></Order><Order><Name>Cy</Name></Order></Orders>")

    def setUp(self):
        super().setUp()
        self.data = self.write("d.xml", self.DATA)
        self.template = self.path("t.dotx")
        fx.write_template(self.template, fx.para(fx.text("Dear "), fx.mf("Name", "Orders/Order"),
                                                 fx.mf("Custmer", "Orders/Order")),
                          fx.para(fx.mf("Note", "Orders/Order")))

    def test_warnings_name_each_kind_of_loss_and_leave_the_exit_status(self):
        for jobs in ("1", "2"):
            with self.subTest(jobs=jobs):
                code, out, err = run("merge", self.data, self.template, "--output-name", "W" + jobs,
                                     "--jobs", jobs)
                self.assertEqual(code, 0)
                self.assertEqual(len(out.splitlines()), 3)
                self.assertEqual(err.splitlines(), [
                    "corvane: warning: the clean-up removed 1 merge field from every document, as "
                    "no node of the first record matches it; run corvane check with the same data "
                    "and template to see which and why",
                    "corvane: warning: 2 documents kept 2 merge fields unfilled, as their records "
                    "lack the node; run corvane check with the same data and template to see "
                    "which"])
        code, out, err = run("merge", self.data, self.template, "--quiet")
        self.assertEqual((code, err), (0, ""))
        empty = self.write("empty.xml", "<Orders/>")
        code, out, err = run("merge", empty, self.template)
        self.assertEqual((code, out), (0, ""))
        self.assertIn("corvane: warning: the data has no records", err)

    def test_strict_writes_nothing_when_something_would_be_lost(self):
        code, out, err = run("merge", self.data, self.template, "--strict", "--output-name", "S")
        self.assertEqual((code, out), (1, ""))
        self.assertIn("corvane: strict: field 2 ( MERGEFIELD Custmer <Orders/Order> ): removed by "
                      "the clean-up", err)
        self.assertIn("corvane: strict: field 3 ( MERGEFIELD Note <Orders/Order> ): filled in 1 of "
                      "3 documents", err)
        self.assertTrue(err.endswith("corvane: --strict: nothing was written; run corvane check "
                                     "with the same data and template for the reasons\n"), err)
        self.assertEqual(self.docs(), [])
        clean = self.path("clean.dotx")
        fx.write_template(clean, fx.para(fx.mf("Name", "Orders/Order")))
        code, out, err = run("merge", self.data, clean, "--strict", "--output-name", "S")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(self.docs(), ["S1.doc", "S2.doc", "S3.doc"])


class CheckAgainstMerge(TempDir):
    """check's predictions, case by case, against the documents merge writes."""

    def test_predictions_agree_with_the_merge(self):
        for name, (blocks, expected, status) in CASES.items():
            with self.subTest(case=name):
                case = os.path.join(self.dir, name.replace(" ", "_"))
                os.mkdir(case)
                data = os.path.join(case, "orders.xml")
                with open(data, "w", encoding="utf-8") as f:
                    f.write(ORDERS)
                template = os.path.join(case, "t.dotx")
                fx.write_template(template, *blocks)

                code, report, err = run("check", data, template)
                self.assertEqual((code, err), (status, ""), report)
                for pattern in expected:
                    self.assertRegex(report, pattern)
                self.assertEqual([f for f in os.listdir(case) if f.endswith(".doc")], [])

                code, out, err = run("merge", data, template)
                self.assertEqual(code, 1 if "The merge will report:" in report else 0, err)
                saved = [fx.Saved(p) for p in out.splitlines()]
                self.assertAgree(report, saved, err)

    def assertAgree(self, report, saved, merge_err):
        left = [doc.merge_fields() for doc in saved]
        for m in re.finditer(r"^(?:ok|problem) +\d+\. (.+?)  \[[^\]]*\]: (.*)$", report, re.M):
            field, summary = m.group(1), m.group(2)
            if field.startswith('"'):
                continue
            stays = [i + 1 for i, fields in enumerate(left) if field in fields]
            if summary.startswith("filled in every document") or \
                    summary.startswith("removed by the clean-up"):
                self.assertEqual(stays, [], field)
            found = re.search(r"stays a merge field in documents? ([\d, ]+)", summary)
            if found:
                self.assertEqual(stays, [int(n) for n in found.group(1).split(", ")], field)
        for m in re.finditer(r"^rows +table (\d+) .* to ([\d, ]+) rows in", report, re.M):
            table = int(m.group(1)) - 1
            self.assertEqual([len(doc.tables[table]) for doc in saved],
                             [int(n) for n in m.group(2).split(", ")])
        events = []
        if "The merge will report:" in report:
            tail = report.split("The merge will report:\n")[1].split("\n\n")[0]
            events = [line[2:] for line in tail.split("\n")]
        self.assertEqual(events, [line for line in merge_err.splitlines()
                                  if not line.startswith("corvane: warning: ")])



def read_registry(path):
    """The registry file's keys, lower-cased, each with its values as written."""
    keys = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                current = keys.setdefault(line[1:-1].lower(), {})
            elif current is not None and line[:1] in ("@", '"'):
                name, _, value = line.partition("=")
                current[name] = value
    return keys


class Registration(TempDir):
    """`corvane register` and `unregister` against a registry file of the test's own."""

    CLSID = "{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}"
    CLASSES = "hkey_current_user\\software\\classes\\"
    OTHER = ("Windows Registry Editor Version 5.00\n\n"
             "[HKEY_CURRENT_USER\\Software\\Classes\\Other.Class]\n"
             "@=\"other\"\n"
             "\"Count\"=dword:00000003\n")

    def test_register_and_unregister_keep_the_other_entries(self):
        # CORVANE_REGISTRY empty: the file goes under XDG_CONFIG_HOME, in a folder
        # the command makes.
        env = {"CORVANE_REGISTRY": "", "XDG_CONFIG_HOME": self.path("config")}
        registry = self.path(os.path.join("config", "corvane", "registry.reg"))
        os.makedirs(os.path.dirname(registry))
        with open(registry, "w", encoding="utf-8") as f:
            f.write(self.OTHER)

        code, out, err = run("register", env=env)
        self.assertEqual((code, err), (0, ""))
        m = re.fullmatch(r"registered Corvane\.MergeWordXML (\{[0-9A-F-]+\}) -> (/\S+) in (\S+)\n",
                         out)
        self.assertIsNotNone(m, out)
        self.assertEqual(m.group(1), self.CLSID)
        self.assertEqual(m.group(3), registry)
        library = m.group(2)
        self.assertTrue(os.path.basename(library).startswith("libcorvane.so"), library)
        self.assertTrue(os.path.isfile(library), library)
        keys = read_registry(registry)
        ours = self.CLASSES + "clsid\\" + self.CLSID.lower()
        self.assertEqual(keys[ours + "\\inprocserver32"],
                         {"@": '"%s"' % library, '"ThreadingModel"': '"Apartment"'})
        self.assertEqual(keys[self.CLASSES + "corvane.mergewordxml\\clsid"],
                         {"@": '"%s"' % self.CLSID})
        self.assertEqual(keys[self.CLASSES + "other.class"],
                         {"@": '"other"', '"Count"': "dword:00000003"})
        # The type library is the one beside the library.
        tlb = os.path.join(os.path.dirname(library), "corvane.tlb")
        self.assertTrue(os.path.isfile(tlb), tlb)
        self.assertEqual(keys[self.CLASSES + "typelib\\{527eb2e3-f426-4a6c-8868-4fab75ecd8c0}"
                              "\\1.0\\409\\linux64"], {"@": '"%s"' % tlb})
        with open(registry, encoding="utf-8") as f:
            once = f.read()

        # A copy of the library without its type library registers nothing.
        alone = self.path("alone")
        os.mkdir(alone)
        shutil.copy(library, alone)
        code, out, err = run("register", "--library",
                             os.path.join(alone, os.path.basename(library)), env=env)
        self.assertEqual((code, out), (1, ""))
        self.assertIn("0x80040200 (the type library could not be registered): no corvane.tlb "
                      "beside " + alone, err)
        with open(registry, encoding="utf-8") as f:
            self.assertEqual(f.read(), once)

        code, out, err = run("register", env=env)
        self.assertEqual((code, err), (0, ""))
        with open(registry, encoding="utf-8") as f:
            self.assertEqual(f.read(), once)

        code, out, err = run("unregister", env=env)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "unregistered Corvane.MergeWordXML %s from %s\n"
                         % (self.CLSID, registry))
        with open(registry, encoding="utf-8") as f:
            self.assertEqual(f.read(), self.OTHER)
        code, out, err = run("unregister", env=env)
        self.assertEqual((code, out, err),
                         (0, "Corvane.MergeWordXML was not registered in %s\n" % registry, ""))

    def test_failures_give_one_line_with_the_result_code(self):
        text = "[HKEY_CURRENT_USER\\Software\\Classes\\X]\n@=\"open\n"
        registry = self.write("registry.reg", text)
        env = {"CORVANE_REGISTRY": registry}
        cases = [
            (("register",), "0x80040153", registry + ":2:"),
            (("unregister",), "0x80040153", "closing quote"),
            (("register", "--library", self.path("missing.so")), "0x800401F8", "missing.so"),
        ]
        for args, result, reason in cases:
            with self.subTest(args=args):
                code, out, err = run(*args, env=env)
                self.assertEqual((code, out), (1, ""))
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertTrue(lines[0].startswith("corvane: cannot "), err)
                self.assertIn(result, lines[0])
                self.assertIn(reason, lines[0])
        with open(registry, encoding="utf-8") as f:
            self.assertEqual(f.read(), text)
        for args in (("register", "extra"), ("unregister", "--library"), ("register", "--bogus")):
            with self.subTest(args=args):
                code, out, err = run(*args, env=env)
                self.assertEqual((code, out), (2, ""))
                self.assertEqual(len(err.splitlines()), 2, err)


if __name__ == "__main__":
    unittest.main()
