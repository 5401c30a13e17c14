"""Tests of the Python client (python/corvane) against the built library:
registration and the registry file, objects by ProgID and CLSID, properties, merges,
events, errors and lifetime.

Run by ctest with CORVANE_LIBRARY (the built libcorvane.so), CORVANE_SOURCE (the
source tree) and PYTHONPATH (python/) set. Every test works in its own temporary
folder with its own registry file.
"""

import ctypes
import gc
import json
import os
import pathlib
import shutil
import sys
import tempfile
import threading
import unittest
from unittest import mock

import corvane
from corvane import _abi, _client, _library

SOURCE = os.environ.get("CORVANE_SOURCE",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import docx_files as fx  # noqa: E402

LIBRARY = os.environ.get("CORVANE_LIBRARY") or corvane.default_library()
# Loaded here first, by its own path: the library registers the path it was first
# loaded from, which must not be a test's temporary link to it.
_library.load(LIBRARY)
EXAMPLES = os.path.join(SOURCE, "examples")

PROGID = "Corvane.MergeWordXML"
CLSID = "{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}"
CLASSES = "HKEY_CURRENT_USER\\Software\\Classes"

RPC_E_WRONG_THREAD = 0x8001010E
REGDB_E_CLASSNOTREG = 0x80040154


class Fixture(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane-py-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        # Never the user's own registry file, whatever a test unsets.
        env = mock.patch.dict(os.environ, {
            "CORVANE_REGISTRY": self.path("registry.reg"),
            "XDG_CONFIG_HOME": self.path("xdg"),
            "HOME": self.path("home"),
        })
        env.start()
        self.addCleanup(env.stop)
        for name in ("LC_ALL", "LC_MESSAGES", "LANG"):
            os.environ.pop(name, None)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, content):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(content)
        return self.path(name)

    def dispatch(self, name=PROGID, handler=None):
        obj = corvane.Dispatch(name) if handler is None else corvane.DispatchWithEvents(
            name, handler)
        self.addCleanup(obj.close)
        return obj

    def docs(self, folder=None):
        return sorted(f for f in os.listdir(folder or self.dir) if f.endswith(".doc"))

    def assertAllReleased(self):
        """No object, factory or connection of the library is alive any more, and
        the library holds no reference to a sink of ours."""
        gc.collect()
        self.assertEqual(_library.load(LIBRARY).DllCanUnloadNow(), _abi.S_OK)
        self.assertEqual(_client._live_sinks, set())


class Collector:
    """A handler that keeps every event's text."""

    def __init__(self):
        self.events = []

    def OnExecutionError(self, text):
        self.events.append(text)


class Progress(Collector):
    """A handler that also hears the progress events, in one list."""

    def __init__(self):
        super().__init__()
        self.progress = []

    def OnRecordDone(self, record, records):
        self.progress.append(("RecordDone", record, records))

    def OnDocumentSaved(self, path):
        self.progress.append(("DocumentSaved", path))


class CancelOnFirst(Collector):
    def OnExecutionError(self, text):
        super().OnExecutionError(text)
        self.CancelMerge()


class Registration(Fixture):
    def test_register_dispatch_by_progid_and_clsid_then_unregister(self):
        corvane.register(LIBRARY)
        with open(self.path("registry.reg"), encoding="utf-8") as f:
            text = f.read()
        self.assertIn("[%s\\%s\\CLSID]" % (CLASSES, PROGID), text)
        self.assertIn('"ThreadingModel"="Apartment"', text)
        # The class by its ProgID, and by its CLSID however it is written.
        for name in (PROGID, PROGID.upper(), CLSID, CLSID.strip("{}"), CLSID.lower()):
            with self.subTest(name=name):
                with corvane.Dispatch(name) as obj:
                    obj.OutputFileName = name
                    self.assertEqual(obj.OutputFileName, name)
        corvane.unregister(LIBRARY)
        for name in (PROGID, CLSID):
            with self.subTest(name=name):
                with self.assertRaises(corvane.ClassNotRegisteredError) as cm:
                    corvane.Dispatch(name)
                self.assertEqual(cm.exception.hresult, REGDB_E_CLASSNOTREG)
                self.assertIn(self.path("registry.reg"), str(cm.exception))
        self.assertAllReleased()

    def test_registry_file_location_agrees_with_the_library(self):
        # Where the library writes and where the client reads, for each way of
        # choosing the file.
        cases = [
            ({"CORVANE_REGISTRY": self.path("own.reg")}, self.path("own.reg")),
            ({"CORVANE_REGISTRY": ""}, self.path("xdg", "corvane", "registry.reg")),
            ({"CORVANE_REGISTRY": "", "XDG_CONFIG_HOME": ""},
             self.path("home", ".config", "corvane", "registry.reg")),
            # A relative XDG_CONFIG_HOME is no configuration folder at all.
            ({"CORVANE_REGISTRY": "", "XDG_CONFIG_HOME": "relative/xdg"},
             self.path("home", ".config", "corvane", "registry.reg")),
        ]
        for env, expected in cases:
            with self.subTest(env=env), mock.patch.dict(os.environ, env):
                self.assertEqual(corvane.registry_path(), expected)
                corvane.register(LIBRARY)
                self.assertTrue(os.path.isfile(expected))
                with corvane.Dispatch(PROGID) as obj:
                    self.assertIsInstance(obj.saveAuto, bool)
                corvane.unregister(LIBRARY)
                with self.assertRaises(corvane.ClassNotRegisteredError):
                    corvane.Dispatch(PROGID)

    def test_hand_written_registry_file(self):
        # The export form as people and other tools write it: comments, other
        # value kinds with continuation lines, any case, escapes in the path.
        odd = self.path('lib "quoted" \\ back')
        os.mkdir(odd)
        library = os.path.join(odd, "libcorvane.so")
        os.symlink(os.path.abspath(LIBRARY), library)
        escaped = library.replace("\\", "\\\\").replace('"', '\\"')
        self.write("registry.reg", "\n".join([
            "Windows Registry Editor Version 5.00",
            "",
            "; the class",
            '"Stray"="before any key"',
            "[hkey_current_user\\software\\classes\\corvane.mergewordxml\\clsid]",
            '"Count"=dword:00000001',
            '@="%s"' % CLSID.lower(),
            "",
            "[%s\\CLSID\\%s\\InprocServer32]" % (CLASSES, CLSID),
            '"Blob"=hex:00,01,\\',
            "  02,03",
            '@="%s"' % escaped,
            '"ThreadingModel"="Apartment"',
            "",
        ]))
        with corvane.Dispatch(PROGID) as obj:
            obj.OutputFileName = "x"
            self.assertEqual(obj.OutputFileName, "x")

    def test_entries_that_do_not_register_the_class(self):
        inproc = "[%s\\CLSID\\%s\\InprocServer32]\n@=\"%s\"\n" % (CLASSES, CLSID, LIBRARY)
        progid = "[%s\\%s\\CLSID]\n" % (CLASSES, PROGID)
        cases = [
            ("another hive", progid.replace("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE")
             + '@="%s"\n' % CLSID + inproc),
            ("a key to delete", "[-" + progid[1:] + '@="%s"\n' % CLSID + inproc),
            ("not a string", progid + "@=dword:00000001\n" + inproc),
            ("not a GUID", progid + '@="Corvane"\n' + inproc),
            ("no library", progid + '@="%s"\n' % CLSID),
            ("an empty library", progid + '@="%s"\n' % CLSID
             + inproc.replace(LIBRARY, "")),
        ]
        for label, text in cases:
            with self.subTest(label):
                self.write("registry.reg", text)
                with self.assertRaises(corvane.ClassNotRegisteredError) as cm:
                    corvane.Dispatch(PROGID)
                self.assertEqual(cm.exception.hresult, REGDB_E_CLASSNOTREG)
        # The same entries, complete, do.
        self.write("registry.reg", progid + '@="%s"\n' % CLSID + inproc)
        corvane.Dispatch(PROGID).close()

    def test_missing_registry_file_and_library_are_clear_errors(self):
        with self.assertRaises(corvane.ClassNotRegisteredError) as cm:
            corvane.Dispatch(PROGID)
        self.assertIn("no registry file at " + self.path("registry.reg"), str(cm.exception))
        # A registered library that is gone: the loader's own reason.
        missing = self.path("gone", "libcorvane.so")
        self.write("registry.reg", "[%s\\%s\\CLSID]\n@=\"%s\"\n[%s\\CLSID\\%s\\InprocServer32]\n"
                   "@=\"%s\"\n" % (CLASSES, PROGID, CLSID, CLASSES, CLSID, missing))
        with self.assertRaises(corvane.LibraryLoadError) as cm:
            corvane.Dispatch(PROGID)
        self.assertIn(missing, str(cm.exception))
        self.assertIn("No such file or directory", str(cm.exception))
        # And what to run about it.
        self.assertIn("corvane register", str(cm.exception))
        self.assertIn("scripts/demo", str(cm.exception))
        self.assertEqual(cm.exception.name, "ERROR_MOD_NOT_FOUND")
        # Registering from something that is no library.
        not_elf = self.write("libfake.so", "not a library\n" * 100)
        with self.assertRaises(corvane.LibraryLoadError) as cm:
            corvane.register(not_elf)
        self.assertIn("invalid ELF header", str(cm.exception))
        self.assertIsInstance(cm.exception, corvane.AutomationError)


    def test_registry_path_that_is_no_regular_file_is_refused_at_once(self):
        # The library's registration writes through the links to the file; the
        # client reads the same, and refuses what the library refuses, without
        # waiting on a FIFO or following a link planted after the resolution.
        corvane.register(LIBRARY)
        os.rename(self.path("registry.reg"), self.path("real.reg"))
        os.symlink("real.reg", self.path("link.reg"))
        os.symlink("link.reg", self.path("registry.reg"))
        with corvane.Dispatch(PROGID) as obj:
            self.assertIsInstance(obj.saveAuto, bool)
        os.mkfifo(self.path("fifo"))
        os.mkdir(self.path("folder"))
        with open(self.path("large.reg"), "wb") as f:
            f.truncate(corvane._registry.MAX_FILE_SIZE + 1)
        cases = [
            (self.path("fifo"), "is a FIFO, not a regular file"),
            (self.path("folder"), "is a folder, not a regular file"),
            ("/dev/null", "is a character device, not a regular file"),
            (self.path("large.reg"), "larger than the 32 MiB"),
        ]
        for path, reason in cases:
            with self.subTest(path=path), mock.patch.dict(os.environ,
                                                          {"CORVANE_REGISTRY": path}):
                with self.assertRaises(corvane.ClassNotRegisteredError) as cm:
                    corvane.Dispatch(PROGID)
                self.assertIn(reason, str(cm.exception))
                self.assertIn(path, str(cm.exception))


class Properties(Fixture):
    def setUp(self):
        super().setUp()
        corvane.register(LIBRARY)

    def test_round_trip(self):
        obj = self.dispatch()
        cases = [
            ("saveAuto", [True, False, True]),
            ("displayEmptyFields", [True, False]),
            ("OutputFileName", ["Invoice", "", "Rechnung Zürich – ß", "Facture \u00e9t\u00e9 "
                                "\U0001F4C4 2024", 'with "quotes" and \\', "x" * 5000]),
        ]
        for name, values in cases:
            for value in values:
                with self.subTest(name=name, value=value[:40] if isinstance(value, str)
                                  else value):
                    setattr(obj, name, value)
                    got = getattr(obj, name)
                    self.assertEqual(got, value)
                    self.assertIs(type(got), type(value))

    def test_run_options_of_the_second_interface(self):
        obj = self.dispatch()
        # A new object's values, then each one round trip, types kept.
        self.assertEqual((obj.FirstRecord, obj.LastRecord, obj.MaxDataSize, obj.Language,
                          obj.OutputFolder), (1, 2**31 - 1, 2 << 30, "", ""))
        cases = [("FirstRecord", [5, 1]), ("LastRecord", [2, 2**31 - 1]),
                 ("MaxDataSize", [10, 3 << 30, 2**62]), ("Language", ["fr-CH", "de_AT", ""]),
                 ("OutputFolder", ["/tmp/out", "rel/", ""])]
        for name, values in cases:
            for value in values:
                with self.subTest(name=name, value=value):
                    setattr(obj, name, value)
                    self.assertEqual(getattr(obj, name), value)
                    self.assertIs(type(getattr(obj, name)), type(value))
        # Refused values, and what they leave.
        for name, value, error in [("FirstRecord", 0, "E_INVALIDARG"),
                                   ("LastRecord", 2.5, "DISP_E_TYPEMISMATCH"),
                                   ("MaxDataSize", -1, "E_INVALIDARG"),
                                   ("Language", "klingon", "E_INVALIDARG")]:
            with self.subTest(name=name, value=value):
                before = getattr(obj, name)
                with self.assertRaises(corvane.AutomationError) as cm:
                    setattr(obj, name, value)
                self.assertEqual(cm.exception.name, error)
                self.assertEqual(getattr(obj, name), before)
        with self.assertRaises(OverflowError):
            obj.FirstRecord = 2**40

    def test_names_match_without_regard_to_case(self):
        obj = self.dispatch()
        obj.outputfilename = "lower"
        self.assertEqual(obj.OUTPUTFILENAME, "lower")
        obj.SAVEAUTO = False
        self.assertIs(obj.saveAuto, False)
        obj.SaveAuto = True
        self.assertIs(obj.saveauto, True)

    def test_unknown_names_and_own_attributes(self):
        obj = self.dispatch()
        with self.assertRaises(AttributeError):
            obj.NoSuchMember
        with self.assertRaises(AttributeError):
            obj.NoSuchMethod()
        self.assertFalse(hasattr(obj, "Output"))
        # A name the object does not know stays on the Python object.
        obj.notes = ["mine"]
        self.assertEqual(obj.notes, ["mine"])
        obj.notes.append("more")
        self.assertEqual(obj.notes, ["mine", "more"])
        del obj.notes
        self.assertFalse(hasattr(obj, "notes"))
        # ... and a member's value does not.
        obj.OutputFileName = "member"
        self.assertNotIn("OutputFileName", vars(obj))
        with self.assertRaises(AttributeError):
            del obj.OutputFileName

    def test_values_the_object_refuses(self):
        obj = self.dispatch()
        with self.assertRaises(TypeError):
            obj.OutputFileName = object()
        with self.assertRaises(OverflowError):
            obj.OutputFileName = 2**40
        # A call the object fails: the result code, both ways, and its name.
        with self.assertRaises(corvane.AutomationError) as cm:
            obj.ExecuteMergeXML("only one argument")
        error = cm.exception
        self.assertIn(error.name, ("DISP_E_BADPARAMCOUNT", "DISP_E_PARAMNOTOPTIONAL"))
        self.assertEqual(error.hresult_signed, error.hresult - 2**32)
        self.assertIn("0x%08X" % error.hresult, str(error))
        self.assertIn("ExecuteMergeXML", str(error))

    def test_calls_from_another_thread_fail_and_change_nothing(self):
        obj = self.dispatch()
        obj.OutputFileName = "mine"  # OutputFileName's DISPID is known, saveAuto's not
        calls = {
            "read a known member": lambda: obj.OutputFileName,
            "set a known member": lambda: setattr(obj, "OutputFileName", "theirs"),
            "read a new member": lambda: obj.saveAuto,
            "call a method": lambda: obj.CancelMerge(),
        }
        results = {}

        def other_thread():
            for label, action in calls.items():
                try:
                    results[label] = action()
                except Exception as e:
                    results[label] = e

        thread = threading.Thread(target=other_thread)
        thread.start()
        thread.join()
        for label in calls:
            with self.subTest(label):
                error = results[label]
                self.assertIsInstance(error, corvane.AutomationError)
                self.assertEqual((error.hresult, error.hresult_signed, error.name),
                                 (RPC_E_WRONG_THREAD, -2147417842, "RPC_E_WRONG_THREAD"))
        self.assertEqual(obj.OutputFileName, "mine")

    def test_close_releases_everything_once(self):
        obj = corvane.Dispatch(PROGID)
        self.assertEqual(_library.load(LIBRARY).DllCanUnloadNow(), _abi.S_FALSE)
        obj.close()
        obj.close()
        with self.assertRaises(ValueError):
            obj.saveAuto
        self.assertAllReleased()
        with corvane.DispatchWithEvents(PROGID, Collector) as obj:
            obj.saveAuto = True
        self.assertAllReleased()
        obj.close()
        # Dropping the last reference releases too, handler and sink included.
        obj = corvane.DispatchWithEvents(PROGID, Collector)
        self.assertTrue(_client._live_sinks)
        del obj
        self.assertAllReleased()


class Merge(Fixture):
    def setUp(self):
        super().setUp()
        corvane.register(LIBRARY)

    def copy_example(self, folder):
        os.makedirs(folder, exist_ok=True)
        for name in ("invoice.dotx", "invoices.xml"):
            shutil.copy(os.path.join(EXAMPLES, name), folder)
        return os.path.join(folder, "invoices.xml"), os.path.join(folder, "invoice.dotx")

    def test_merge_the_example(self):
        # A folder name beyond ASCII, and paths given as str and as Path.
        folder = self.path("Zürich – Aufträge")
        data, template = self.copy_example(folder)
        obj = self.dispatch(handler=Collector)
        obj.saveAuto = True
        obj.OutputFileName = "Invoice"
        obj.ExecuteMergeXML(data, pathlib.Path(template))
        self.assertEqual(obj.events, [])
        self.assertEqual(self.docs(folder), ["Invoice1.doc", "Invoice2.doc", "Invoice3.doc"])
        first, second, third = (fx.Saved(os.path.join(folder, "Invoice%d.doc" % i))
                                for i in (1, 2, 3))
        self.assertIn("Café Zürcher Bäckerei AG", first.text)
        self.assertIn("Invoice no. 2024-0117", first.text)
        self.assertIn("Librairie Cœur d’Encre", second.text)
        self.assertIn("Hotel Ørnen & Søn", third.text)
        self.assertEqual([len(doc.tables[2]) for doc in (first, second, third)], [3, 1, 5])
        self.assertEqual(first.merge_fields(), [])

    def test_properties_reach_the_merge(self):
        data = self.write("d.xml", "<r><a><b/></a><a><b/></a></r>")
        template = self.path("t.dotx")
        fx.write_template(template, fx.para(fx.text("["), fx.mf("b", "r/a"), fx.text("]")))
        cases = [
            # saveAuto, OutputFileName, displayEmptyFields: documents, their text
            (False, "Off", False, [], None),
            (True, "", False, ["1.doc", "2.doc"], "[]"),
            (True, "Empty", True, ["Empty1.doc", "Empty2.doc"], "[Field empty]"),
        ]
        for save, name, empty, documents, text in cases:
            with self.subTest(saveAuto=save, OutputFileName=name, displayEmptyFields=empty):
                for old in self.docs():
                    os.remove(self.path(old))
                with corvane.DispatchWithEvents(PROGID, Collector) as obj:
                    obj.saveAuto = save
                    obj.OutputFileName = name
                    obj.displayEmptyFields = empty
                    obj.ExecuteMergeXML(data, template)
                    self.assertEqual(obj.events, [])
                self.assertEqual(self.docs(), documents)
                for document in documents:
                    self.assertIn(text, fx.Saved(self.path(document)).text.splitlines())


    def test_record_range_and_progress(self):
        data, template = self.copy_example(self.path("range"))
        obj = self.dispatch(handler=Progress)
        obj.saveAuto = True
        obj.OutputFileName = "Invoice"
        obj.FirstRecord = 2
        obj.LastRecord = 2
        os.mkdir(self.path("out"))
        obj.OutputFolder = self.path("out")
        obj.ExecuteMergeXML(data, template)
        saved = os.path.join(self.path("out"), "Invoice2.doc")
        self.assertEqual(obj.progress, [("DocumentSaved", saved), ("RecordDone", 2, 3)])
        self.assertEqual(self.docs(self.path("out")), ["Invoice2.doc"])
        self.assertEqual(self.docs(self.path("range")), [])
        self.assertIn("Librairie Cœur d’Encre", fx.Saved(saved).text)
        self.assertEqual(obj.events, [])

    def test_data_size_limit_and_language(self):
        data = self.write("d.xml", "<r><a><b/></a></r>")
        template = self.path("t.dotx")
        fx.write_template(template, fx.para(fx.mf("b", "r/a")))
        obj = self.dispatch(handler=Progress)
        obj.saveAuto = True
        obj.displayEmptyFields = True
        obj.Language = "de-CH"
        obj.ExecuteMergeXML(data, template)
        self.assertEqual(fx.Saved(self.path("1.doc")).text.strip(), "Feld leer")
        obj.MaxDataSize = 5
        obj.ExecuteMergeXML(data, template)
        self.assertEqual(len(obj.events), 1)
        self.assertRegex(obj.events[0], r"^Error in ExecuteMergeXML;")
        self.assertEqual([event[0] for event in obj.progress], ["DocumentSaved", "RecordDone"])


    def test_check_gives_the_commands_report(self):
        data, template = self.copy_example(self.path("check"))
        obj = self.dispatch()
        obj.OutputFileName = "Invoice"
        report = obj.check(data, pathlib.Path(template))
        self.assertEqual((report["records"], report["documents"], report["problems"]),
                         (3, 3, 0))
        self.assertEqual([f["status"] for f in report["fields"]][:1], ["filled"])
        self.assertTrue(any(line.endswith("Invoice3.doc") for line in report["output"]),
                        report["output"])
        # The same text as the command's, and nothing written.
        text = obj.Check(data, template)
        self.assertEqual(json.loads(text), report)
        self.assertEqual(self.docs(self.path("check")), [])
        with self.assertRaises(corvane.AutomationError) as cm:
            obj.check(data, self.path("check", "none.dotx"))
        self.assertEqual(cm.exception.name, "DISP_E_EXCEPTION")
        self.assertIn("none.dotx", cm.exception.description)


class Events(Fixture):
    def setUp(self):
        super().setUp()
        corvane.register(LIBRARY)
        self.template = self.path("t.dotx")
        fx.write_template(self.template, fx.para(fx.mf("b", "r/a")))

    def merge(self, handler, data, template=None):
        obj = self.dispatch(handler=handler)
        obj.saveAuto = True
        obj.ExecuteMergeXML(data, template or self.template)
        return obj

    def test_each_error_is_one_event(self):
        bad = self.write("bad.xml", "<r><a>1</b></r>")
        good = self.write("d.xml", "<r><a><b>1</b></a></r>")
        cases = [
            ("missing data", self.path("fehlt-ü.xml"), None,
             r"^Error in ExecuteMergeXML;91;.*fehlt-ü\.xml.*file not found"),
            ("data that does not load", bad, None, r"^Error in ExecuteMergeXML;91;.*bad\.xml:1:"),
            ("missing template", good, self.path("none.dotx"),
             r'^Error in ExecuteMergeXML;53;File not found: the template ".*none\.dotx"$'),
        ]
        for label, data, template, pattern in cases:
            with self.subTest(label):
                obj = self.merge(Collector, data, template)
                self.assertEqual(len(obj.events), 1, obj.events)
                self.assertRegex(obj.events[0], pattern)
                self.assertEqual(self.docs(), [])

    def test_handler_that_cancels_on_the_first_event(self):
        # A code without its leading blank: the inventory and the clean-up trap
        # it, then the root-field step ends the run.
        data = self.write("d.xml", "<r><a><b>1</b></a><a><b>2</b></a></r>")
        fx.write_template(self.template, fx.para(fx.field("MERGEFIELD b")))
        procedures = ["GetAllMergeFields", "CleanDoc", "ExecuteMergeXML"]
        all_events = self.merge(Collector, data).events
        self.assertEqual([e.split(";")[0] for e in all_events],
                         ["Error in " + p for p in procedures])
        cancelled = self.merge(CancelOnFirst, data)
        self.assertEqual(cancelled.events, all_events[:1])
        self.assertEqual(self.docs(), [])
        # The object stays usable after the run.
        cancelled.OutputFileName = "after"
        self.assertEqual(cancelled.OutputFileName, "after")

    def test_handler_state_and_the_object_are_one(self):
        class Handler:
            def __init__(self):
                self.seen = []

            def OnExecutionError(self, text):
                # The handler reads the object's properties and keeps its own state.
                self.seen.append((self.OutputFileName, text.split(";")[1]))
                self.OutputFileName = "changed in the handler"

        obj = self.dispatch(handler=Handler)
        self.assertIsInstance(obj, Handler)
        obj.OutputFileName = "before"
        obj.ExecuteMergeXML(self.path("missing.xml"), self.template)
        self.assertEqual(obj.seen, [("before", "91")])
        self.assertEqual(obj.OutputFileName, "changed in the handler")

    def test_exception_in_a_handler_is_printed_and_the_merge_goes_on(self):
        data = self.write("d.xml", "<r><a><b>1</b></a></r>")
        fx.write_template(self.template, fx.para(fx.field("MERGEFIELD b")))

        class Failing(Collector):
            def OnExecutionError(self, text):
                super().OnExecutionError(text)
                raise ValueError("handler failed on " + text.split(";")[0])

        printed = []
        with mock.patch.object(sys, "excepthook", lambda *info: printed.append(info)):
            obj = self.merge(Failing, data)
        self.assertEqual(len(obj.events), 3)
        self.assertEqual([(kind, str(value)) for kind, value, _ in printed],
                         [(ValueError, "handler failed on " + e.split(";")[0])
                          for e in obj.events])
        self.assertTrue(all(tb is not None for _, _, tb in printed))

    def test_interrupt_in_a_handler_cancels_and_reaches_the_caller(self):
        data = self.write("d.xml", "<r><a><b>1</b></a></r>")
        fx.write_template(self.template, fx.para(fx.field("MERGEFIELD b")))

        class Interrupted(Collector):
            def OnExecutionError(self, text):
                super().OnExecutionError(text)
                raise KeyboardInterrupt

        obj = self.dispatch(handler=Interrupted)
        obj.saveAuto = True
        with self.assertRaises(KeyboardInterrupt):
            obj.ExecuteMergeXML(data, self.template)
        self.assertEqual(len(obj.events), 1)
        # Raised once, not again by the next call.
        obj.saveAuto = False

    def test_progress_handlers_hear_only_what_they_define(self):
        data = self.write("d.xml", "<r><a><b>1</b></a><a><b>2</b></a></r>")

        class SavedOnly:
            def __init__(self):
                self.saved = []

            def OnDocumentSaved(self, path):
                self.saved.append(path)

        obj = self.merge(SavedOnly, data)
        self.assertEqual(obj.saved, [self.path("1.doc"), self.path("2.doc")])
        # Without a progress handler the sink is advised on the errors' point
        # alone; closing unadvises every point it was advised on.
        plain = self.merge(Collector, data)
        self.assertEqual(len(plain._corvane_points), 1)
        self.assertEqual(len(obj._corvane_points), 2)
        obj.close()
        plain.close()
        self.assertAllReleased()

    def test_sink_answers_the_event_interface_only(self):
        obj = self.dispatch(handler=Collector)
        sink = obj._corvane_sink
        library = _library.load(LIBRARY)
        address = sink.address
        # QueryInterface: the sink's four interfaces, nothing else.
        for iid, expected in [(_abi.IID_IUnknown, 0), (_abi.IID_IDispatch, 0),
                              (_abi.DIID___MergeWordXML, 0),
                              (_abi.DIID___MergeWordXML2, 0),
                              (_abi.IID_IClassFactory, -2147467262),
                              (_abi.IID_IConnectionPoint, -2147467262)]:
            with self.subTest(iid=str(iid)):
                out = ctypes.c_void_p(1)
                self.assertEqual(_abi.call(address, "QueryInterface", ctypes.byref(iid),
                                           ctypes.byref(out)), expected)
                self.assertEqual(out.value, address if expected == 0 else None)
                if expected == 0:
                    _abi.call(address, "Release")
        # GetIDsOfNames: the event by name, in any case.
        for name, expected in [("ExecutionError", (0, 1)), ("executionerror", (0, 1)),
                               ("Other", (-2147352570, -1))]:
            with self.subTest(name=name):
                buffer, _ = _abi.olestr(name)
                names = (ctypes.c_void_p * 1)(ctypes.addressof(buffer))
                dispid = _abi.DISPID(7)
                hr = _abi.call(address, "GetIDsOfNames", ctypes.byref(_abi.IID_NULL), names, 1, 0,
                               ctypes.byref(dispid))
                self.assertEqual((hr, dispid.value), expected)

        # Invoke: the text by reference (as the library sends it) or by value.
        def invoke(dispid, fill):
            arg = _abi.VARIANT()
            inner = _abi.VARIANT()
            bstr = library.alloc_string("Error in X;5;Zürich \U0001F4C4")
            try:
                fill(arg, inner, bstr)
                params = _abi.DISPPARAMS(ctypes.pointer(arg), None, 1, 0)
                return _abi.call(address, "Invoke", dispid, ctypes.byref(_abi.IID_NULL), 0,
                                 _abi.DISPATCH_METHOD, ctypes.byref(params), None, None, None)
            finally:
                library.SysFreeString(bstr)

        def by_reference(arg, inner, bstr):
            inner.vt, inner.bstrVal = _abi.VT_BSTR, bstr
            arg.vt, arg.byref = _abi.VT_VARIANT | _abi.VT_BYREF, ctypes.addressof(inner)

        def by_value(arg, inner, bstr):
            arg.vt, arg.bstrVal = _abi.VT_BSTR, bstr

        def a_number(arg, inner, bstr):
            arg.vt, arg.lVal = _abi.VT_I4, 5

        cases = [("by reference", 1, by_reference, 0, 1),
                 ("by value", 1, by_value, 0, 1),
                 ("not text", 1, a_number, -2147352571, 0),  # DISP_E_TYPEMISMATCH
                 ("another DISPID", 4, by_value, -2147352573, 0)]  # DISP_E_MEMBERNOTFOUND
        for label, dispid, fill, expected, events in cases:
            with self.subTest(label):
                obj.events.clear()
                self.assertEqual(invoke(dispid, fill), expected)
                self.assertEqual(obj.events, ["Error in X;5;Zürich \U0001F4C4"] * events)


if __name__ == "__main__":
    unittest.main()
