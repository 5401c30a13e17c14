"""`--json` of check, fields, paths and annotate: one JSON document on stdout that
Python's json module reads, saying what the table says.

Run by ctest with CORVANE (the command) and CORVANE_SOURCE (the source tree) set.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import docx_files as fx  # noqa: E402

CORVANE = os.environ.get("CORVANE", "corvane")
SOURCE = os.environ.get("CORVANE_SOURCE",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DATA = os.path.join(SOURCE, "examples", "invoices.xml")
TEMPLATE = os.path.join(SOURCE, "examples", "invoice.dotx")


def run_json(*args):
    p = subprocess.run([CORVANE, *args, "--json"], capture_output=True, timeout=120)
    return p.returncode, json.loads(p.stdout.decode("utf-8")), p.stderr.decode("utf-8")


class JsonOutput(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-json-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_the_example_as_scripts_read_it(self):
        status, fields, _ = run_json("fields", TEMPLATE)
        self.assertEqual((status, fields["problems"]), (0, 0))
        names = [(f["name"], f["path"]) for f in fields["fields"]]
        self.assertIn(("Qty", "Invoices/Invoice/Line"), names)
        qty = fields["fields"][names.index(("Qty", "Invoices/Invoice/Line"))]
        self.assertEqual((qty["row"] > 0, qty["cell"] > 0, qty["problems"]), (True, True, []))
        self.assertEqual([t["table"] for t in fields["tables"]],
                         list(range(1, len(fields["tables"]) + 1)))

        status, paths, _ = run_json("paths", DATA)
        self.assertEqual((status, paths["root"], paths["records"]), (0, "Invoices", 3))
        by_code = {p["code"]: p for p in paths["paths"]}
        self.assertEqual(by_code["MERGEFIELD Invoice <Invoices>"]["kind"], "record")
        sku = by_code["MERGEFIELD sku <Invoices/Invoice/Line>"]
        self.assertEqual((sku["kind"], sku["records"]), ("attribute", 3))
        # Every field of the template names a node the data offers.
        for name, path in names:
            self.assertIn("MERGEFIELD %s <%s>" % (name, path), by_code)

        status, check, _ = run_json("check", DATA, TEMPLATE)
        self.assertEqual((status, check["problems"], check["documents"]), (0, 0, 3))
        self.assertEqual({f["status"] for f in check["fields"]}, {"filled"})
        self.assertEqual(len(check["fields"]), len(fields["fields"]))
        lines = [t for t in check["tables"] if "Qty" in t["first_row_fields"]]
        self.assertEqual(len(lines), 1)
        self.assertEqual(len(lines[0]["rows"]), 3)

    def test_problems_are_in_the_document_and_the_exit_status(self):
        template = os.path.join(self.dir, "t.dotx")
        fx.write_template(template, fx.para(fx.field("MERGEFIELD Name <Invoices/Invoice>")),
                          fx.para(fx.mf("Custmer", "Invoices/Invoice")),
                          fx.para(fx.mf("Name")))
        status, fields, _ = run_json("fields", template)
        self.assertEqual((status, fields["problems"]), (1, 1))
        self.assertIn("does not start with a blank", fields["fields"][0]["problems"][0])

        status, check, _ = run_json("check", DATA, template)
        self.assertEqual(status, 1)
        self.assertGreater(check["problems"], 0)
        custmer = check["fields"][1]
        self.assertEqual((custmer["status"], custmer["problem"]), ("removed", True))
        self.assertTrue(any("Customer" in n for n in custmer["notes"]), custmer)

        status, report, _ = run_json("annotate", template, DATA, "-o",
                                     os.path.join(self.dir, "a.dotx"))
        self.assertEqual(status, 0)
        self.assertEqual([f["outcome"] for f in report["fields"]],
                         ["completed", "kept", "completed"])
        self.assertEqual(report["fields"][2]["new_code"],
                         " MERGEFIELD Name <Invoices/Invoice/Customer> ")
        self.assertEqual(report["written"], os.path.join(self.dir, "a.dotx"))


if __name__ == "__main__":
    unittest.main()
