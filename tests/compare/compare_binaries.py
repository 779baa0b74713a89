#!/usr/bin/env python3
"""Runs two siftone binaries over the same cases and reports every difference.

    compare_binaries.py OLD NEW [--quick] [--only PATTERN] [--suite BUILD_DIR]

For a change that must not alter behaviour: OLD is a build of the earlier
code, NEW of the later. Every case runs in a fresh directory of its own, each
binary in an identical copy of it; afterwards the standard output (the time
of day in Begin and Done lines normalised), the standard error, the exit
status and every file left in the directory (bytes, mode, link count, link
target) are compared.

The cases are a table: switch forms, search expressions and their errors,
crafted inputs, keys on standard input, output file states, TERM settings,
runs on a pseudo-terminal (80x25, TERM=xterm, keys sent at each stop), and
slices of the benchmark inputs when the benchmark generator is built
(--gen, or build-bench/ or build-gen/ of this tree).

--suite BUILD_DIR also runs the black-box tests that BUILD_DIR's CTest
lists, once with SIFTONE=OLD and once with SIFTONE=NEW, with
SIFTONE_TRANSCRIPT_DIR pointing at a scratch directory for each, and
compares the run records that the test harness writes there (one JSON line
per run in <test file stem>.jsonl: test, seq, args, stdin, env, status,
stdout, stderr, files), record by record. Each test's command is run as
CTest lists it (`ctest --show-only=json-v1`), not through ctest itself:
the tests' own ENVIRONMENT property names the build's binary in SIFTONE
and would win over a SIFTONE set around ctest.

Not covered: keys typed during a run on a terminal (the keyboard is looked
at by time there, not once per record, so where a key lands is not
repeatable) and endings by a signal; the black-box tests cover both.

Exit status: 0 no difference, 1 a difference, 2 a usage or set-up error,
3 the suite wrote no run records to compare.

Needs only Python 3 and its standard library.
"""
import argparse
import collections
import concurrent.futures
import dataclasses
import difflib
import fcntl
import itertools
import json
import os
import re
import selectors
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The time of day that starts the Begin and Done lines.
TIME_RE = re.compile(rb"\d\d:\d\d:\d\d(?=: (?:Begin: |Done))")
TIME_TEXT_RE = re.compile(r"\d\d:\d\d:\d\d(?=: (?:Begin: |Done))")

RUN_TIMEOUT = 30        # seconds for one redirected run
PTY_TIMEOUT = 15        # seconds for one run on a pseudo-terminal
PTY_ROWS, PTY_COLUMNS = 25, 80

# Makes the pseudo-terminal on standard input the controlling terminal of a
# new session, so that the program's group is in the foreground and it may
# put the terminal in raw mode, then runs the program.
PTY_WRAPPER = ("import fcntl, os, sys, termios\n"
               "os.setsid()\n"
               "fcntl.ioctl(0, termios.TIOCSCTTY, 0)\n"
               "os.execv(sys.argv[1], sys.argv[1:])\n")

# Texts at which a run on a terminal waits for a key.
PAGER_STOP = b"press any key, Esc to abort"
OVERWRITE_ASK = b"(O,A,Q)? "
HIT_ANY_KEY = b"Hit any key to return to system"

# Benchmark inputs: how many bytes of each to take (cut at a line end).
BENCH_SLICES = {"names": 1 << 20, "wide": 2 << 20, "short": 256 << 10}


# ---------------------------------------------------------------------------
# Files a case starts with

@dataclasses.dataclass(frozen=True)
class Symlink:
    target: str


@dataclasses.dataclass(frozen=True)
class Hardlink:
    target: str


@dataclasses.dataclass(frozen=True)
class Directory:
    pass


@dataclasses.dataclass(frozen=True)
class ReadOnly:
    data: bytes


@dataclasses.dataclass(frozen=True)
class Step:
    """On a pseudo-terminal: once `expect` has appeared in the output (after
    the text that the previous step waited for), wait `delay` seconds and
    type `keys`."""
    expect: bytes
    keys: bytes
    delay: float = 0.0


@dataclasses.dataclass
class Case:
    name: str
    args: list
    files: dict                 # name -> bytes | Symlink | Hardlink | Directory | ReadOnly
    stdin: bytes = None         # None: /dev/null
    term: str = None            # None: TERM unset
    pty: list = None            # None: redirected; else the Steps of the run
    quick: bool = False         # part of --quick


def crlf(*lines):
    return b"".join((line.encode("latin-1") if isinstance(line, str) else line) + b"\r\n"
                    for line in lines)


def read(path):
    with open(path, "rb") as f:
        return f.read()


NAMES = read(os.path.join(ROOT, "examples", "names.txt"))

# Lines grouped on several column ranges, with blanks, empty lines and a
# lower-case twin, for the selection and range cases.
GROUPED = crlf(
    "Adams  Boston   MA 1",
    "Adams  Boston   MA 2",
    "Adams  Boston   MA 2",
    "Adams  Chicago  IL 1",
    "Baker  Chicago  IL 1",
    "Baker  Chicago  IL 1   ",
    "Baker  Chicago  IL 1",
    "Baker  Denver   CO 3",
    "baker  Denver   CO 3",
    "",
    "   ",
    "",
    "Clark",
    "Clark  Boston   MA 1",
    "Clark  Boston   MA 1",
)

LONG = b"x" * 40000
CRAFTED = {
    "names": NAMES,
    "crlf": b"b\r\na\r\na\r\nc\r\n",
    "cr-only": b"b\ra\ra\rc\r",
    "lf-only": b"b\na\na\nc\n",
    "mixed-ends": b"a\r\na\rb\nc\r\n\n\rd\r\r\ne\n\r\nf\r\n",
    "lf-then-cr": b"a\n\rb\n\n\rc\r\nc\r\n",
    "nul-bytes": b"a\x00b\r\nab\r\n\x00\r\n\r\nc\x00\r\nc\r\n\x00",
    "ctrl-z-middle": b"a\r\na\r\n\x1ab\r\nb\r\n",
    "ctrl-z-first": b"\x1aa\r\na\r\n",
    "ctrl-z-mid-line": b"a\r\nab\x1acd\r\n",
    "trailing-blanks": b"a  \r\na\r\n   \r\n\r\nb \t \r\nb\t\r\nb\t  \r\n",
    "empty": b"",
    "one-blank-line": b"\r\n",
    "no-final-end": b"a\r\na\r\nb",
    "double-end": b"abc\r\n\r\n",
    "long-lines": LONG + b"\r\n" + LONG + b"  \r\n" + LONG + b"y\r\n" + b"z" * 100001 + b"\r\n",
    "high-bytes": crlf(b"\xe9t\xe9", b"\xc9T\xc9", b"\xe9T\xe9", b"\xff\xfe", b"\x80",
                       b"\x1b[31mred", b"\x07bell", b"tab\there", b"A"),
}


# ---------------------------------------------------------------------------
# The table of cases

class Table:
    def __init__(self):
        self.cases = []
        self.notes = []

    def add(self, name, args, files=None, **options):
        if any(case.name == name for case in self.cases):
            raise ValueError("two cases named %r" % name)
        self.cases.append(Case(name, list(args), dict(files or {}), **options))


def visible(data):
    """Bytes (or a str) with control and non-ASCII bytes written as escapes."""
    if isinstance(data, str):
        data = data.encode("latin-1", "backslashreplace")
    out = []
    for byte in data:
        if byte == 0x5C:
            out.append("\\\\")
        elif 0x20 <= byte < 0x7F:
            out.append(chr(byte))
        elif byte == 0x0D:
            out.append("\\r")
        elif byte == 0x0A:
            out.append("\\n")
        elif byte == 0x09:
            out.append("\\t")
        else:
            out.append("\\x%02x" % byte)
    return "".join(out)


def label(words):
    """A case-name fragment for a list of words; a word that holds a blank,
    or none at all, is shown in quotes."""
    text = " ".join("'%s'" % visible(word) if " " in word or not word else visible(word)
                    for word in words)
    return text or "(none)"


def key_label(keys):
    return "devnull" if keys is None else "keys=" + (visible(keys) or "''")


def io(args=(), input_name="IN.TXT", output_name="OUT.TXT"):
    return [input_name, output_name] + list(args)


def switch_cases(t):
    """Every switch and form on names.txt and the grouped file."""
    files = {"IN.TXT": NAMES}
    single = [
        [], ["/UNIQUE"], ["/DUP"], ["/DUPLICATES"], ["/DUPE"], ["/dup"], ["/Q"], ["-q"], ["/q"],
        ["/V"], ["/-V"], ["/I"], ["/-I"], ["/C"], ["/-C"], ["/DEBUG"],
        ["/OVERWRITE"], ["/APPEND"], ["/-OVERWRITE"], ["/OVERASK"], ["--overwrite"],
        ["-append"], ["-dup", "-q"], ["/Unique"], ["/UNIQ"], ["-x"], ["/X"], ["Extra"],
        ["/COL", "1-18"], ["/COLUMNS", "1-18"], ["/col", "1", "18"], ["/COL", "1/18"],
        ["/COL=5", "3-4"], ["-col", "5-10"], ["/COL", "1-10", "/COL", "21-30"],
        ["/COL", "21-30", "/COL", "1-10"], ["/COL", "1-10", "21-30"],
        ["/COL", "35-200"], ["/COL", "200-300"], ["/COL", "2147483647-2147483647"],
        ["/C", "/COL", "5-10"], ["/-C", "/COL", "5-10"], ["/C", "/COL", "200-300"],
        ["/C", "/COL", "0-5"], ["/C", "/COL", "5-3"], ["/C", "/-C", "/COL", "5-3"],
        ["/COL", "****", "5-10"], ["/COL", "/Q", "1-5"], ["/COL", "/V"],
        ["/COL", "1-5", "/DUP"], ["/COL", "1", "5", "/DUP", "/GROUP=2"],
        ["/LINES", "2-5"], ["/LINES", "3", "4"], ["/LINES", "2/5"], ["/LINES=1-9999999", "4-6"],
        ["/lines", "1-2", "/LINES", "20-30"], ["/LINES", "1-40000"], ["/LINES", "30-40"],
        ["/LINES", "5", "1"], ["/LINES", "1-3", "/COL", "1-5", "/DUP"],
        ["/GROUP=2"], ["/GROUP=3", "/DUP"], ["/GROUP:5"], ["/GROUP=2.5"], ["/group=2"],
        ["/GROUP=40000"], ["/GROUP=2147483647"], ["/GROUP=0"], ["/GROUP=-2"], ["/GROUP=x"],
        ["/GROUP"], ["/GROUP="], ["/GROUPS=3"], ["/GROUP=0.5"], ["/GROUP=2147483648"],
        ["/group=99999999999"], ["-group=2"],
        ["/APPEND", "/OVERWRITE"], ["/OVERWRITE", "/-OVERWRITE"], ["/V", "/-V", "/IN", "Bunny"],
        ["/I", "/-I", "/IN", "bunny"], ["/UNIQUE", "/DUP", "/UNIQUE"],
        ["****"], ["**", "/Q"], [""], ["", "", "/DUP"],
    ]
    for args in single:
        t.add("switch/" + label(args), io(args), files, quick=True)
    # Range errors and numbers too large.
    for args in [["/COL"], ["/COL", "0-10"], ["/COL", "5-3"], ["/COL", "5 -3"], ["/COL", "5", "-3"], ["/COL", "5-0"],
                 ["/COL", "5-"], ["/COL", "5"], ["/COL", "-5"], ["/COL", "x"], ["/COL", "1-10", "/COL"],
                 ["/COL", "1-2147483648"], ["/COL", "99999999999"], ["/COL", "2147483647--2147483647"],
                 ["/LINES"], ["/LINES", "0-5"], ["/LINES", "10-5"], ["/LINES", "5-"], ["/LINES", "5"],
                 ["/LINES", "2147483648", "3"], ["/LINES", "1", "2147483648"],
                 ["/LINES", "1-5", "/COL", "0-1"], ["/COL", "0-1", "/LINES", "0-1"]]:
        t.add("range-error/" + label(args), io(args), files, quick=args[0] == "/COL")
        t.add("range-error/" + label(args) + "/keys=xx", io(args), files, stdin=b"xx")

    # Selection: mode x group x columns x quiet, on the grouped file.
    files = {"IN.TXT": GROUPED}
    modes = [[], ["/DUP"]]
    groups = [[], ["/GROUP=2"], ["/GROUP=3"]]
    columns = [[], ["/COL", "1-5"], ["/COL", "1", "5"], ["/COL", "8-14", "/COL", "1-5"],
               ["/COL", "20-30"], ["/C", "/COL", "1-5"], ["/COL", "1/5"]]
    quiet = [[], ["/Q"]]
    for n, (m, g, c, q) in enumerate(itertools.product(modes, groups, columns, quiet)):
        args = m + g + c + q
        t.add("select/" + label(args), io(args), files, quick=n % 9 == 0)
    for m in modes:
        for lines in [["/LINES", "2-5"], ["/LINES", "3", "4"], ["/LINES", "1-2", "/LINES", "5/9"],
                      ["/LINES=1-9999999", "4-6"], ["/LINES", "1-40000"], ["/LINES", "20-30"],
                      ["/LINES", "9", "3", "/COL", "1-5"]]:
            args = m + lines
            t.add("lines/" + label(args), io(args), files, quick=lines[1] == "2-5")


def argument_list_cases(t):
    """Help words, quoted words, file-name forms, /DEBUG, too few and too many
    words."""
    files = {"IN.TXT": NAMES}
    for words in [["/?"], ["/HELP"], ["HELP"], ["help"], ["-?"], ["-help"], ["/Help"],
                  ["IN.TXT", "/?"], ["IN.TXT", "OUT.TXT", "/HELP"], ["IN.TXT", "OUT.TXT", "/IN", "help"],
                  ["/DEBUG", "IN.TXT", "/?"], ["IN.TXT", "OUT.TXT", "/GROUP=0", "/?"],
                  ["/?", "/GROUP=0"]]:
        for keys in [None, b"x", b"xx", b"\x1b", b"x\x1b", b"\r\n", b"\x1b[A", b"xxxxx"]:
            t.add("help/%s/%s" % (label(words), key_label(keys)), words, files, stdin=keys,
                  quick=keys in (None, b"xx"))
    cases = [
        [], ["IN.TXT"], ["MISSING.TXT", "OUT.TXT"], ["in.txt", "OUT.TXT"], ["IN.TXT", "OUT.TXT", "Extra"],
        ["IN.TXT", "/IN", "Bugs", "OUT.TXT"], ["IN.TXT", "OUT.TXT", "/IN", "a", "****", "b"],
        ["IN.TXT", "OUT.TXT", "Marvin Martian"], ["IN.TXT", "OUT.TXT", '"/Q"'],
        ['"IN.TXT"', '"OUT.TXT"'], ["'IN.TXT'", "OUT.TXT"], ['"HELP"', "OUT.TXT"],
        ["./HELP", "OUT.TXT"], ["./-in.txt", "OUT.TXT"], ["-in.txt", "OUT.TXT"],
        ["IN.TXT", "./-out.txt"], ["IN.TXT", "OUT.TXT", "/IN", '"AND"'],
        ["IN.TXT", "OUT.TXT", "/IN", "'OR'"], ["IN.TXT", "OUT.TXT", "/IN", '"/Q"'],
        ["IN.TXT", "OUT.TXT", "/IN", "say \"hi\""], ["IN.TXT", "OUT.TXT", "/IN", "a\tb"],
        ["/DEBUG", "IN.TXT", "OUT.TXT"], ["IN.TXT", "/DEBUG", "OUT.TXT"],
        ["/DEBUG", "IN.TXT", "OUT.TXT", "/q", "/COL", "5", "/Q"],
        ["/DEBUG", "a b", "", "OUT.TXT"], ["/DEBUG", "IN.TXT", "OUT.TXT", "/IN", "Bugs Bunny", "12"],
        ["/DEBUG", "IN.TXT", "OUT.TXT", "/I", "/IN", "(Elmer", "OR", "Daffy)", "AND", "Marvin Martian"],
        ["/DEBUG", "IN.TXT", "OUT.TXT", "/IN", "NOT", "(", "a", "XOR", "b", ")", "OR", "c", "3"],
        ["/DEBUG", "IN.TXT", "OUT.TXT", "/IN"], ["/DEBUG", "IN.TXT", "OUT.TXT", "/IN", "a", "AND"],
        ["IN.TXT", "OUT.TXT", "/IN", "Bunny", "/Q", "/IN", "OR", "Duck"],
        ["IN.TXT", "OUT.TXT", "/IN", "Bunny", "/Q", "Duck"],
        # Words past the twentieth slot (the shipped defaults take four).
        io(["/Q"] * 14 + ["/DUP"]), io(["/Q"] * 14 + ["bogus"]), io(["/Q"] * 13 + ["bogus"]),
        io(["/Q"] * 12 + ["/IN", "a", "AND"]), io(["/Q"] * 11 + ["/IN", "a", "AND", "b"]),
        io(["/Q"] * 13 + ["/COL", "1"]), io(["/Q"] * 12 + ["/COL", "1", "5"]),
        io(["/Q"] * 12 + ["/IN", "(a"]), io(["/Q"] * 11 + ["/IN", "(a)"]),
        io(["/IN"] + ["a", "OR"] * 10 + ["b"]), io(["/DEBUG"] + ["/Q"] * 20),
        ["/DEBUG"] + ["x"] * 25,
    ]
    for args in cases:
        t.add("args/" + label(args), args, files, quick=True)
    # A directory and an unreadable name as the input; the output in a
    # missing directory or being a directory.
    t.add("args/input-is-directory", ["DIR", "OUT.TXT"], {"DIR": Directory()}, quick=True)
    t.add("args/output-in-missing-directory", io([], output_name="nodir/OUT.TXT"), files, quick=True)
    t.add("args/output-is-directory", io(["/OVERWRITE"]), {"IN.TXT": NAMES, "OUT.TXT": Directory()})
    t.add("args/output-is-directory-ask", io(), {"IN.TXT": NAMES, "OUT.TXT": Directory()}, stdin=b"O")
    t.add("args/output-is-directory-append", io(["/APPEND"]), {"IN.TXT": NAMES, "OUT.TXT": Directory()})
    t.add("args/lower-case-names", ["in.txt", "out.txt"], {"in.txt": NAMES}, quick=True)
    t.add("args/control-bytes-in-names", ["in\x1b[31m.txt", "out\x07.txt"],
          {"in\x1b[31m.txt": NAMES})


SEARCHES = [
    ["Bunny"], ["Bugs Bunny"], ["Bugs", "8"], ["Bugs", "1"], ["Bunny", "0"], ["Bunny", "007"],
    ["bunny"], ["(", "Elmer", "OR", "Daffy", ")", "AND", "Burbank"], ["(Elmer", "OR", "Daffy)", "AND", "CA"],
    ["(Elmer", "OR", "Daffy)", "AND", "Marvin Martian"], ["NOT", "CA"], ["NOT", "(", "CA", "OR", "MA", ")"],
    ["CA", "XOR", "Burbank"], ["CA", "xor", "NOT", "(", "Burbank", ")"], ["Not", "CA", "and", "Duck"],
    ["A", "OR", "B", "AND", "C"], ["((Sam", "OR", "Pig))", "AND", "Burbank"],
    ["(", "(", "a", "OR", "b", ")", ")"], ['"AND"'], ["'NOT'", "AND", "'('"], ["AND", "OR", "B"],
    [")"], ["12"], ["Bunny", "AND", "12"], ["Bunny", "AND", ")"], ["MA", "2147483647"],
    ["Bugs Bunny", "12"], ["a" * 40], ["Mount Vernon VA"],
    ["\xe9"],
    # Grammar errors.
    ["A", "B"], ["A", "12", "13"], ["A", "NOT", "B"], ["NOT", "NOT", "A"], ["A", "(", "B", ")"],
    ["(", ")"], ["A", "AND", "OR"], ["(", "A", ")", ")"], ["Bugs Bunny", "'12"],
    ["(", "(", "A", ")", ")"], ["NOT", "(", "(", "A"], ["A", "AND"], ["A", "Or", "NOT"],
    ["(", "A", "OR"], ["(", "A"], ["("], ["NOT"], ["A", "2147483648"], ["A", "99999999999999999999"],
    ["A", "12x"], [],
]


def search_cases(t):
    files = {"IN.TXT": NAMES}
    for n, (words, flags) in enumerate(itertools.product(SEARCHES, [[], ["/I"], ["/V"], ["/I", "/V"]])):
        args = flags + ["/IN"] + words
        t.add("search/" + label(args), io(args), files, quick=n % 4 == 0)
    for keys in [None, b"xx", b"\x1b"]:
        t.add("search/error/" + key_label(keys), io(["/IN", "A", "B"]), files, stdin=keys)


def input_cases(t):
    arglists = [[], ["/DUP"], ["/COL", "1-2", "/Q"], ["/I", "/IN", "a"], ["/V", "/IN", "b"],
                ["/DUP", "/GROUP=2", "/Q"], ["/LINES", "2-3"]]
    for n, (name, args) in enumerate(itertools.product(CRAFTED, arglists)):
        t.add("input/%s/%s" % (name, label(args)), io(args), {"IN.TXT": CRAFTED[name]},
              quick=args == [] or n % 5 == 0)
    t.add("input/same-line-many-times", io(["/Q"]), {"IN.TXT": crlf(*["same"] * 3000)})
    t.add("input/many-groups-dup", io(["/DUP", "/GROUP=2"]),
          {"IN.TXT": crlf(*[str(i // 4) for i in range(2000)])})


def key_cases(t):
    """Standard input as the keyboard during the run: one byte per record."""
    files = {"IN.TXT": NAMES}
    for keys in [None, b"", b"x", b"O", b"A", b"Q", b"x\rO", b"\x1b", b"ab\x1b", b"\x00\x1b",
                 b"\x1b[A", b"x" * 21 + b"\x1b", b"x" * 22 + b"\x1b", b"\xe0\x1b", b"\x03\x1b"]:
        for quiet in [[], ["/Q"]]:
            t.add("keys/%s/%s" % (label(quiet), key_label(keys)), io(quiet), files, stdin=keys,
                  quick=keys in (None, b"\x1b", b"ab\x1b"))
    t.add("keys/esc-empty-input", io(), {"IN.TXT": b""}, stdin=b"\x1b")


OUTPUT_STATES = {
    "absent": None,
    "exists": b"old line\r\n",
    "exists-empty": b"",
    "exists-ctrl-z": b"old line\r\n\x1a",
    "exists-ctrl-z-inside": b"old line\r\n\x1aafter the mark\r\n",
    "exists-ctrl-z-early": b"\x1a" + b"y" * 200 + b"\r\n",
    # A mark is looked for in the last 128 bytes only.
    "exists-ctrl-z-128-from-end": b"old\r\n\x1a" + b"y" * 125 + b"\r\n",
    "exists-ctrl-z-129-from-end": b"old\r\n\x1a" + b"y" * 126 + b"\r\n",
    "exists-two-marks": b"old\r\n\x1aone\r\n\x1atwo\r\n",
    "exists-no-end": b"old line",
}


def output_cases(t):
    """The overwrite prompt, refusal and append, by output file state."""
    ask_keys = [None, b"O", b"o", b"A", b"a", b"Q", b"q", b"N", b"n", b"x\rO", b"\x1b", b"\x1bA",
                b"xA", b"\r\nQ", b"xyz", b"O\x1b", b"Ox\x1b", b"\x00O"]
    for n, (state, disposition, keys) in enumerate(itertools.product(
            [s for s in OUTPUT_STATES if s != "absent"], [[], ["/OVERASK"], ["/OVERWRITE", "/OVERASK"]],
            ask_keys)):
        if disposition and keys not in (None, b"O", b"A", b"Q"):
            continue
        files = {"IN.TXT": NAMES, "OUT.TXT": OUTPUT_STATES[state]}
        t.add("output/%s/%s/%s" % (state, label(disposition), key_label(keys)), io(disposition),
              files, stdin=keys, quick=state == "exists" and keys in (None, b"O", b"A", b"Q", b"x\rO"))
    for state, disposition in itertools.product(
            OUTPUT_STATES, [[], ["/OVERWRITE"], ["/APPEND"], ["/-OVERWRITE"], ["/APPEND", "/OVERWRITE"],
                            ["/OVERWRITE", "/APPEND"], ["/-OVERWRITE", "/APPEND"], ["/APPEND", "/-OVERWRITE"]]):
        if state != "absent" and not disposition:
            continue  # asked: above
        files = {"IN.TXT": NAMES}
        if OUTPUT_STATES[state] is not None:
            files["OUT.TXT"] = OUTPUT_STATES[state]
        t.add("output/%s/%s" % (state, label(disposition)), io(disposition), files,
              quick=state in ("absent", "exists-ctrl-z"))
    t.add("output/read-only/OVERWRITE", io(["/OVERWRITE"]),
          {"IN.TXT": NAMES, "OUT.TXT": ReadOnly(b"old\r\n")})
    t.add("output/read-only/APPEND", io(["/APPEND"]), {"IN.TXT": NAMES, "OUT.TXT": ReadOnly(b"old\r\n")})
    # A range error or a Quit must leave an existing output file alone.
    for disposition, keys in [(["/OVERWRITE"], None), (["/APPEND"], None), ([], b"O"), ([], b"A")]:
        for error in [["/COL", "0-5"], ["/LINES", "5-1"]]:
            args = disposition + error
            t.add("output/exists/range-error/%s/%s" % (label(args), key_label(keys)), io(args),
                  {"IN.TXT": NAMES, "OUT.TXT": b"old line\r\n"}, stdin=keys, quick=not disposition)
    # The output file being the input file, under its own or another name.
    links = {
        "same-name": ("IN.TXT", {}),
        "dot-slash": ("./IN.TXT", {}),
        "dot-dot": ("sub/../IN.TXT", {"sub": Directory()}),
        "hard-link": ("LINK.TXT", {"LINK.TXT": Hardlink("IN.TXT")}),
        "symlink": ("SYM.TXT", {"SYM.TXT": Symlink("IN.TXT")}),
        "dangling-symlink": ("SYM.TXT", {"SYM.TXT": Symlink("NOWHERE.TXT")}),
        "other-case": ("in.txt", {}),
    }
    for (kind, (output, extra)), (disposition, keys) in itertools.product(
            links.items(), [([], None), ([], b"O"), ([], b"A"), ([], b"Q"), (["/OVERWRITE"], None),
                            (["/APPEND"], None), (["/-OVERWRITE"], None)]):
        files = {"IN.TXT": NAMES}
        files.update(extra)
        t.add("same-file/%s/%s/%s" % (kind, label(disposition), key_label(keys)),
              io(disposition, output_name=output), files, stdin=keys,
              quick=kind in ("same-name", "symlink") and not disposition)
    t.add("same-file/input-is-symlink", io(["/OVERWRITE"], input_name="SYM.TXT", output_name="IN.TXT"),
          {"IN.TXT": NAMES, "SYM.TXT": Symlink("IN.TXT")})


def environment_cases(t):
    files = {"IN.TXT": GROUPED}
    for term in [None, "dumb", "xterm", "vt100", ""]:
        for args in [io(), io(["/Q"]), ["/?"], io(["/GROUP=0"]), io(["/IN", "(", "a"])]:
            t.add("term/%s/%s" % (term if term is not None else "unset", label(args)), args, files,
                  term=term, stdin=b"xx", quick=term in (None, "xterm") and len(args) == 2)


def pty_cases(t):
    """Runs on a pseudo-terminal, with keys typed at each stop."""
    names = {"IN.TXT": NAMES}
    exists = {"IN.TXT": NAMES, "OUT.TXT": b"old line\r\n"}
    many = {"IN.TXT": crlf(*["line %03d" % (i // 3) for i in range(200)])}
    more = Step(PAGER_STOP, b"x")
    rows = [
        ("run", io(), names, [], True),
        ("run-quiet", io(["/Q"]), names, [], False),
        ("run-scrolls", io(["/DUP"]), many, [], True),
        ("run-ranges", io(["/COL", "1-6", "/COL", "20", "5", "/LINES", "2-30"]), names, [], False),
        ("run-debug", io(["/DEBUG", "/I", "/IN", "(Elmer", "OR", "Daffy)", "AND", "CA"]), names, [], False),
        ("run-nul-in-line", io(), {"IN.TXT": CRAFTED["nul-bytes"]}, [], False),
        ("help-all-pages", ["/?"], names, [more, more], True),
        ("help-esc", ["/HELP"], names, [Step(PAGER_STOP, b"\x1b")], True),
        ("help-enter-then-esc", ["HELP"], names, [Step(PAGER_STOP, b"\r"), Step(PAGER_STOP, b"\x1b")], False),
        ("help-arrow-keys", ["/?"], names, [Step(PAGER_STOP, b"\x1b[A"), Step(PAGER_STOP, b"\x1bOP")], False),
        ("error-unexpected", io(["Extra"]), names, [more, more], False),
        ("error-search", io(["/IN", "A", "B"]), names, [more, Step(PAGER_STOP, b"\x1b")], True),
        ("error-range", io(["/COL", "5-3"]), exists, [Step(OVERWRITE_ASK, b"o"), more, more], False),
        ("ask-overwrite", io(), exists, [Step(OVERWRITE_ASK, b"z"), Step(OVERWRITE_ASK, b"o")], True),
        ("ask-append-arrow", io(), {"IN.TXT": NAMES, "OUT.TXT": b"old\r\n\x1a"},
         [Step(OVERWRITE_ASK, b"\x1b[B"), Step(OVERWRITE_ASK, b"A")], False),
        ("ask-quit", io(), exists, [Step(OVERWRITE_ASK, b"Q")], False),
        ("ask-esc", io(), exists, [Step(OVERWRITE_ASK, b"\x1b"), Step(OVERWRITE_ASK, b"n")], False),
        ("refuse", io(["/-OVERWRITE"]), exists, [], False),
        ("fatal-missing-directory", io([], output_name="nodir/OUT.TXT"), names,
         [Step(HIT_ANY_KEY, b"x", delay=0.6)], True),
        ("fatal-same-file", io(["/OVERWRITE"], output_name="./IN.TXT"), names,
         [Step(HIT_ANY_KEY, b"\r", delay=0.6)], False),
        ("control-bytes-in-names", ["in\x1b[31m.txt", "out\x07.txt"], {"in\x1b[31m.txt": NAMES}, [], False),
        ("missing-input", io(input_name="MISSING.TXT"), names, [more, more], False),
        ("run-quiet-big", io(["/Q", "/DUP"]), {"IN.TXT": crlf(*["%d" % (i // 2) for i in range(5000)])},
         [], False),
    ]
    for name, args, files, steps, quick in rows:
        t.add("pty/xterm/" + name, args, files, term="xterm", pty=steps, quick=quick)
    for name, args, files, steps, quick in rows[:1] + rows[6:8] + rows[13:14] + rows[18:19]:
        t.add("pty/dumb/" + name, args, files, term="dumb", pty=steps, quick=False)
    for name, args, files, steps, quick in rows[:1] + rows[6:7]:
        t.add("pty/unset/" + name, args, files, pty=steps, quick=False)


def bench_cases(t, inputs):
    """Slices of the benchmark inputs: grouped lines, blanks, long lines."""
    arglists = [[], ["/Q"], ["/DUP", "/COL", "1-18", "/Q"], ["/I", "/IN", "hotel"],
                ["/GROUP=2", "/COL", "1-10", "/COL", "21-30", "/Q"], ["/V", "/IN", "hotel", "OR", "inn", "/Q"],
                ["/LINES", "1000-5000", "/Q"], ["/C", "/COL", "90-200", "/DUP", "/Q"]]
    for kind, data in inputs.items():
        for args in arglists:
            t.add("bench/%s/%s" % (kind, label(args)), io(args), {"IN.TXT": data})
        t.add("bench/%s/esc-at-1000" % kind, io(), {"IN.TXT": data}, stdin=b"x" * 999 + b"\x1b")


def bench_generator(explicit):
    if explicit:
        return explicit
    for build in ("build-bench", "build-gen"):
        path = os.path.join(ROOT, build, "bench", "siftone_bench_gen")
        if os.access(path, os.X_OK):
            return path
    return None


def bench_slice(generator, kind, size):
    """The first `size` bytes of a benchmark input, cut after a line end."""
    proc = subprocess.Popen([generator, kind, "/dev/stdout"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    data = b""
    while len(data) < size:
        chunk = proc.stdout.read(size - len(data))
        if not chunk:
            break
        data += chunk
    proc.kill()
    proc.wait()
    proc.stdout.close()
    end = data.rfind(b"\r\n")
    return data[:end + 2] if end >= 0 else data


def build_table(generator, want_bench):
    t = Table()
    switch_cases(t)
    argument_list_cases(t)
    search_cases(t)
    input_cases(t)
    key_cases(t)
    output_cases(t)
    environment_cases(t)
    pty_cases(t)
    if not want_bench:
        t.notes.append("bench inputs: not made (--quick, or --only without \"bench\")")
    elif generator is None:
        t.notes.append("bench inputs: skipped, the generator is not built; build it with\n"
                       "    cmake -S . -B build-bench -DSIFTONE_BENCH=ON -DSIFTONE_TESTS=OFF && "
                       "cmake --build build-bench --target siftone_bench_gen\n"
                       "  or name it with --gen PATH")
    else:
        with concurrent.futures.ThreadPoolExecutor(len(BENCH_SLICES)) as pool:
            slices = dict(zip(BENCH_SLICES, pool.map(
                lambda item: bench_slice(generator, *item), BENCH_SLICES.items())))
        bench_cases(t, slices)
        t.notes.append("bench inputs: " + ", ".join(
            "%s %d KB (%d lines)" % (kind, len(data) // 1024, data.count(b"\r\n"))
            for kind, data in slices.items()))
    return t


# ---------------------------------------------------------------------------
# Running one binary on one case

@dataclasses.dataclass
class Outcome:
    status: object              # exit status, "signal N" or "timeout"
    stdout: bytes
    stderr: bytes
    files: dict                 # path -> description tuple
    keys_left: int = 0          # pty: steps whose text never appeared


def make_files(directory, files):
    for name, content in sorted(files.items(), key=lambda item: isinstance(item[1], (Symlink, Hardlink))):
        path = os.path.join(directory, name)
        if isinstance(content, Directory):
            os.makedirs(path, exist_ok=True)
        elif isinstance(content, Symlink):
            os.symlink(content.target, path)
        elif isinstance(content, Hardlink):
            os.link(os.path.join(directory, content.target), path)
        else:
            data = content.data if isinstance(content, ReadOnly) else content
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, 0o444 if isinstance(content, ReadOnly) else 0o644)


def snapshot(directory):
    """Every entry under `directory`: kind, mode, link count and bytes."""
    entries = {}
    for base, dirs, names in os.walk(directory):
        for name in sorted(dirs + names):
            path = os.path.join(base, name)
            relative = os.path.relpath(path, directory)
            info = os.lstat(path)
            if stat.S_ISLNK(info.st_mode):
                entries[relative] = ("symlink", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                entries[relative] = ("directory", oct(stat.S_IMODE(info.st_mode)))
            elif stat.S_ISREG(info.st_mode):
                entries[relative] = ("file", oct(stat.S_IMODE(info.st_mode)), info.st_nlink, read(path))
            else:
                entries[relative] = ("other", oct(info.st_mode))
    return entries


def environment(case):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C"}
    if case.term is not None:
        env["TERM"] = case.term
    return env


def status_of(code):
    return "signal %d" % -code if code < 0 else code


def run_redirected(binary, case, cwd, stdin_path):
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        proc = subprocess.run([binary] + case.args, cwd=cwd, env=environment(case), stdin=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
        return Outcome(status_of(proc.returncode), proc.stdout, proc.stderr, {})
    except subprocess.TimeoutExpired as timeout:
        return Outcome("timeout", timeout.stdout or b"", timeout.stderr or b"", {})
    finally:
        if stdin_path:
            stdin.close()


def run_on_pty(binary, case, cwd):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", PTY_ROWS, PTY_COLUMNS, 0, 0))
    try:
        proc = subprocess.Popen([sys.executable, "-c", PTY_WRAPPER, binary] + case.args, cwd=cwd,
                                env=environment(case), stdin=slave, stdout=slave,
                                stderr=subprocess.PIPE)
    finally:
        os.close(slave)
    output, errors = bytearray(), bytearray()
    streams = {master: output, proc.stderr.fileno(): errors}
    selector = selectors.DefaultSelector()
    for fd in streams:
        selector.register(fd, selectors.EVENT_READ)
    steps = list(case.pty)
    searched = 0
    send_at = None
    deadline = time.monotonic() + PTY_TIMEOUT
    timed_out = False
    while streams:
        now = time.monotonic()
        if now > deadline:
            timed_out = True
            break
        if steps and send_at is None:
            at = output.find(steps[0].expect, searched)
            if at >= 0:
                searched = at + len(steps[0].expect)
                send_at = now + steps[0].delay
        if steps and send_at is not None and now >= send_at:
            os.write(master, steps.pop(0).keys)
            send_at = None
        for key, _ in selector.select(timeout=0.02):
            try:
                chunk = os.read(key.fd, 65536)
            except OSError:     # EIO: the terminal's last user has gone
                chunk = b""
            if chunk:
                streams[key.fd].extend(chunk)
            else:
                selector.unregister(key.fd)
                del streams[key.fd]
    if timed_out:
        proc.kill()
    code = proc.wait()
    selector.close()
    os.close(master)
    proc.stderr.close()
    return Outcome("timeout" if timed_out else status_of(code), bytes(output), bytes(errors), {},
                   keys_left=len(steps))


def run_case(case, old, new, scratch, index, keep):
    stdin_path = None
    if case.stdin is not None:
        stdin_path = os.path.join(scratch, "%d.stdin" % index)
        with open(stdin_path, "wb") as f:
            f.write(case.stdin)
    outcomes = []
    for side, binary in (("old", old), ("new", new)):
        cwd = os.path.join(scratch, "%d-%s" % (index, side))
        os.mkdir(cwd)
        make_files(cwd, case.files)
        if case.pty is not None:
            outcome = run_on_pty(binary, case, cwd)
        else:
            outcome = run_redirected(binary, case, cwd, stdin_path)
        outcome.stdout = TIME_RE.sub(b"hh:mm:ss", outcome.stdout)
        outcome.files = snapshot(cwd)
        outcomes.append(outcome)
        if not keep:
            make_writable(cwd)
            shutil.rmtree(cwd, ignore_errors=True)
    return outcomes


def make_writable(directory):
    for base, dirs, _ in os.walk(directory):
        for name in dirs:
            path = os.path.join(base, name)
            if not os.path.islink(path):
                os.chmod(path, 0o755)


# ---------------------------------------------------------------------------
# Comparing and reporting

def differing_parts(a, b):
    parts = []
    if a.status != b.status:
        parts.append("status")
    if a.keys_left != b.keys_left:
        parts.append("stops")
    if a.stdout != b.stdout:
        parts.append("stdout")
    if a.stderr != b.stderr:
        parts.append("stderr")
    for path in sorted(set(a.files) | set(b.files)):
        if a.files.get(path) != b.files.get(path):
            parts.append("file " + path)
    return parts


# ---------------------------------------------------------------------------
# Intended differences (--intended): the mends of "A Linux user's first day",
# each a narrow rule with a name. A differing part is forgiven only when a
# rule explains it; every other part still counts.

ESCAPE_TEXT = b"Escape pressed.  Aborting..."
QUIT_ANSWER_RE = re.compile(rb"\(O,A,Q\)\? ([QqNn])[\r\n]")
SHIPPED_WORDS = 4  # "/-V /-I /UNIQUE ****"


def word_count(args):
    """The words the argument list holds: the shipped option words and the
    arguments, each "(" at a word's start and ")" at its end a word of its own
    (an argument holding a blank, or empty, is one quoted word)."""
    count = SHIPPED_WORDS
    for arg in args:
        if arg == "" or " " in arg:
            count += 1
            continue
        word = arg
        while word.startswith("("):
            count += 1
            word = word[1:]
        closing = 0
        while len(word) > 1 and word.endswith(")"):
            closing += 1
            word = word[:-1]
        count += (1 if word else 0) + closing
    return count


def last_answer_is_quit(console):
    answers = QUIT_ANSWER_RE.findall(console) + re.findall(rb"\(O,A,Q\)\? ([^QqNn])", console)
    tail = console[console.rfind(b"(O,A,Q)? "):] if b"(O,A,Q)? " in console else b""
    return bool(answers) and bool(QUIT_ANSWER_RE.match(tail[tail.find(b"("):])) and \
        b"Writing out" not in tail


# The rules of "On a terminal the DOS program, in a script a Linux filter".
# Each explains whole cases of one rule of that issue; a case is forgiven
# only when the rules together explain every differing part.

PROGRESS_LINE_RE = re.compile(rb"^Records in [^\n]*\n", re.M)
HELP_START = b"SIFTONE 1.0, (c)"
HELP_END = b"AND \"Marvin Martian\"\n"
STOP_LINE_RE = re.compile(rb"-- more -- -- press any key, Esc to abort(\nEscape pressed\.  Aborting\.\.\.)?\n?")
TEXT_SWITCHES = {"/LF", "/-LF", "/NUL", "/-NUL", "--LF", "--NO-LF", "--ZERO", "--NO-ZERO",
                 "-LF", "-NUL", "--ZERO-TERMINATED"}
UNIQ_LONG_NAMES = ("--UNIQUE", "--REPEATED", "--ALL-REPEATED", "--ZERO-TERMINATED", "--FIRST")


def upper_args(case):
    return [arg.upper() for arg in case.args]


def without_progress(console):
    return PROGRESS_LINE_RE.sub(b"", console)


def console_of(result, case):
    """Both streams: the console is on one of them."""
    return result.stdout + b"\0" + result.stderr


def no_progress_refresh(case, a, b):
    """A redirected console shows no progress between Begin and the closing
    counts: the new console is the old one less its progress lines, but for
    the closing counts (the old one's last line of them)."""
    if case.pty is not None:
        return False
    for old, new in ((a.stdout, b.stdout), (a.stderr, b.stderr)):
        if without_progress(old) != without_progress(new):
            return False
        kept = PROGRESS_LINE_RE.findall(new)
        shown = PROGRESS_LINE_RE.findall(old)
        if len(kept) > 1 or (kept and (not shown or kept[0] != shown[-1])):
            return False
    return True


def no_help_in_a_script(case, a, b):
    """A set-up error on a console that is no terminal: the message and the
    line on standard error, no help pages."""
    if case.pty is not None or a.status != b.status:
        return False
    cut = False
    for old, new in ((a.stdout, b.stdout), (a.stderr, b.stderr)):
        old, new = without_progress(old), without_progress(new)
        if old == new:
            continue
        if not (old.startswith(new) and old[len(new):].startswith(HELP_START)):
            return False
        cut = True
    return cut


def help_pages_whole(case, a, b):
    """To a file or a pipe the help pages are written whole, without a stop
    (a key was never read for them)."""
    if case.pty is not None or a.status != b.status or HELP_START not in a.stdout + a.stderr:
        return False
    new = b.stdout + b.stderr
    if STOP_LINE_RE.search(new) or HELP_END not in new:
        return False
    old = STOP_LINE_RE.sub(b"", a.stdout + a.stderr)
    return new.startswith(old[:old.find(HELP_START)]) and old[old.find(HELP_START):] in new


def keys_only_from_a_terminal(case, a, b):
    """A redirected standard input is never read as keys during the run: a
    byte 27 there no longer ends the run."""
    return (case.pty is None and bool(case.stdin) and a.status == 3 and
            ESCAPE_TEXT in a.stdout + a.stderr and b.status in (0, 2) and
            ESCAPE_TEXT not in b.stdout + b.stderr)


def answer_is_a_line(case, a, b):
    """The overwrite question takes the first character of one line of a
    redirected standard input, not one byte."""
    if case.pty is not None or not case.stdin:
        return False
    if b"(O,A,Q)? " not in a.stdout + a.stderr:
        return False
    def until_accepted(answers):
        taken = []
        for answer in answers:
            taken.append(answer)
            if answer in b"QqNnOoAa":
                break
        return taken
    by_byte = until_accepted([case.stdin[i:i + 1] for i in range(len(case.stdin))])
    by_line = until_accepted([line[:1] or b"\n" for line in case.stdin.split(b"\n")
                              if line or case.stdin.count(b"\n")][:len(case.stdin)])
    if case.stdin.endswith(b"\n"):
        by_line = until_accepted([line[:1] or b"\n" for line in case.stdin.split(b"\n")[:-1]])
    return by_byte != by_line


def silent_to_standard_output(case, a, b):
    """A run whose output is standard output shows no console, unless
    /-SILENT: what it writes on standard error is a failure's line alone."""
    args = upper_args(case)
    if "/-SILENT" in args or "--NO-SILENT" in args or case.pty is not None:
        return False
    if a.stdout != b.stdout or a.status != b.status:
        return False
    lines = re.sub(rb"^siftone: [^\n]*\n", b"", b.stderr, flags=re.M)
    return lines == b"" and (a.stderr.startswith(b"SIFTONE ") or b"\nSIFTONE " in a.stderr)


def names_left_out(case, a, b):
    """With names left out the run reads standard input and writes standard
    output: no "Did not specify enough parameters."."""
    return b"Did not specify enough parameters." in a.stdout and \
        b"Did not specify enough parameters." not in b.stdout + b.stderr


def input_data(case):
    """The bytes of the input the case names (its first file-name word that
    is one of its files), or None."""
    for arg in case.args:
        content = case.files.get(arg)
        if isinstance(content, bytes):
            return content
    if "-" in case.args or len([x for x in case.args if not x.startswith(("/", "-"))]) == 0:
        return case.stdin
    return None


def text_from_the_data(case, a, b):
    """No text switch: the input's first line end decides; a line feed
    first (or no line end, redirected) is Linux text."""
    if set(upper_args(case)) & TEXT_SWITCHES:
        return False
    data = input_data(case)
    if data is None:
        return False
    block = data[:256 * 1024]
    cr, lf = block.find(b"\r"), block.find(b"\n")
    if cr < 0 and lf < 0:
        return case.pty is None and len(data) > 0
    return lf >= 0 and (cr < 0 or lf < cr)


def lines_as_they_stand(case, a, b):
    """Linux text and NUL records: no trailing blank is removed."""
    args = set(upper_args(case))
    if "/TRIM" in args:
        return False
    linux = bool(args & {"/LF", "--LF", "-LF", "/NUL", "--ZERO", "-NUL"}) or \
        text_from_the_data(case, a, b)
    data = input_data(case)
    return linux and data is not None and re.search(rb" (\n|\0|\r\n|$)", data) is not None


def no_file_at_the_root(case, a, b):
    """A word typed with a leading "-" that is no switch is refused, never
    opened as a path at the root."""
    return b.status == 2 and b'unexpected parameter "-' in b.stderr and \
        any(arg.startswith("-") and arg != "-" and not arg.startswith("--")
            for arg in case.args)


def quiet_is_silent(case, a, b):
    """--quiet is /SILENT, as GNU tools take it."""
    return "--QUIET" in upper_args(case) and b.stdout in (a.stdout, b"") and \
        re.sub(rb"^siftone: [^\n]*\n", b"", b.stderr, flags=re.M) == b""


def uniq_long_names(case, a, b):
    """The long names GNU uniq also has mean what uniq means."""
    return any(arg.split("=")[0] in UNIQ_LONG_NAMES for arg in upper_args(case))


def uniq_habit_warning(case, a, b):
    """-c, -i or --ignore-case that did nothing: one warning line after the
    run's own standard error."""
    added = b.stderr[len(a.stderr):]
    return b.stderr.startswith(a.stderr) and re.fullmatch(rb"siftone: warning: [^\n]*\n", added) \
        is not None


def words_as_the_shell_gave_them(case, a, b):
    """Each argument one word: double quotes at its ends are DOS quotes, a
    switch's value may hold blanks, /FIELDS n alone is field n."""
    for i, arg in enumerate(case.args):
        if len(arg) >= 2 and arg[0] in "\"'" and arg[-1] == arg[0]:
            return True
        if " " in arg and arg[:1] in ("-", "/") and "=" in arg.split(" ")[0]:
            return True
        if arg.upper() in ("/FIELDS", "--FIELDS") and i + 2 < len(case.args) + 1:
            nxt = case.args[i + 1] if i + 1 < len(case.args) else ""
            after = case.args[i + 2] if i + 2 < len(case.args) else ""
            if nxt.isdigit() and not after.isdigit():
                return True
        if '"' in arg[1:-1] and " " not in arg:
            return True
    return False


LINUX_FILTER_RULES = [
    # The console's rules first: each explains only the console's streams.
    ("help-pages-whole", help_pages_whole, ("stdout", "stderr")),
    ("no-help-in-a-script", no_help_in_a_script, ("stdout", "stderr")),
    ("console-no-progress", no_progress_refresh, ("stdout", "stderr")),
    ("silent-to-standard-output", silent_to_standard_output, ("stderr",)),
    ("uniq-habit-warning", uniq_habit_warning, ("stderr",)),
    ("lines-as-they-stand", lines_as_they_stand, ("stdout", "file")),
    # Then the rules that change what a run does, every part with it.
    ("no-file-at-the-root", no_file_at_the_root, None),
    ("names-left-out", names_left_out, None),
    ("uniq-long-names", uniq_long_names, None),
    ("quiet-is-silent", quiet_is_silent, None),
    ("words-as-the-shell-gave-them", words_as_the_shell_gave_them, None),
    ("keys-only-from-a-terminal", keys_only_from_a_terminal, None),
    ("answer-is-a-line", answer_is_a_line, None),
    ("text-from-the-data", text_from_the_data, None),
]


def linux_filter_rule(case, a, b, left):
    """The first rule of the Linux filter issue that explains the differing
    parts `left` (a rule with parts explains only those), and what it leaves."""
    for name, rule, only in LINUX_FILTER_RULES:
        if not rule(case, a, b):
            continue
        if only is None:
            return name, []
        rest = [part for part in left if not part.startswith(only)]
        if len(rest) < len(left):
            return name, rest
    return None, left


def intended(case, a, b, parts):
    """The names of the rules that explain every differing part, or None."""
    if word_count(case.args) > 20:
        return ["more-than-twenty-words"]
    names, left = [], list(parts)
    while left:
        name, rest = linux_filter_rule(case, a, b, left)
        if name is None:
            break
        names.append(name)
        left = rest
    if not left:
        return names
    if "stderr" in left:
        added = b.stderr[len(a.stderr):]
        if b.stderr.startswith(a.stderr) and re.fullmatch(rb"siftone: [^\n]*\n", added):
            names.append("stderr-line")
            left.remove("stderr")
    if "status" in left:
        console = b.stdout + b.stderr
        if a.status == 0 and b.status == 3 and ESCAPE_TEXT in console:
            names.append("esc-status-3")
            left.remove("status")
        elif a.status == 0 and b.status == 2 and last_answer_is_quit(console):
            names.append("quit-status-2")
            left.remove("status")
    return names if not left else None


def lines_of(data):
    if isinstance(data, str):
        data = data.encode("latin-1", "backslashreplace")
    pieces = data.split(b"\n")
    lines = [visible(piece) for piece in pieces[:-1]]
    if pieces[-1]:
        lines.append(visible(pieces[-1]) + "   (no line end)")
    return lines


def unified(a_lines, b_lines, what, limit):
    """A unified diff; long inputs are cut to a window from a little before
    the first differing line."""
    first = next((i for i, (x, y) in enumerate(zip(a_lines, b_lines)) if x != y),
                 min(len(a_lines), len(b_lines)))
    start = max(0, first - 20)
    window = 2000
    note = ""
    if len(a_lines) > window or len(b_lines) > window:
        a_lines, b_lines = a_lines[start:start + window], b_lines[start:start + window]
        note = "   (lines from %d on)" % (start + 1)
    out = list(difflib.unified_diff(a_lines, b_lines, "OLD " + what + note, "NEW " + what + note,
                                    n=3, lineterm=""))
    if len(out) > limit:
        out = out[:limit] + ["... %d more diff lines" % (len(out) - limit)]
    return out


def describe_file(entry):
    if entry is None:
        return "absent"
    if entry[0] == "file":
        return "file, mode %s, %d link(s), %d bytes" % (entry[1], entry[2], len(entry[3]))
    return ", ".join(str(x) for x in entry)


def report_case(case, a, b, parts, limit):
    print("=" * 78)
    print("DIFFERS: " + case.name)
    print("  args:   " + " ".join(shlex.quote(visible(arg)) for arg in case.args))
    how = "pseudo-terminal %dx%d, keys at stops %s" % (
        PTY_COLUMNS, PTY_ROWS, [visible(step.keys) for step in case.pty]) if case.pty is not None \
        else "stdin " + ("/dev/null" if case.stdin is None else repr(visible(case.stdin)))
    print("  run:    %s; TERM %s" % (how, "unset" if case.term is None else repr(case.term)))
    print("  files:  " + ", ".join("%s (%s)" % (name, type(c).__name__ if not isinstance(c, bytes)
                                               else "%d bytes" % len(c))
                                   for name, c in sorted(case.files.items())))
    print("  differs: " + ", ".join(parts))
    for part in parts:
        if part == "status":
            print("  status: OLD %s, NEW %s" % (a.status, b.status))
        elif part == "stops":
            print("  stops never reached: OLD %d, NEW %d" % (a.keys_left, b.keys_left))
        elif part in ("stdout", "stderr"):
            for line in unified(lines_of(getattr(a, part)), lines_of(getattr(b, part)), part, limit):
                print("  " + line)
        else:
            path = part[len("file "):]
            x, y = a.files.get(path), b.files.get(path)
            if x and y and x[0] == y[0] == "file" and x[3] != y[3]:
                for line in unified(lines_of(x[3]), lines_of(y[3]), part, limit):
                    print("  " + line)
            if not (x and y and x[0] == y[0] == "file" and x[:3] == y[:3]):
                print("  %s: OLD %s; NEW %s" % (part, describe_file(x), describe_file(y)))


def compare_cases(table, old, new, jobs, show, limit, keep, allow_intended=False):
    scratch = tempfile.mkdtemp(prefix="siftone-compare-")
    started = time.monotonic()
    try:
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(lambda item: run_case(item[1], old, new, scratch, item[0], keep),
                                    enumerate(table.cases)))
    finally:
        if keep:
            print("scratch directory kept: %s (case N of --list in N-old/ and N-new/, "
                  "counting from 0)" % scratch)
        else:
            make_writable(scratch)
            shutil.rmtree(scratch, ignore_errors=True)
    elapsed = time.monotonic() - started
    differing, forgiven = [], []
    for case, (a, b) in zip(table.cases, results):
        parts = differing_parts(a, b)
        if parts:
            names = intended(case, a, b, parts) if allow_intended else None
            if names:
                forgiven.append((case, parts, names))
            else:
                differing.append((case, a, b, parts))
    for case, a, b, parts in differing[:show]:
        report_case(case, a, b, parts, limit)
    if differing:
        print("=" * 78)
        print("%d of %d cases differ:" % (len(differing), len(table.cases)))
        for case, _, _, parts in differing:
            print("  %s   [%s]" % (case.name, ", ".join(parts)))
    if forgiven:
        print("=" * 78)
        print("%d cases differ only as intended:" % len(forgiven))
        for case, parts, names in forgiven:
            print("  %s   [%s]   (%s)" % (case.name, ", ".join(parts), ", ".join(names)))
        counts = collections.Counter(name for _, _, names in forgiven for name in names)
        print("intended: " + ", ".join("%s %d" % item for item in sorted(counts.items())))
    runs_on_pty = sum(1 for case in table.cases if case.pty is not None)
    print("cases: %d (%d on a pseudo-terminal), %d differ; %.1f s" % (
        len(table.cases), runs_on_pty, len(differing), elapsed))
    return bool(differing)


# ---------------------------------------------------------------------------
# The black-box suite, run once with each binary

TRANSCRIPT_KEYS = ("args", "stdin", "env", "status", "stdout", "stderr", "files")


def suite_tests(build_dir):
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "-R", "blackbox", "--show-only=json-v1"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if listing.returncode != 0:
        raise SystemExit("compare_binaries: ctest cannot list the tests of %s:\n%s" % (
            build_dir, listing.stderr.strip()))
    tests = []
    for test in json.loads(listing.stdout).get("tests", []):
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        tests.append({"name": test["name"], "command": test.get("command"),
                      "environment": properties.get("ENVIRONMENT", []),
                      "cwd": properties.get("WORKING_DIRECTORY", build_dir),
                      "timeout": properties.get("TIMEOUT", 600)})
    return [test for test in tests if test["command"]]


def run_suite_test(test, binary, transcripts):
    # The test's own environment names the build's binary in SIFTONE; it is
    # replaced here, which is why the tests are run one by one rather than
    # through ctest (ctest would put its own SIFTONE back).
    env = dict(os.environ)
    for assignment in test["environment"]:
        name, _, value = assignment.partition("=")
        env[name] = value
    env["SIFTONE"] = binary
    env["SIFTONE_TRANSCRIPT_DIR"] = transcripts
    try:
        proc = subprocess.run(test["command"], cwd=test["cwd"], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=test["timeout"])
        verdict = "passed" if proc.returncode == 0 else "failed (status %d)" % proc.returncode
        return verdict, proc.stdout
    except subprocess.TimeoutExpired as timeout:
        return "timed out", timeout.stdout or b""


def load_records(directory):
    """The records by (test, seq), and the stems of the files they came from."""
    records, stems = {}, set()
    for name in sorted(os.listdir(directory)):
        if not name.endswith(".jsonl"):
            continue
        stems.add(name[:-len(".jsonl")])
        with open(os.path.join(directory, name), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                if not line.strip():
                    continue
                try:
                    record = json.loads(line)
                except ValueError as error:
                    record = {"test": "?", "seq": "line %d" % number, "unreadable": str(error)}
                records[(name[:-len(".jsonl")], str(record.get("test")), str(record.get("seq")))] = record
    return records, stems


def normaliser(binaries):
    """Makes the parts of a record that must differ between the two runs the
    same: the binary's path, temporary directory names, the time of day."""
    temp = re.compile(re.escape(tempfile.gettempdir().rstrip("/")) + r"/[^/\s\"']+")
    paths = sorted(binaries, key=len, reverse=True)

    def normal(value):
        if isinstance(value, str):
            for path in paths:
                value = value.replace(path, "<siftone>")
            return TIME_TEXT_RE.sub("hh:mm:ss", temp.sub("<tmp>", value))
        if isinstance(value, list):
            return [normal(v) for v in value]
        if isinstance(value, dict):
            return {normal(k): normal(v) for k, v in value.items()}
        return value
    return normal


def text_lines(value):
    if isinstance(value, str):
        return lines_of(value.encode("utf-8", "surrogateescape"))
    return json.dumps(value, indent=1, sort_keys=True, ensure_ascii=True).splitlines()


# Runs whose output depends on the moment a signal lands (how much of a
# stream was written when it came): compared for their status only.
TIMING_DEPENDENT = re.compile(r"\.Signals\.test_\w*full_flow$")


def compare_suite(build_dir, old, new, show, limit, jobs):
    tests = suite_tests(build_dir)
    if not tests:
        print("suite: ctest lists no blackbox tests in %s" % build_dir)
        return 3
    scratch = tempfile.mkdtemp(prefix="siftone-compare-suite-")
    started = time.monotonic()
    try:
        dirs = {"OLD": os.path.join(scratch, "old"), "NEW": os.path.join(scratch, "new")}
        for path in dirs.values():
            os.mkdir(path)
        jobs_list = [(side, binary, test) for side, binary in (("OLD", old), ("NEW", new))
                     for test in tests]
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            verdicts = list(pool.map(lambda job: run_suite_test(job[2], job[1], dirs[job[0]]), jobs_list))
        outcome = {(side, test["name"]): verdict for (side, _, test), verdict in zip(jobs_list, verdicts)}
        loaded = {side: load_records(path) for side, path in dirs.items()}
        records = {side: loaded[side][0] for side in loaded}
        stems = loaded["OLD"][1] | loaded["NEW"][1]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    elapsed = time.monotonic() - started
    print("suite: %d black-box tests of %s, run with each binary; %.1f s" % (len(tests), build_dir, elapsed))
    for test in tests:
        (a, a_output), (b, b_output) = outcome[("OLD", test["name"])], outcome[("NEW", test["name"])]
        if a != "passed" or b != "passed":
            print("  %s: OLD %s, NEW %s" % (test["name"], a, b))
        for side, verdict, output in (("OLD", a, a_output), ("NEW", b, b_output)):
            if verdict != "passed":
                lines = output.decode("utf-8", "replace").rstrip().splitlines()
                first = next((i for i, line in enumerate(lines)
                              if line.startswith(("FAIL:", "ERROR:"))), max(0, len(lines) - 10))
                shown = lines[max(0, first - 1):first - 1 + limit // 3]
                print("\n".join("    %s| %s" % (side, line) for line in shown))
    if not records["OLD"] and not records["NEW"]:
        harnesses = sorted({os.path.join(t["cwd"], "harness.py") for t in tests})
        print("suite: no run records appeared in SIFTONE_TRANSCRIPT_DIR, so the runs were not "
              "compared.\n  The harness these tests use (%s) does not write them:\n  the hook "
              "that records every run when SIFTONE_TRANSCRIPT_DIR is set is not merged there "
              "yet." % ", ".join(harnesses))
        return 3
    normal = normaliser([old, new, os.path.abspath(old), os.path.abspath(new)])
    keys = sorted(set(records["OLD"]) | set(records["NEW"]), key=lambda k: (k[0], k[1], natural(k[2])))
    differing = []
    for key in keys:
        a, b = records["OLD"].get(key), records["NEW"].get(key)
        if a is None or b is None:
            differing.append((key, a, b, ["only in " + ("NEW" if a is None else "OLD")]))
            continue
        a, b = normal(a), normal(b)
        parts = [k for k in sorted(set(a) | set(b)) if k not in ("test", "seq") and a.get(k) != b.get(k)]
        if TIMING_DEPENDENT.search(key[1]):
            parts = [k for k in parts if k == "status"]
        parts.sort(key=lambda k: TRANSCRIPT_KEYS.index(k) if k in TRANSCRIPT_KEYS else len(TRANSCRIPT_KEYS))
        if parts:
            differing.append((key, a, b, parts))
    for (stem, test, seq), a, b, parts in differing[:show]:
        print("=" * 78)
        print("SUITE RECORD DIFFERS: %s.jsonl, test %s, run %s" % (stem, test, seq))
        record = a or b
        print("  args:   %s" % json.dumps(record.get("args"), ensure_ascii=True))
        print("  differs: " + ", ".join(parts))
        if a is None or b is None:
            continue
        for part in parts:
            if part == "status":
                print("  status: OLD %s, NEW %s" % (a.get("status"), b.get("status")))
                continue
            for line in unified(text_lines(a.get(part, "")), text_lines(b.get(part, "")), part, limit):
                print("  " + line)
    print("suite: %d run records (OLD %d, NEW %d), %d differ" % (
        len(keys), len(records["OLD"]), len(records["NEW"]), len(differing)))
    for (stem, test, seq), _, _, parts in differing:
        print("  %s: %s #%s   [%s]" % (stem, test, seq, ", ".join(parts)))
    silent = sorted(t["name"].split(".", 1)[-1] for t in tests
                    if t["name"].split(".", 1)[-1] not in stems)
    if silent:
        print("suite: test files that wrote no records (their runs are not compared): " +
              ", ".join(silent))
    changed = any(outcome[("OLD", t["name"])][0] != outcome[("NEW", t["name"])][0] for t in tests)
    return 1 if differing or changed else 0


def natural(text):
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", text)]


# ---------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(
        description="Run two siftone binaries over the same cases and report every difference.")
    parser.add_argument("old", help="the earlier binary")
    parser.add_argument("new", help="the later binary")
    parser.add_argument("--quick", action="store_true", help="a sample of the cases, no bench inputs")
    parser.add_argument("--only", metavar="PATTERN",
                        help="only the cases whose name the regular expression PATTERN matches")
    parser.add_argument("--suite", metavar="BUILD_DIR",
                        help="also run BUILD_DIR's black-box tests with each binary and compare "
                             "their run records")
    parser.add_argument("--gen", metavar="PATH", help="the benchmark input generator (siftone_bench_gen)")
    parser.add_argument("--show", type=int, default=5, metavar="N",
                        help="show the details of the first N differing cases (default 5)")
    parser.add_argument("--lines", type=int, default=60, metavar="N",
                        help="at most N lines of each diff (default 60)")
    parser.add_argument("--jobs", type=int, default=min(16, os.cpu_count() or 4), metavar="N",
                        help="cases run at the same time")
    parser.add_argument("--list", action="store_true", help="list the cases and exit")
    parser.add_argument("--keep", action="store_true",
                        help="keep the directories the cases ran in")
    parser.add_argument("--intended", action="store_true",
                        help="list apart the differences that a named rule explains as intended "
                             "(against a build before the command-line mends: one added "
                             "'siftone: ' line on standard error, status 3 after Esc, 2 after "
                             "Quit, command lines of more than twenty words)")
    args = parser.parse_args()

    for binary in (args.old, args.new):
        if not os.access(binary, os.X_OK) or os.path.isdir(binary):
            parser.error("not an executable file: " + binary)
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    try:
        only = re.compile(args.only) if args.only else None
    except re.error as error:
        parser.error("--only: %s" % error)

    generator = bench_generator(args.gen)
    if args.gen and not os.access(args.gen, os.X_OK):
        parser.error("not an executable file: " + args.gen)
    # Making the bench inputs takes a second or two: only when they can be used.
    want_bench = not args.quick and (only is None or "bench" in args.only)
    table = build_table(generator, want_bench)
    table.cases = [case for case in table.cases
                   if (case.quick or not args.quick) and (only is None or only.search(case.name))]
    if args.list:
        for case in table.cases:
            print(case.name)
        print("%d cases" % len(table.cases))
        return 0
    for note in table.notes:
        print("note: " + note)
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    differ = False
    if table.cases:
        differ = compare_cases(table, old, new, args.jobs, args.show, args.lines, args.keep,
                               args.intended)
    elif not args.suite:
        print("no case matches --only %s" % args.only)
        return 2
    suite_status = 0
    if args.suite:
        suite_status = compare_suite(os.path.abspath(args.suite), old, new, args.show, args.lines, args.jobs)
    if differ or suite_status == 1:
        return 1
    return suite_status


if __name__ == "__main__":
    sys.exit(main())
