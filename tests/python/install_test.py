"""Installing the Python client as a user does: pip builds it from python/ with no
build isolation and no index, and the installed copy, away from the source tree,
merges through the built library.

Run by ctest with CORVANE_LIBRARY and CORVANE_SOURCE set, and without python/ on
PYTHONPATH, so the import can only find the installed copy.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE = os.environ["CORVANE_SOURCE"]
LIBRARY = os.environ["CORVANE_LIBRARY"]


def pip(*args):
    return subprocess.run([sys.executable, "-m", "pip", "--disable-pip-version-check",
                           "--no-cache-dir", *args],
                          capture_output=True, text=True, check=False)


class Install(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-pip-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        # pip builds in the source folder's copy; nothing may be left in python/.
        self.before = sorted(os.listdir(os.path.join(SOURCE, "python")))

    def test_installed_copy_merges_the_example(self):
        target = os.path.join(self.dir, "site")
        done = pip("install", "--no-build-isolation", "--no-index", "--target", target,
                   os.path.join(SOURCE, "python"))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(SOURCE, "python"))), self.before)

        work = os.path.join(self.dir, "work")
        os.mkdir(work)
        for name in ("invoices.xml", "invoice.dotx"):
            shutil.copy(os.path.join(SOURCE, "examples", name), work)
        script = (
            "import corvane, os, sys\n"
            "assert corvane.__file__.startswith(sys.argv[1]), corvane.__file__\n"
            "corvane.register(os.environ['CORVANE_LIBRARY'])\n"
            "with corvane.Dispatch('Corvane.MergeWordXML') as m:\n"
            "    m.saveAuto = True\n"
            "    m.OutputFileName = 'Out'\n"
            "    m.ExecuteMergeXML('invoices.xml', 'invoice.dotx')\n"
            "print(corvane.__version__)\n")
        env = dict(os.environ, PYTHONPATH=target,
                   CORVANE_REGISTRY=os.path.join(self.dir, "registry.reg"))
        run = subprocess.run([sys.executable, "-c", script, target], cwd=work, env=env,
                             capture_output=True, text=True, check=False)
        self.assertEqual(run.returncode, 0, run.stderr)
        # The project's version, fixed into the installed copy.
        self.assertEqual(run.stdout.strip(), os.environ["CORVANE_VERSION"])
        with open(os.path.join(target, "corvane", "_version.py"), encoding="utf-8") as f:
            self.assertEqual(f.read(), '__version__ = "%s"\n' % os.environ["CORVANE_VERSION"])
        outputs = sorted(n for n in os.listdir(work) if n.startswith("Out"))
        self.assertEqual(outputs, ["Out1.doc", "Out2.doc", "Out3.doc"])
        for name in outputs:
            with zipfile.ZipFile(os.path.join(work, name)) as doc:
                self.assertIsNone(doc.testzip())
                self.assertIn("word/document.xml", doc.namelist())

    def test_wheel_is_the_same_from_build_to_build(self):
        wheels = []
        for n in range(2):
            out = os.path.join(self.dir, f"wheel{n}")
            done = pip("wheel", "--no-build-isolation", "--no-index", "--no-deps",
                       "--wheel-dir", out, os.path.join(SOURCE, "python"))
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            (name,) = os.listdir(out)
            with open(os.path.join(out, name), "rb") as f:
                wheels.append(f.read())
            with zipfile.ZipFile(os.path.join(out, name)) as wheel:
                names = wheel.namelist()
                self.assertIn("corvane/__init__.py", names)
                record = wheel.read(next(n for n in names if n.endswith("/RECORD")))
                self.assertEqual(len(record.decode().splitlines()), len(names))
        self.assertEqual(wheels[0], wheels[1])


if __name__ == "__main__":
    unittest.main()
