"""What `cmake --install` puts in a prefix, used as users use it: a C++ client
built outside the tree with find_package(corvane) and one with pkg-config, both
merging the shipped example; the Python client imported from the prefix and
finding the library installed with it; the command, the man page and the bash
completion; and the library exporting its API and nothing else.

Run by ctest with CORVANE_BUILD (a finished build tree), CORVANE_SOURCE,
CORVANE_VERSION, CMAKE, CMAKE_GENERATOR, CMAKE_MAKE_PROGRAM, CXX and PKG_CONFIG
set. The prefix is installed once for the whole class.
"""

import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

BUILD = os.environ["CORVANE_BUILD"]
SOURCE = os.environ["CORVANE_SOURCE"]
VERSION = os.environ["CORVANE_VERSION"]
HERE = os.path.dirname(os.path.abspath(__file__))

# What the library may export: the automation entry points and the C++ API.
EXPORTS = {
    "DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer",
    "SysAllocString", "SysAllocStringLen", "SysFreeString", "SysStringLen", "VariantInit",
    "VariantClear", "corvane::LibraryVersion()", "corvane::ThreadLanguage()",
    "corvane::SetThreadLanguage(unsigned short)",
}
EXPORTED_PREFIXES = ("corvane::LanguageIdFromTag(", "corvane::MergeWordXML::", "corvane::MergeJob::",
                     "corvane::CoresAvailable(", "corvane::CheckMerge(",
                     "corvane::TemplateFields(", "corvane::DataPaths(", "corvane::Annotate(",
                     "corvane::DefaultAnnotatedPath(", "corvane::DataInventory::Find(")


def check(args, **kwargs):
    done = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (shlex.join(map(str, args)),
                                                        done.returncode, done.stdout,
                                                        done.stderr))
    return done.stdout


class Consumers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="corvane-install-")
        cls.prefix = os.path.join(cls.dir, "prefix")
        check([os.environ["CMAKE"], "--install", BUILD, "--prefix", cls.prefix])
        libs = glob.glob(os.path.join(cls.prefix, "lib*", "**", "libcorvane.so"), recursive=True)
        assert len(libs) == 1, libs
        cls.libdir = os.path.dirname(libs[0])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="work-", dir=self.dir)
        for name in ("invoices.xml", "invoice.dotx"):
            shutil.copy(os.path.join(SOURCE, "examples", name), self.work)

    def assert_merged(self, names=("Out1.doc", "Out2.doc", "Out3.doc")):
        for name in names:
            with zipfile.ZipFile(os.path.join(self.work, name)) as doc:
                self.assertIsNone(doc.testzip())
                self.assertIn("Invoice", doc.read("word/document.xml").decode("utf-8"))

    def run_client(self, client):
        out = check([client, "invoices.xml", "invoice.dotx"], cwd=self.work)
        self.assertEqual(out, "%s %s\n" % (VERSION, VERSION))
        self.assert_merged()

    def test_layout(self):
        p = self.prefix
        real = "libcorvane.so." + VERSION
        self.assertEqual(os.readlink(os.path.join(self.libdir, "libcorvane.so")), "libcorvane.so.0")
        self.assertEqual(os.readlink(os.path.join(self.libdir, "libcorvane.so.0")), real)
        soname = re.search(r"\(SONAME\)\s+Library soname: \[(.*)\]",
                           check(["readelf", "-d", os.path.join(self.libdir, real)]))
        self.assertEqual(soname.group(1), "libcorvane.so.0")
        for path in ("bin/corvane", "include/corvane/automation.h",
                     "include/corvane/merge_word_xml.h", "include/corvane/merge_job.h",
                     "include/corvane/template_tools.h", "include/corvane/language.h",
                     "include/corvane/version.h", "share/man/man1/corvane.1.gz",
                     "share/bash-completion/completions/corvane", "share/doc/corvane/LICENSE",
                     "lib/python3/dist-packages/corvane/__init__.py"):
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(os.path.join(p, path)), path)
        # No internal header is installed.
        self.assertEqual(sorted(os.listdir(os.path.join(p, "include"))), ["corvane"])
        with open(os.path.join(p, "include/corvane/version.h")) as f:
            self.assertIn('#define CORVANE_VERSION_STRING "%s"' % VERSION, f.read())
        self.assertEqual(check([os.path.join(p, "bin/corvane"), "--version"]),
                         "corvane %s\n" % VERSION)
        check(["bash", "-n", os.path.join(p, "share/bash-completion/completions/corvane")])

    def test_library_exports_its_api_only(self):
        out = check(["nm", "-D", "--defined-only", "-C",
                     os.path.join(self.libdir, "libcorvane.so")])
        names = {line.split(" ", 2)[2] for line in out.splitlines() if line.count(" ") >= 2}
        extra = sorted(n for n in names - EXPORTS if not n.startswith(EXPORTED_PREFIXES))
        self.assertEqual(extra, [])
        self.assertLessEqual(EXPORTS, names)

    def test_find_package_client(self):
        build = os.path.join(self.dir, "find_package-build")
        check([os.environ["CMAKE"], "-S", os.path.join(HERE, "find_package"), "-B", build,
               "-G", os.environ["CMAKE_GENERATOR"],
               "-DCMAKE_MAKE_PROGRAM=" + os.environ["CMAKE_MAKE_PROGRAM"],
               "-DCMAKE_CXX_COMPILER=" + os.environ["CXX"],
               "-DCMAKE_PREFIX_PATH=" + self.prefix])
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            found = re.search(r"^corvane_DIR:PATH=(.*)$", f.read(), re.M).group(1)
        self.assertTrue(found.startswith(self.prefix + "/"), found)
        check([os.environ["CMAKE"], "--build", build])
        self.run_client(os.path.join(build, "client"))
        # The merge job and the template tools through the installed headers:
        # records 2 and 3 of the three invoices on two threads, and check.
        out = check([os.path.join(build, "job_client"), "invoices.xml", "invoice.dotx"],
                    cwd=self.work)
        lines = out.splitlines()
        self.assertEqual(lines[0], "threads 2 records 2 errors 0")
        self.assertEqual([os.path.basename(p) for p in lines[1:3]], ["Job2.doc", "Job3.doc"])
        self.assertFalse(os.path.exists(os.path.join(self.work, "Job1.doc")))
        self.assert_merged(("Job2.doc", "Job3.doc"))
        self.assertRegex(lines[3], r"^check: \d+ fields, 3 records, 3 documents, 0 problems$")

    def test_pkg_config_client(self):
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.libdir, "pkgconfig"))
        pkg = os.environ.get("PKG_CONFIG") or "pkg-config"
        self.assertEqual(check([pkg, "--modversion", "corvane"], env=env).strip(), VERSION)
        flags = check([pkg, "--cflags", "--libs", "corvane"], env=env).split()
        self.assertIn("-I" + os.path.join(self.prefix, "include"), flags)
        client = os.path.join(self.dir, "pkg-config-client")
        check([os.environ["CXX"], "-std=c++20", os.path.join(HERE, "client.cc"), "-o", client,
               *flags, "-Wl,-rpath," + self.libdir])
        self.run_client(client)

    def test_installed_command_registers_the_installed_library_and_type_library(self):
        registry = os.path.join(self.work, "registry.reg")
        env = dict(os.environ, CORVANE_REGISTRY=registry)
        out = check([os.path.join(self.prefix, "bin/corvane"), "register"], env=env)
        library = os.path.join(self.libdir, "libcorvane.so.0")
        self.assertIn(" -> %s in " % library, out)
        with open(registry, encoding="utf-8") as f:
            text = f.read()
        # The type library installed beside the library, the one widl made.
        tlb = os.path.join(self.libdir, "corvane.tlb")
        self.assertIn("\\TypeLib\\{527EB2E3-F426-4A6C-8868-4FAB75ECD8C0}\\1.0\\409\\linux64]\n"
                      '@="%s"\n' % tlb, text)
        with open(tlb, "rb") as installed, \
                open(os.path.join(SOURCE, "resources", "corvane.tlb"), "rb") as source:
            self.assertEqual(installed.read(), source.read())

    def test_python_client_from_the_prefix(self):
        site = os.path.join(self.prefix, "lib/python3/dist-packages")
        script = (
            "import corvane, sys\n"
            "print(corvane.__file__)\n"
            "print(corvane.__version__)\n"
            "print(corvane.default_library())\n"
            "corvane.register()\n"
            "with corvane.Dispatch('Corvane.MergeWordXML') as m:\n"
            "    m.saveAuto = True\n"
            "    m.OutputFileName = 'Py'\n"
            "    m.ExecuteMergeXML('invoices.xml', 'invoice.dotx')\n")
        env = {k: v for k, v in os.environ.items() if k != "CORVANE_LIBRARY"}
        env.update(PYTHONPATH=site, CORVANE_REGISTRY=os.path.join(self.work, "registry.reg"))
        module, version, library = check([sys.executable, "-c", script], cwd=self.work,
                                         env=env).splitlines()
        self.assertEqual(module, os.path.join(site, "corvane", "__init__.py"))
        self.assertEqual(version, VERSION)
        # The library installed beside it, not the build tree's.
        self.assertEqual(library, os.path.join(self.libdir, "libcorvane.so.0"))
        self.assert_merged(("Py1.doc", "Py2.doc", "Py3.doc"))


if __name__ == "__main__":
    unittest.main()
