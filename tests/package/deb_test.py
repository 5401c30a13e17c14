"""The Debian package: its control fields, its file list and the files whose
content names the prefix, read with dpkg-deb.

Checks CORVANE_DEB when set (scripts/package does that with the package it made
from a clean build); otherwise packs CORVANE_BUILD, a finished build tree, with
$CPACK (cpack) -G DEB into a temporary folder, under the /usr prefix. CORVANE_VERSION is
the project's version.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

VERSION = os.environ["CORVANE_VERSION"]


def check(args, **kwargs):
    done = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), done.returncode,
                                                        done.stdout, done.stderr))
    return done.stdout


class Deb(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="corvane-deb-")
        cls.deb = os.environ.get("CORVANE_DEB")
        if not cls.deb:
            build = os.environ["CORVANE_BUILD"]
            out = os.path.join(cls.dir, "out")
            check([os.environ.get("CPACK", "cpack"), "-G", "DEB", "-B", out, "--config",
                   os.path.join(build, "CPackConfig.cmake"),
                   "-D", "CPACK_PACKAGING_INSTALL_PREFIX=/usr",
                   "-D", "CPACK_INSTALL_PREFIX=/usr"], cwd=build)
            (name,) = [n for n in os.listdir(out) if n.endswith(".deb")]
            cls.deb = os.path.join(out, name)
        cls.root = os.path.join(cls.dir, "root")
        check(["dpkg-deb", "-x", cls.deb, cls.root])
        cls.arch = check(["dpkg", "--print-architecture"]).strip()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def field(self, name):
        return check(["dpkg-deb", "-f", self.deb, name]).strip()

    def test_control_fields(self):
        self.assertEqual(os.path.basename(self.deb), "corvane_%s_%s.deb" % (VERSION, self.arch))
        self.assertEqual(self.field("Package"), "corvane")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), self.arch)
        self.assertRegex(self.field("Maintainer"), r"^[^<]+ <[^@>]+@[^>]+>$")
        self.assertTrue(self.field("Description").startswith("merges XML data"))
        # dpkg-shlibdeps' dependencies: the C and C++ runtimes and the zip
        # libraries, with versions.
        depends = [d.strip() for d in self.field("Depends").split(",")]
        names = {re.match(r"[\w.+-]+", d).group(0) for d in depends}
        for library in ("libc6", "libstdc++6", "libgcc-s1", "libminizip1", "libdeflate0"):
            self.assertIn(library, names)
        self.assertTrue(all(re.search(r"\(>= [^)]+\)", d) for d in depends), depends)
        self.assertNotIn("libpugixml1v5", names)  # linked in statically
        self.assertIn("libreoffice-writer-nogui", self.field("Suggests"))
        # libcorvane.so.0's shlibs entry, and ldconfig run on install and removal.
        control = os.path.join(self.dir, "control")
        check(["dpkg-deb", "-e", self.deb, control])
        with open(os.path.join(control, "shlibs")) as f:
            self.assertEqual(f.read().strip(), "libcorvane 0 corvane (>= %s)" % VERSION)
        for script in ("postinst", "postrm"):
            with open(os.path.join(control, script)) as f:
                self.assertIn("ldconfig", f.read())

    def test_file_list(self):
        listing = check(["dpkg-deb", "-c", self.deb])
        entries = {}
        for line in listing.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            entries[path.split(" -> ")[0]] = (mode, owner)
        files = {p for p, (mode, _) in entries.items() if not mode.startswith("d")}
        self.assertTrue(all(p.startswith("./usr/") for p in files), sorted(files))
        self.assertTrue(all(owner == "root/root" for _, owner in entries.values()))
        libdir = next(os.path.dirname(p) for p in files if p.endswith("/libcorvane.so.0"))
        self.assertRegex(libdir, r"^\./usr/lib(/[\w-]+-linux-gnu\w*)?$")
        expected = {
            "./usr/bin/corvane",
            libdir + "/libcorvane.so",
            libdir + "/libcorvane.so.0",
            libdir + "/libcorvane.so." + VERSION,
            libdir + "/corvane.tlb",
            libdir + "/pkgconfig/corvane.pc",
            libdir + "/cmake/corvane/corvaneConfig.cmake",
            libdir + "/cmake/corvane/corvaneConfigVersion.cmake",
            libdir + "/cmake/corvane/corvaneTargets.cmake",
            "./usr/include/corvane/automation.h",
            "./usr/include/corvane/language.h",
            "./usr/include/corvane/merge_word_xml.h",
            "./usr/include/corvane/merge_job.h",
            "./usr/include/corvane/template_tools.h",
            "./usr/include/corvane/version.h",
            "./usr/share/man/man1/corvane.1.gz",
            "./usr/share/bash-completion/completions/corvane",
            "./usr/share/doc/corvane/copyright",
            "./usr/share/doc/corvane/LICENSE",
            "./usr/share/doc/corvane/README.md",
        }
        self.assertLessEqual(expected, files)
        python = {p for p in files if p.startswith("./usr/lib/python3/dist-packages/corvane/")}
        self.assertEqual({os.path.basename(p) for p in python},
                         {n for n in os.listdir(os.path.join(os.path.dirname(__file__), "..",
                                                             "..", "python", "corvane"))
                          if n.endswith(".py")} | {"_install.py"})
        # Nothing else: no build-type target file from another build, no test.
        extra = files - expected - python
        self.assertTrue(all(re.fullmatch(
            re.escape(libdir) + r"/cmake/corvane/corvaneTargets-\w+\.cmake", p)
            for p in extra), sorted(extra))
        self.assertEqual(entries["./usr/bin/corvane"][0], "-rwxr-xr-x")

    def test_installed_files_name_the_prefix(self):
        libdir = os.path.join(self.root, "usr", "lib")
        (pc,) = [os.path.join(d, "corvane.pc") for d, _, names in os.walk(libdir)
                 if "corvane.pc" in names]
        with open(pc) as f:
            text = f.read()
        self.assertIn("prefix=/usr\n", text)
        self.assertIn("Version: %s\n" % VERSION, text)
        with open(os.path.join(self.root, "usr/lib/python3/dist-packages/corvane/_version.py")) as f:
            self.assertEqual(f.read(), '__version__ = "%s"\n' % VERSION)
        # The man page is gzip's, and names the command.
        man = check(["sh", "-c", "gzip -dc '%s'" % os.path.join(
            self.root, "usr/share/man/man1/corvane.1.gz")])
        self.assertTrue(man.lstrip().startswith(".\\\""), man[:40])
        self.assertIn(".TH CORVANE 1", man)


if __name__ == "__main__":
    unittest.main()
