"""The bash completion (completion/corvane) and the manual page (man/corvane.1)
against the command: every command and option `corvane --help` names is offered
and documented, and the completion offers what each position takes.

Run by ctest with CORVANE (the command) and CORVANE_SOURCE (the source tree)
set. The completion cases need bash-completion, the manual page's check man.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

CORVANE = os.environ.get("CORVANE", "corvane")
SOURCE = os.environ.get("CORVANE_SOURCE",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
COMPLETION = os.path.join(SOURCE, "completion", "corvane")
MAN = os.path.join(SOURCE, "man", "corvane.1")
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

# Completes the line in $LINE (the cursor at its end) as bash would, and prints
# the candidates, one per line.
DRIVER = r'''
source "$BASH_COMPLETION"
source "$COMPLETION"
read -ra COMP_WORDS <<<"$LINE"
[[ $LINE == *" " ]] && COMP_WORDS+=("")
COMP_LINE=$LINE COMP_POINT=${#LINE} COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_corvane corvane "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''


def help_text():
    return subprocess.run([CORVANE, "--help"], capture_output=True, text=True,
                          check=True).stdout


def commands_and_options():
    text = help_text()
    commands = re.findall(r"^  ([a-z]+)(?: [A-Z]+)*\s{2,}", text.split("Options of merge")[0],
                          re.M)
    options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]+)", text))
    return commands, options


class Completion(unittest.TestCase):
    def complete(self, line, cwd):
        done = subprocess.run(["bash", "-c", DRIVER], capture_output=True, text=True, cwd=cwd,
                              env=dict(os.environ, LINE=line, COMPLETION=COMPLETION,
                                       BASH_COMPLETION=BASH_COMPLETION))
        self.assertEqual(done.stderr, "")
        return sorted(filter(None, done.stdout.split("\n")))

    @unittest.skipUnless(os.path.exists(BASH_COMPLETION), "bash-completion is not installed")
    def test_candidates(self):
        work = tempfile.mkdtemp(prefix="corvane-completion-")
        self.addCleanup(shutil.rmtree, work, True)
        for name in ("data.xml", "letter.dotx", "notes.txt", "libcorvane.so.0"):
            open(os.path.join(work, name), "w").close()
        os.mkdir(os.path.join(work, "sub"))
        commands, options = commands_and_options()
        cases = [
            ("corvane ", sorted(commands + ["--help", "--version"])),
            ("corvane me", ["merge"]),
            ("corvane merge --s", ["--strict", "--sync"]),
            ("corvane merge --lang fr-C", ["fr-CA", "fr-CH"]),
            ("corvane check --n", []),  # --no-save-auto is merge's only
            # DATA is XML, TEMPLATE a template; folders are offered to descend into.
            ("corvane merge ", ["data.xml", "sub"]),
            ("corvane merge data.xml ", ["letter.dotx", "sub"]),
            ("corvane merge --jobs 2 --output-name=Out data.xml ", ["letter.dotx", "sub"]),
            ("corvane merge data.xml letter.dotx ", []),
            ("corvane fields ", ["letter.dotx", "sub"]),
            ("corvane paths --max-data-size 1M ", ["data.xml", "sub"]),
            ("corvane register --library ", ["libcorvane.so.0", "sub"]),
            # annotate takes TEMPLATE first; -o names a template-like file.
            ("corvane annotate ", ["letter.dotx", "sub"]),
            ("corvane annotate -o out.dotx --path a=b letter.dotx ", ["data.xml", "sub"]),
            ("corvane annotate -o ", ["letter.dotx", "sub"]),
            ("corvane paths --csv ", ["sub"]),
            ("corvane merge --output-name ", []),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line, work), expected)
        # Every option the help names, offered by some command.
        offered = set()
        for command in commands:
            offered |= set(self.complete("corvane %s --" % command, work))
        self.assertEqual(offered | {"--version"}, options)

    def test_manual_page_names_every_command_and_option(self):
        with open(MAN, encoding="utf-8") as f:
            page = f.read().replace("\\-", "-")
        commands, options = commands_and_options()
        for word in commands + sorted(options) + ["CORVANE_REGISTRY", "LANG", "EXIT STATUS",
                                                  "FIELD CODES", "MERGEFIELD"]:
            with self.subTest(word=word):
                self.assertIn(word, page)

    @unittest.skipUnless(shutil.which("man"), "man is not installed")
    def test_manual_page_formats_without_warnings(self):
        done = subprocess.run(["man", "--warnings", "-l", "-Tutf8", MAN], capture_output=True,
                              text=True, env=dict(os.environ, MANWIDTH="80"))
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertIn("corvane - merge XML data into word-processing templates", done.stdout)


if __name__ == "__main__":
    unittest.main()
