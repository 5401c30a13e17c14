"""Word mode through the command: the invoice a word-processor user makes, merged,
checked, split over threads and record ranges, and opened by LibreOffice; the
templates shipped with the project merged in Word mode too."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import docx_files as D  # noqa: E402

CORVANE = os.environ.get("CORVANE", "corvane")
SOURCE = os.environ.get("CORVANE_SOURCE",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

W_NS = D.W_NS
R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
WML = "application/vnd.openxmlformats-officedocument.wordprocessingml."
II = "Invoices/Invoice"


def code(c):
    return '<w:r><w:instrText xml:space="preserve">%s</w:instrText></w:r>' % escape(c)


def begin():
    return '<w:r><w:fldChar w:fldCharType="begin"/></w:r>'


def end(shown):
    return ('<w:r><w:fldChar w:fldCharType="separate"/></w:r>'
            '<w:r><w:t xml:space="preserve">%s</w:t></w:r>'
            '<w:r><w:fldChar w:fldCharType="end"/></w:r>') % escape(shown)


def mf(name, path, switches=""):
    return begin() + code(" MERGEFIELD %s <%s> %s" % (name, path, switches)) + end("\u00ab%s\u00bb" % name)


def write_package(path, body, header, footer, footnote):
    """A template with one section whose default header and footer are `header`
    and `footer`, and footnote 1 holding `footnote` (paragraphs' XML)."""
    ns = 'xmlns:w="%s" xmlns:r="%s"' % (W_NS, R_NS)
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org'
            '/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.'
            'openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="app'
            'lication/xml"/><Override PartName="/word/document.xml" ContentType="' + WML +
            'template.main+xml"/><Override PartName="/word/header1.xml" ContentType="' + WML +
            'header+xml"/><Override PartName="/word/footer1.xml" ContentType="' + WML +
            'footer+xml"/><Override PartName="/word/footnotes.xml" ContentType="' + WML +
            'footnotes+xml"/></Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxml'
            'formats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + REL +
            'officeDocument" Target="word/document.xml"/></Relationships>',
        "word/_rels/document.xml.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxml'
            'formats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="' + REL + 'header" Target="header1.xml"/>'
            '<Relationship Id="rId2" Type="' + REL + 'footer" Target="footer1.xml"/>'
            '<Relationship Id="rId3" Type="' + REL + 'footnotes" Target="footnotes.xml"/>'
            '</Relationships>',
        "word/document.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s><w:body>%s'
            '<w:sectPr><w:headerReference w:type="default" r:id="rId1"/>'
            '<w:footerReference w:type="default" r:id="rId2"/></w:sectPr></w:body></w:document>'
            % (ns, body),
        "word/header1.xml": '<?xml version="1.0" encoding="UTF-8"?><w:hdr %s>%s</w:hdr>'
                            % (ns, header),
        "word/footer1.xml": '<?xml version="1.0" encoding="UTF-8"?><w:ftr %s>%s</w:ftr>'
                            % (ns, footer),
        "word/footnotes.xml":
            '<?xml version="1.0" encoding="UTF-8"?><w:footnotes %s>'
            '<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p>'
            '</w:footnote><w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r>'
            '<w:continuationSeparator/></w:r></w:p></w:footnote>'
            '<w:footnote w:id="1">%s</w:footnote></w:footnotes>' % (ns, footnote),
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data.encode("utf-8"))


def invoice_template(path, amounts='#,##0.00'):
    """Amounts in the picture `amounts`, written as a user of the merge's
    language writes it (its decimal and thousands separators)."""
    line = II + "/Line"
    body = "".join([
        D.para(mf("company", "Invoices")),
        D.para(D.text("Date: "), mf("date", II, '\\@ "d MMMM yyyy"')),
        D.para(mf("Reference", II, '\\b "Ref: "')),
        D.para(D.text("Payment within 30 days"), '<w:r><w:footnoteReference w:id="1"/></w:r>'),
        D.table([D.text("Item"), D.text("Qty"), D.text("Amount")],
                [mf("Item", line), mf("Qty", line), mf("Amount", line, '\\# "%s"' % amounts)],
                [D.text("Total"), "", mf("Total", II, '\\# "%s"' % amounts)]),
        D.para(begin(), code(" IF "), mf("country", II),
               code(' = "CH" "VAT included" "Export without VAT" '), end("x")),
        D.para(D.text("Record "), begin(), code(" MERGEREC "), end("1")),
    ])
    write_package(path, body,
                  D.para(D.text("Customer: "), mf("Name", II + "/Customer", "\\* Upper")),
                  D.para(D.text("Invoice "), mf("number", II)),
                  D.para(D.text("Bank: "), mf("bank", "Invoices")))


# The first invoice has no Reference, which the later ones have.
INVOICES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Invoices company="Corvane Lamps" bank="Alpenbank, IBAN CH93 0070 0110">'
    '<Invoice number="2026-0117" date="2026-03-04" country="CH">'
    '<Customer><Name>Café Zürcher</Name></Customer>'
    '<Line><Item>Pendant lamp</Item><Qty>4</Qty><Amount>1234.5</Amount></Line>'
    '<Line><Item>LED bulb</Item><Qty>12</Qty><Amount>96</Amount></Line>'
    '<Total>1330.5</Total></Invoice>'
    '<Invoice number="2026-0118" date="2026-12-24" country="AT">'
    '<Customer><Name>Haus am See</Name></Customer><Reference>po-77</Reference>'
    '<Line><Item>Floor lamp</Item><Qty>1</Qty><Amount>2500</Amount></Line>'
    '<Total>2500</Total></Invoice>'
    '<Invoice number="2026-0119" date="2027-01-05T09:30:00Z" country="CH">'
    '<Customer><Name>Bäckerei Roth</Name></Customer><Reference>R-3</Reference>'
    '<Line><Item>Wall lamp</Item><Qty>2</Qty><Amount>-12.5</Amount></Line>'
    '<Line><Item>Cable</Item><Qty>30</Qty><Amount>1e3</Amount></Line>'
    '<Line><Item>Switch</Item><Qty>3</Qty><Amount>0</Amount></Line>'
    '<Total>987.5</Total></Invoice></Invoices>')


def story_text(main, rows, total, ref, number, customer, date, vat, record):
    """The stories of one invoice as Word's mail merge gives them."""
    return "\n".join(
        ["== main word/document.xml", "Corvane Lamps", "Date: " + date, ref,
         "Payment within 30 days", "Item | Qty | Amount"] + rows +
        ["Total |  | " + total, vat, "Record %d" % record,
         "== header word/header1.xml", "Customer: " + customer,
         "== footer word/footer1.xml", "Invoice " + number,
         "== footnotes word/footnotes.xml", "-- note 1", "Bank: Alpenbank, IBAN CH93 0070 0110"])


EXPECTED = [
    story_text(None, ["Pendant lamp | 4 | 1,234.50", "LED bulb | 12 | 96.00"], "1,330.50", "",
               "2026-0117", "CAFÉ ZÜRCHER", "4 March 2026", "VAT included", 1),
    story_text(None, ["Floor lamp | 1 | 2,500.00"], "2,500.00", "Ref: po-77", "2026-0118",
               "HAUS AM SEE", "24 December 2026", "Export without VAT", 2),
    story_text(None, ["Wall lamp | 2 | -12.50", "Cable | 30 | 1,000.00", "Switch | 3 | 0.00"],
               "987.50", "Ref: R-3", "2026-0119", "BÄCKEREI ROTH", "5 January 2027",
               "VAT included", 3),
]


def run(*args, cwd=None):
    return subprocess.run([CORVANE] + list(args), capture_output=True, text=True, cwd=cwd)


def stories(path):
    with zipfile.ZipFile(path) as z:
        return D.stories_of(z)


def entries(path):
    with zipfile.ZipFile(path) as z:
        return {name: z.read(name) for name in z.namelist()}


class WordModeCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-word-mode-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.data = os.path.join(self.dir, "invoices.xml")
        with open(self.data, "w", encoding="utf-8") as f:
            f.write(INVOICES)
        self.template = self.folder("serial")

    def folder(self, name, amounts='#,##0.00'):
        """A folder of its own with the invoice template in it."""
        path = os.path.join(self.dir, name)
        os.makedirs(path)
        template = os.path.join(path, "invoice.dotx")
        invoice_template(template, amounts)
        return template

    def merge(self, template, *options):
        result = run("merge", "--mode", "word", "--output-name", "Invoice", *options,
                     self.data, template)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result


class WordModeInvoice(WordModeCase):
    def test_every_record_reads_as_word_merges_it(self):
        result = self.merge(self.template)
        folder = os.path.dirname(self.template)
        saved = [os.path.join(folder, "Invoice%d.doc" % i) for i in (1, 2, 3)]
        self.assertEqual(result.stdout.splitlines(), saved)
        for path, expected in zip(saved, EXPECTED):
            self.assertEqual(stories(path), expected)
            with zipfile.ZipFile(path) as z:
                self.assertEqual(D.problems_of(z), [])
        # Record 1 lacks the Reference the others have: empty there only, and told.
        self.assertIn("1 document left 1 merge field empty", result.stderr)

    def test_language_gives_month_names_and_separators(self):
        # A German user writes the picture with German separators.
        template = self.folder("de", amounts="#.##0,00")
        self.merge(template, "--lang", "de-DE")
        first = stories(os.path.join(os.path.dirname(template), "Invoice1.doc"))
        self.assertIn("Date: 4 März 2026", first)
        self.assertIn("Pendant lamp | 4 | 1.234,50", first)

    def test_threads_and_ranges_give_the_serial_documents(self):
        # One template (the documents name it), its runs saved in folders under it.
        folder = os.path.dirname(self.template)
        for run_name, options in (("serial", ()), ("threads", ("--jobs", "2")),
                                  ("ranged", ("--records", "2-3"))):
            os.makedirs(os.path.join(folder, run_name))
            result = run("merge", "--mode", "word", "--output-name", run_name + "/Invoice",
                         *options, self.data, self.template)
            self.assertEqual(result.returncode, 0, result.stderr)
        serial = os.path.join(folder, "serial")
        for run_name, numbers in (("threads", (1, 2, 3)), ("ranged", (2, 3))):
            for i in numbers:
                name = "Invoice%d.doc" % i
                self.assertEqual(entries(os.path.join(folder, run_name, name)),
                                 entries(os.path.join(serial, name)), run_name + "/" + name)
        self.assertFalse(os.path.exists(os.path.join(folder, "ranged", "Invoice1.doc")))

    def test_classic_mode_is_the_default_and_merges_the_main_text_only(self):
        result = run("merge", "--output-name", "Invoice", self.data, self.template)
        classic = stories(os.path.join(os.path.dirname(self.template), "Invoice2.doc"))
        # Unchanged: the header row above the repeating one fails there.
        self.assertEqual(result.returncode, 1)
        self.assertIn("Error in CellField;5020;", result.stderr)
        self.assertIn("{MERGEFIELD Name <Invoices/Invoice/Customer> \\* Upper}", classic)
        # The first record lacks Reference: the clean-up takes it from every document.
        self.assertNotIn("po-77", classic)
        self.assertEqual(run("merge", "--mode", "fancy", self.data, self.template).returncode, 2)

    def test_libreoffice_opens_the_documents(self):
        soffice = shutil.which("soffice")
        if not soffice:
            self.skipTest("soffice is not installed")
        self.merge(self.template)
        folder = os.path.dirname(self.template)
        out = os.path.join(self.dir, "txt")
        docs = []
        for i in (1, 2, 3):
            # LibreOffice picks the format from the content; it wants a known extension.
            docx = os.path.join(self.dir, "Invoice%d.docx" % i)
            shutil.copy(os.path.join(folder, "Invoice%d.doc" % i), docx)
            docs.append(docx)
        profile = "file://" + os.path.join(self.dir, "profile")
        result = subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless",
                                 "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out]
                                + docs, capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(out, "Invoice1.txt"), encoding="utf-8-sig") as f:
            text = f.read()
        for expected in ("Date: 4 March 2026", "1,234.50", "VAT included", "Record 1"):
            self.assertIn(expected, text)
        with open(os.path.join(out, "Invoice2.txt"), encoding="utf-8-sig") as f:
            self.assertIn("Ref: po-77", f.read())


class WordModeCheck(WordModeCase):
    def test_check_tells_each_records_values_story_by_story(self):
        result = run("check", "--mode", "word", self.data, self.template)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        out = result.stdout
        self.assertIn("header (word/header1.xml):", out)
        self.assertIn('{MERGEFIELD Amount <Invoices/Invoice/Line> \\# "#,##0.00"}  merged, '
                      'switches \\# "#,##0.00"', out)
        self.assertIn('value    header (word/header1.xml): {MERGEFIELD Name '
                      '<Invoices/Invoice/Customer> \\* Upper} -> "CAFÉ ZÜRCHER"', out)
        self.assertIn("rows     main (word/document.xml): the row of Invoices/Invoice/Line "
                      "repeats: 3 rows", out)
        self.assertIn("empty    main (word/document.xml): {MERGEFIELD Reference", out)

    def test_strict_counts_a_field_a_record_lacks(self):
        result = run("check", "--mode", "word", "--strict", self.data, self.template)
        self.assertEqual(result.returncode, 1)
        self.assertIn("problem  main (word/document.xml): {MERGEFIELD Reference", result.stdout)
        merge = run("merge", "--mode", "word", "--strict", "--output-name", "Invoice",
                    self.data, self.template)
        self.assertEqual(merge.returncode, 1)
        self.assertIn("record 1, main (word/document.xml)", merge.stderr)
        self.assertEqual(merge.stdout, "")
        self.assertFalse(os.path.exists(
            os.path.join(os.path.dirname(self.template), "Invoice1.doc")))

    def test_json_and_what_does_not_fit(self):
        data = INVOICES.replace("<Total>2500</Total>", "<Total>n/a</Total>")
        with open(self.data, "w", encoding="utf-8") as f:
            f.write(data)
        result = run("check", "--mode", "word", "--json", self.data, self.template)
        self.assertEqual(result.returncode, 1)
        report = json.loads(result.stdout)
        self.assertEqual(report["mode"], "word")
        self.assertEqual(report["records"], 3)
        second = report["documents"][1]
        self.assertIn({"story": "main (word/document.xml)",
                       "code": ' MERGEFIELD Total <Invoices/Invoice> \\# "#,##0.00"',
                       "result": "n/a"}, second["fields"])
        self.assertTrue(any("n/a" in w for w in second["warnings"]), second["warnings"])
        self.assertEqual([e["name"] for e in report["documents"][0]["empty"]], ["Reference"])
        # The merge writes the value as it is and says so once, after the run.
        merged = self.merge(self.template)
        self.assertIn("n/a", merged.stderr)

    def test_unsupported_kinds_are_named(self):
        template = os.path.join(self.dir, "ask.dotx")
        D.write_template(template, D.para(D.field(" ASK price \"Price?\" ")),
                         D.para(D.mf("number", II)))
        check = run("check", "--mode", "word", self.data, template)
        self.assertEqual(check.returncode, 1)
        self.assertIn("problem  {ASK price \"Price?\"}  not supported", check.stdout)
        merge = run("merge", "--mode", "word", self.data, template)
        self.assertEqual(merge.returncode, 0, merge.stderr)
        self.assertEqual(merge.stderr.count("ASK fields are not supported"), 1, merge.stderr)


class WordModeLimits(WordModeCase):
    def test_fields_nested_far_too_deep_are_an_error_not_a_crash(self):
        depth = 100000
        for kind, expected in (("MERGEFIELD number <Invoices/Invoice>", "MERGEFIELD number"),
                               ("HYPERLINK", "HYPERLINK")):
            with self.subTest(kind=kind):
                template = os.path.join(self.dir, "deep.dotx")
                D.write_template(template, D.para(
                    ('<w:r><w:fldChar w:fldCharType="begin"/></w:r>' + code(" %s " % kind))
                    * depth + '<w:r><w:fldChar w:fldCharType="end"/></w:r>' * depth))
                for command in (("merge", "--records", "1"), ("check",)):
                    result = run(command[0], "--mode", "word", *command[1:], self.data, template)
                    self.assertEqual(result.returncode, 1, result.stderr)  # not a signal
                    self.assertIn("Error in MergeRecordWordMode;6;Overflow: fields are nested "
                                  "more than 64 deep in one another (the field \" " + expected,
                                  result.stdout + result.stderr)


class WordModeShippedTemplates(unittest.TestCase):
    """The templates the project ships merge in Word mode without an error."""

    def test_example_invoice(self):
        with tempfile.TemporaryDirectory() as folder:
            template = os.path.join(folder, "invoice.dotx")
            shutil.copy(os.path.join(SOURCE, "examples", "invoice.dotx"), template)
            data = os.path.join(SOURCE, "examples", "invoices.xml")
            result = run("merge", "--mode", "word", "--output-name", "Out", data, template)
            self.assertEqual(result.returncode, 0, result.stderr)
            saved = result.stdout.splitlines()
            self.assertTrue(saved)
            for path in saved:
                with zipfile.ZipFile(path) as z:
                    self.assertEqual(D.problems_of(z), [])
                    # No document shows a field's placeholder.
                    self.assertNotIn("{MERGEFIELD", D.stories_of(z))


if __name__ == "__main__":
    unittest.main()
