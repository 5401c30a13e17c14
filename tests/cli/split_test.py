"""End-to-end tests of a merge split over threads (--jobs) and over processes
(--records): every split gives the documents, byte for byte, the standard error
lines, the standard output paths and the exit status of the merge run in one go.

Run by ctest with CORVANE (the command) set.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import docx_files as fx  # noqa: E402

CORVANE = os.environ.get("CORVANE", "corvane")
SHARED_CELL_EN = "Cancelled Merge.  Several Fields cannot be contained in the same cell. "

O = "Orders/Order"
L = "Orders/Order/Line"

# Seven records: lines that grow a table (none to four), a repeated Note in a
# lower row that raises errors in records 2 and 5 only, a record without
# Customer (its field stays), empty elements.
ORDERS = """<?xml version="1.0" encoding="UTF-8"?>
<Orders>Spring
  <Order id="1"><Customer>Anna Müller</Customer><Line>Pen<Qty>1</Qty></Line>
    <Line>Ink<Qty>2</Qty></Line><Note>first</Note><Empty/></Order>
  <Order id="2"><Customer>Bob</Customer><Note>b1</Note><Note>b2</Note><Note>b3</Note></Order>
  <Order id="3"><Line>Pad<Qty>5</Qty></Line><Note>c</Note></Order>
  <Order id="4"><Customer>Dora</Customer><Line>A<Qty>1</Qty></Line><Line>B<Qty>2</Qty></Line>
    <Line>C<Qty>3</Qty></Line><Line>D<Qty>4</Qty></Line><Empty/></Order>
  <Order id="5"><Customer>Emil</Customer><Note>e1</Note><Note>e2</Note></Order>
  <Order id="6"><Customer>Fay &amp; Søn</Customer><Line>Cup<Qty>9</Qty></Line></Order>
  <Order id="7"><Customer>Gus</Customer><Empty/><Note>g</Note></Order>
</Orders>
"""

# Fields filled, one removed by the clean-up (Missing), a growing table, a
# field in a lower row, the root's own field and an empty element's field.
BLOCKS = [
    fx.para(fx.text("Season: "), fx.mf("Orders")),
    fx.para(fx.text("Dear "), fx.mf("Customer", O), fx.mf("Missing", O), fx.text(",")),
    fx.table([fx.mf("Line", O), fx.text("x ") + fx.mf("Qty", L)]),
    fx.table([fx.text("Notes")], [fx.mf("Note", O)]),
    fx.para(fx.text("["), fx.mf("Empty", O), fx.text("]")),
]


def events_only(err):
    """Standard error without the warnings a merge adds after its run."""
    return "".join(line for line in err.splitlines(True)
                   if not line.startswith("corvane: warning: "))


def run(*args, env=None, cwd=None):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("LC_ALL", "LC_MESSAGES", "LANG")}
    environment.update(env or {})
    p = subprocess.run([CORVANE, *args], capture_output=True, env=environment, cwd=cwd,
                       timeout=300)
    return p.returncode, p.stdout.decode("utf-8"), events_only(p.stderr.decode("utf-8"))


def start(*args):
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("LC_ALL", "LC_MESSAGES", "LANG")}
    return subprocess.Popen([CORVANE, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=environment)


class Outcome:
    """A merge's exit status, standard output and error, and the documents it left."""

    def __init__(self, code, out, err, files):
        self.code, self.out, self.err, self.files = code, out, events_only(err), files

    def __repr__(self):
        return "Outcome(code=%r, files=%r, err=%r)" % (self.code, sorted(self.files), self.err)


class SplitFixture(unittest.TestCase):
    """One folder holds the template, so that every run writes the same paths
    (a document names its template by its absolute path)."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-split-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.template = os.path.join(self.dir, "t.dotx")
        self.data = os.path.join(self.dir, "d.xml")

    def write(self, xml, blocks):
        with open(self.data, "w", encoding="utf-8") as f:
            f.write(xml)
        fx.write_template(self.template, *blocks)

    def documents(self):
        files = {}
        for name in os.listdir(self.dir):
            if name.endswith(".doc") and os.path.isfile(os.path.join(self.dir, name)):
                with open(os.path.join(self.dir, name), "rb") as f:
                    files[name] = f.read()
                os.remove(os.path.join(self.dir, name))
        return files

    def merge(self, *options, env=None):
        code, out, err = run("merge", self.data, self.template, "--output-name", "Out",
                             *options, env=env)
        return Outcome(code, out, err, self.documents())

    def merge_in_processes(self, ranges, *options):
        """Each range merged by its own process, all at once; their outputs joined
        in range order, the exit status the worst of theirs."""
        procs = [start("merge", self.data, self.template, "--output-name", "Out",
                       "--records", r, *options) for r in ranges]
        results = [p.communicate(timeout=300) + (p.returncode,) for p in procs]
        out = "".join(r[0].decode("utf-8") for r in results)
        err = "".join(r[1].decode("utf-8") for r in results)
        return Outcome(max(r[2] for r in results), out, err, self.documents())

    def assertSame(self, outcome, reference):
        self.assertEqual(sorted(outcome.files), sorted(reference.files))
        for name in reference.files:
            self.assertEqual(outcome.files[name], reference.files[name], name)
        self.assertEqual(outcome.err, reference.err)
        self.assertEqual(outcome.out, reference.out)
        self.assertEqual(outcome.code, reference.code)


class SplitIdentity(SplitFixture):
    """Threads and ranges against the run in one go."""

    def test_reference_run_exercises_growth_errors_and_removal(self):
        # What the identity tests below rely on: the run in one go fills, grows,
        # removes, leaves a field, and raises errors in records 2 and 5.
        self.write(ORDERS, BLOCKS)
        ref = self.merge()
        self.assertEqual(ref.code, 1)
        self.assertEqual(ref.out.splitlines(),
                         [os.path.join(self.dir, "Out%d.doc" % i) for i in range(1, 8)])
        errors = ref.err.splitlines()
        self.assertTrue(errors and all(e.startswith("Error in CellField;") for e in errors), errors)
        for i in range(1, 8):
            with open(os.path.join(self.dir, "Out%d.doc" % i), "wb") as f:
                f.write(ref.files["Out%d.doc" % i])
        docs = [fx.Saved(os.path.join(self.dir, "Out%d.doc" % i)) for i in range(1, 8)]
        self.assertEqual([len(d.tables[0]) for d in docs], [2, 1, 1, 4, 1, 1, 1])
        self.assertEqual(docs[3].tables[0][3], ["D", "x 4"])
        self.assertIn("Dear Anna Müller,", docs[0].text)
        self.assertEqual(docs[2].merge_fields(), ["Customer <Orders/Order>", "Empty <Orders/Order>"])
        self.assertTrue(all("Missing" not in " ".join(d.merge_fields()) for d in docs))
        self.assertIn("Season: Spring", docs[6].text)

    def test_threads_and_ranges_give_the_run_in_one_go(self):
        cases = [
            # data, template, what the runs may add to the options
            ("growth, errors, removal", ORDERS, BLOCKS, ()),
            ("display empty fields in French", ORDERS, BLOCKS,
             ("--display-empty-fields", "--lang", "fr-CH")),
            ("no save", ORDERS, BLOCKS, ("--no-save-auto",)),
        ]
        for name, xml, blocks, options in cases:
            with self.subTest(case=name):
                self.write(xml, blocks)
                ref = self.merge(*options)
                for jobs in ("2", "0", "5"):
                    with self.subTest(jobs=jobs):
                        self.assertSame(self.merge("--jobs", jobs, *options), ref)
                for ranges in (["1-3", "4-6", "7-"], ["1", "2-2", "3-7"], ["1-100"]):
                    with self.subTest(ranges=ranges):
                        self.assertSame(self.merge_in_processes(ranges, *options), ref)
                with self.subTest(ranges="threads within ranges"):
                    self.assertSame(self.merge_in_processes(["1-2", "3-7"], "--jobs", "3",
                                                            *options), ref)

    def test_language_from_the_environment_reaches_every_thread(self):
        self.write(ORDERS, BLOCKS)
        env = {"LANG": "de_CH.UTF-8"}
        ref = self.merge("--display-empty-fields", env=env)
        self.assertSame(self.merge("--display-empty-fields", "--jobs", "2", env=env), ref)
        # Record 7 is merged by a thread of its own.
        path = os.path.join(self.dir, "Out7.doc")
        with open(path, "wb") as f:
            f.write(ref.files["Out7.doc"])
        self.assertIn("[Feld leer]", fx.Saved(path).text)


class SplitRunLevel(SplitFixture):
    """What stops or changes the whole run is decided before any split."""

    def test_run_level_failures(self):
        shared = [fx.table([fx.mf("Line", O), fx.mf("Qty", L) + fx.mf("Customer", O)])]
        cases = [
            # name, data, template blocks: every split repeats the run in one go
            ("shared cell", ORDERS, shared),
            ("data that does not load", "<Orders><Order>1</Orders>", BLOCKS),
            ("code without a leading blank", ORDERS,
             [fx.para(fx.field("MERGEFIELD Customer"))]),
        ]
        for name, xml, blocks in cases:
            with self.subTest(case=name):
                self.write(xml, blocks)
                ref = self.merge()
                self.assertEqual(ref.code, 1)
                for options in (("--jobs", "2"), ("--jobs", "0"), ("--records", "1-5"),
                                ("--records", "1-", "--jobs", "4")):
                    with self.subTest(options=options):
                        self.assertSame(self.merge(*options), ref)

    def test_a_range_past_the_first_record_repeats_the_run_level_event_and_writes_nothing(self):
        # The run in one go is cancelled at its first record and saves that one
        # unfilled; a range after it is told why nothing comes.
        self.write(ORDERS, [fx.table([fx.mf("Line", O), fx.mf("Qty", L) + fx.mf("Customer", O)])])
        ref = self.merge()
        self.assertEqual((ref.code, ref.err, sorted(ref.files)), (1, SHARED_CELL_EN + "\n",
                                                                  ["Out1.doc"]))
        for options in (("--records", "2-7"), ("--records", "3-", "--jobs", "2")):
            with self.subTest(options=options):
                outcome = self.merge(*options)
                self.assertEqual((outcome.code, outcome.out, outcome.err, outcome.files),
                                 (1, "", SHARED_CELL_EN + "\n", {}))
        # Data that does not load: every range says so.
        with open(self.data, "w", encoding="utf-8") as f:
            f.write("<Orders><Order>1</Orders>")
        outcome = self.merge("--records", "4-5", "--jobs", "2")
        self.assertEqual((outcome.code, outcome.out, outcome.files), (1, "", {}))
        self.assertRegex(outcome.err, r"^Error in ExecuteMergeXML;91;[^\n]*d\.xml[^\n]*\n$")

    def test_a_document_that_cannot_be_saved_ends_every_split_where_it_ends_the_run(self):
        def folder(name):
            os.mkdir(os.path.join(self.dir, name))

        def read_only(name):
            path = os.path.join(self.dir, name)
            with open(path, "wb") as f:
                f.write(b"old")
            os.chmod(path, 0o444)

        cases = [
            # what stands in the way, of which record's document
            ("a folder", folder, 4),
            ("a read-only file", read_only, 6),
        ]
        self.write(ORDERS, BLOCKS)
        for name, block, record in cases:
            with self.subTest(case=name):
                def merge(*options, ranges=None):
                    block("Out%d.doc" % record)
                    if ranges:
                        outcome = self.merge_in_processes(ranges, *options)
                    else:
                        outcome = self.merge(*options)
                    shutil.rmtree(os.path.join(self.dir, "Out%d.doc" % record), True)
                    outcome.files.pop("Out%d.doc" % record, None)
                    return outcome

                ref = merge()
                self.assertEqual(sorted(ref.files), ["Out%d.doc" % i for i in range(1, record)])
                self.assertRegex(ref.err.splitlines()[-1],
                                 r"^Error in ExecuteMergeXML;5010;.*Out%d\.doc" % record)
                for options in (("--jobs", "2"), ("--jobs", "0"), ("--jobs", "6")):
                    with self.subTest(options=options):
                        self.assertSame(merge(*options), ref)
                # A range ends at the record only: ranges that stop before it
                # come out as the run does.
                self.assertSame(merge(ranges=["1-2", "3-%d" % (record + 1)]), ref)

    def test_ranges_past_the_end(self):
        self.write(ORDERS, BLOCKS)
        ref = self.merge()
        cases = [
            (("--records", "8-20"), 0, []),
            (("--records", "50"), 0, []),
            (("--records", "100-", "--jobs", "2"), 0, []),
            (("--records", "6-20"), 0, ["Out6.doc", "Out7.doc"]),
            (("--records", "5-9", "--jobs", "2"), 1, ["Out5.doc", "Out6.doc", "Out7.doc"]),
        ]
        for options, code, names in cases:
            with self.subTest(options=options):
                outcome = self.merge(*options)
                self.assertEqual(outcome.code, code, outcome.err)
                self.assertEqual(sorted(outcome.files), names)
                for name in names:
                    self.assertEqual(outcome.files[name], ref.files[name], name)
                self.assertEqual(outcome.out.splitlines(),
                                 [os.path.join(self.dir, n) for n in names])

    def test_sixteen_bit_count(self):
        # The run in one go saves records up to 32767, makes 32768 and ends there
        # with Overflow; a range that reaches it does the same, one after it only
        # reports the overflow.
        records = "".join("<a><b>%d</b></a>" % i for i in range(1, 32771))
        self.write("<r>%s</r>" % records, [fx.para(fx.mf("b", "r/a"))])
        overflow = "Error in ExecuteMergeXML;6;Overflow: a run merges at most 32,767 records\n"
        cases = [
            (("--records", "32765-32770"), ["Out32765.doc", "Out32766.doc", "Out32767.doc"]),
            (("--records", "32765-", "--jobs", "2"),
             ["Out32765.doc", "Out32766.doc", "Out32767.doc"]),
            (("--records", "32768"), []),
            (("--records", "32769-40000", "--jobs", "2"), []),
            (("--records", "40000-"), []),
        ]
        for options, names in cases:
            with self.subTest(options=options):
                outcome = self.merge(*options)
                self.assertEqual((outcome.code, outcome.err), (1, overflow))
                self.assertEqual(sorted(outcome.files), names)
        split = self.merge_in_processes(["32760-32765", "32766-32767", "32768-32770"])
        self.assertEqual(sorted(split.files), ["Out%d.doc" % i for i in range(32760, 32768)])
        self.assertEqual((split.code, split.err), (1, overflow))
        path = os.path.join(self.dir, "Out32767.doc")
        with open(path, "wb") as f:
            f.write(split.files["Out32767.doc"])
        self.assertEqual(fx.Saved(path).text, "32767\n")


class SplitUsage(SplitFixture):
    def test_bad_values_are_usage_errors(self):
        self.write(ORDERS, BLOCKS)
        cases = [
            ("--records", ""), ("--records", "0"), ("--records", "0-3"), ("--records", "3-2"),
            ("--records", "a"), ("--records", "1-b"), ("--records", "-5"), ("--records", "1-2-3"),
            ("--records", " 1"), ("--records", "+1"), ("--records", "1 - 2"),
            ("--records", "99999999999999999999"),
            ("--jobs", ""), ("--jobs", "-1"), ("--jobs", "two"), ("--jobs", "1.5"),
            ("--jobs", "100000"),
        ]
        for option, value in cases:
            with self.subTest(option=option, value=value):
                code, out, err = run("merge", self.data, self.template, option + "=" + value)
                self.assertEqual((code, out), (2, ""))
                lines = err.splitlines()
                self.assertEqual(len(lines), 2, err)
                self.assertTrue(lines[0].startswith("corvane: " + option), lines[0])
                self.assertEqual(lines[1], "Try 'corvane --help' for more information.")
        self.assertEqual(self.documents(), {})

    def test_help_lists_both_options(self):
        code, out, err = run("merge", "--help")
        self.assertEqual((code, err), (0, ""))
        self.assertRegex(out, r"--records FROM-TO")
        self.assertRegex(out, r"--jobs N")

    def test_progress_line_counts_every_thread(self):
        import pty
        records = "".join("<a><b>%d</b></a>" % i for i in range(40))
        self.write("<r>%s</r>" % records, [fx.para(fx.mf("b", "r/a"))])
        master, slave = pty.openpty()
        p = subprocess.run([CORVANE, "merge", self.data, self.template, "--jobs", "2",
                            "--records", "3-"], stdout=subprocess.PIPE, stderr=slave,
                           timeout=120)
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
        self.assertEqual(len(p.stdout.decode().splitlines()), 38)
        text = shown.decode()
        self.assertIn("38 of 38 records", text)
        self.assertTrue(text.endswith("\r\x1b[K"), repr(text[-40:]))
        self.assertNotIn("\n", text)


def readme_command(starts):
    """The README's example command that starts with `starts`, its continued
    lines joined, as a shell reads it."""
    with open(os.path.join(os.environ["CORVANE_SOURCE"], "README.md"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        if line.strip().startswith(starts):
            command = line.strip()
            while command.endswith("\\"):
                i += 1
                command = command[:-1] + " " + lines[i].strip()
            return command
    raise AssertionError("the README has no example starting with %r" % starts)


class SplitRecipe(SplitFixture):
    """The README's GNU parallel recipe for --records, run as written (the
    command, paths and ranges put in), against one merge in one go."""

    def test_parallel_recipe_gives_the_run_in_one_go(self):
        parallel = shutil.which("parallel")
        self.assertIsNotNone(parallel, "GNU parallel is not installed (scripts/install-deps)")
        # The README's data and template stand here; its three ranges of 10,000
        # become ranges of 3 over the seven records, the last one past the end
        # as there.
        command = readme_command("parallel ")
        written = {"/shared/letters.xml": self.data, "/shared/out/letter.dotx": self.template,
                   "::: 1-10000 10001-20000 20001-30000": "::: 1-3 4-6 7-9"}
        for text, value in written.items():
            self.assertIn(text, command)
            command = command.replace(text, shlex.quote(value) if "/" in value else value)
        self.assertTrue(command.startswith("parallel --keep-order corvane merge "), command)
        command = command.replace(" corvane merge ", " %s merge " % shlex.quote(CORVANE), 1)

        self.write(ORDERS, BLOCKS)
        code, out, err = run("merge", self.data, self.template, "--output-name", "Letter")
        reference = Outcome(code, out, err, self.documents())
        self.assertEqual(len(reference.files), 7)

        environment = {k: v for k, v in os.environ.items()
                       if k not in ("LC_ALL", "LC_MESSAGES", "LANG")}
        # No citation notice, no ~/.parallel written.
        environment["PARALLEL_HOME"] = os.path.join(self.dir, ".parallel")
        os.makedirs(environment["PARALLEL_HOME"])
        open(os.path.join(environment["PARALLEL_HOME"], "will-cite"), "w").close()
        p = subprocess.run(["bash", "-c", command], capture_output=True, env=environment,
                           timeout=300)
        split = Outcome(p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8"),
                        self.documents())
        # GNU parallel exits with the number of ranges that failed: records 2 and 5
        # write errors, in the first and the second range.
        self.assertEqual(reference.code, 1)
        self.assertEqual(split.code, 2)
        split.code = reference.code
        self.assertSame(split, reference)


if __name__ == "__main__":
    unittest.main()
