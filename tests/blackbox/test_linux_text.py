"""Linux text through the real binary: /LF and /-LF, appending, /LF as a
default, the hint after Linux text read as one record, the help and version
words a Linux user types, quoted words that begin with "-", and the README's
table of standard-tool commands beside their SIFTONE forms."""
import os
import re
import shutil
import subprocess
import unittest

import harness
from harness import SIFTONE, TITLE, TestCase, crlf

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
BLOCK = 256 * 1024  # the line reader's block

BUILD = os.environ.get("SIFTONE_BUILD") or os.path.dirname(SIFTONE)
PATCHOPT = os.path.join(BUILD, "patchopt")
if os.path.isdir(PATCHOPT):
    PATCHOPT = os.path.join(PATCHOPT, "patchopt")


def lf(*lines):
    """The bytes of Linux text holding `lines` (str or bytes)."""
    return b"".join((line.encode("latin-1") if isinstance(line, str) else line) + b"\n"
                    for line in lines)


def hint(name):
    return (b"siftone: " + name + b" was read as a single record holding line feeds: it looks "
            b"like Linux text, which /LF reads line by line\n")


class Case(TestCase):
    def run_siftone(self, args, stdin=None, cwd=None, binary=None):
        """Runs in the test's directory (or `cwd`); `stdin` is bytes or None
        for /dev/null. A session of its own: no controlling terminal."""
        return harness.run(args, stdin=stdin, cwd=cwd or self.dir, binary=binary,
                           preexec=os.setsid, timeout=120)


def head(name_in, name_out):
    """A redirected console up to the Begin line."""
    return (TITLE + b"Input file name:  %s\nOutput file name: %s\n" % (name_in, name_out) +
            b"Writing out UNIQUE\nhh:mm:ss: Begin: \n")


def progress(records, dups, written):
    return b"Records in %6d   Dups %7d   Written %6d\n" % (records, dups, written)


class LineRules(Case):
    def test_line_ends_on_every_block_boundary(self):
        # Four blocks and a bit. At each boundary the line end lies somewhere
        # else: the line feed last in a block, first in the next, the CR LF
        # pair cut in two, both after the boundary, a lone carriage return
        # beside it. The lines between carry NUL, Ctrl-Z, lone carriage
        # returns, tabs and trailing blanks; the last has no line end.
        endings = [(b"\n", -1), (b"\n", 0), (b"\r\n", 0), (b"\r\n", 1), (b"\r\r\n", 0),
                   (b"\r\n", -1), (b"\r\r\n", 1)]
        odd = [b"\x00", b"\x1a", b"\r", b"\t", b"x\x00\x1ay"]
        data = bytearray()
        expected = []
        number = 0

        def add(line, end):
            nonlocal number
            data.extend(line + end)
            kept = line + (b"\r" if end == b"\r\r\n" else b"")
            expected.append(kept)  # as it stands: Linux text keeps trailing blanks
            number += 1

        for boundary_number, (end, shift) in enumerate(endings, 1):
            boundary = boundary_number * BLOCK
            while len(data) < boundary - 400:
                body = b"%07d %s" % (number, b"abc" * (number % 40))
                body += odd[number % len(odd)] + b"z" + (b"  " if number % 7 == 0 else b"")
                add(body, b"\n" if number % 3 else b"\r\n")
            # The end's last byte lands at boundary + shift.
            length = boundary + shift + 1 - len(data) - len(end)
            add((b"%07d " % number).ljust(length, b"q"), end)
        add(b"%07d the last line, without an end" % number, b"")
        self.write("in.txt", bytes(data))

        result = self.run_siftone(["in.txt", "out.txt", "/LF", "/Q"])
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(result.file("out.txt"), lf(*expected))
        self.assertIn(progress(len(expected), 0, len(expected)), result.console)
        self.assertEqual(result.stderr, b"")

    def test_linux_cr_lf_and_mixed_text(self):
        # (input, output): the same lines whatever the line ends, NUL and
        # Ctrl-Z kept, a last line without an end.
        cases = [
            (lf("a", "a", "b"), lf("a", "b")),
            (crlf("a", "a", "b"), lf("a", "b")),
            (b"a\r\na\nb\r\nb\nc", lf("a", "b", "c")),
            (b"a\r\r\na\r\n", lf("a\r", "a")),
            (b"a\x00b\n\x1a\nc\x1ad\n\x1a", lf("a\x00b", "\x1a", "c\x1ad", "\x1a")),
            (b"\n\n", lf("")),
            (b"x  \nx\n", lf("x  ", "x")),  # trailing blanks stand, as uniq keeps them
            (b"", b""),
        ]
        for data, expected in cases:
            with self.subTest(data=data):
                self.write("in.txt", data)
                result = self.run_siftone(["in.txt", "out.txt", "/LF", "/OVERWRITE"])
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(result.file("out.txt"), expected)

    def test_everything_else_is_as_without_it(self):
        # The same lines as DOS text without /LF and as Linux text with it
        # and /TRIM (trailing blanks removed as in DOS text): the same
        # console, the same lines written.
        lines = ["alpha", "alpha", "Bravo  ", "bravo", "bravo x", "charlie", "charlie",
                 "charlie", "delta b", "   ", "echo"]
        switch_sets = [[], ["/DUP"], ["/GROUP=2"], ["/COL", "1-3"], ["/COL", "2", "3"],
                       ["/IN", "b"], ["/I", "/IN", "B"], ["/V", "/IN", "b"],
                       ["/LINES", "2-6"], ["/Q"], ["/DEBUG", "/IN", "a", "OR", "x"],
                       ["/COL", "0-3"]]
        os.mkdir(os.path.join(self.dir, "dos"))
        os.mkdir(os.path.join(self.dir, "linux"))
        self.write("dos/in.txt", crlf(*lines))
        self.write("linux/in.txt", lf(*lines))
        for switches in switch_sets:
            with self.subTest(switches=switches):
                dos = self.run_siftone(["in.txt", "out.txt", "/OVERWRITE"] + switches,
                                       cwd=os.path.join(self.dir, "dos"))
                linux = self.run_siftone(
                    ["in.txt", "out.txt", "/OVERWRITE"] + switches + ["/LF", "/TRIM"],
                    cwd=os.path.join(self.dir, "linux"))
                self.assertEqual(linux.status, dos.status)
                self.assertEqual(re.sub(rb"Parm \d+ +/(LF|TRIM)\n", b"", linux.console),
                                 dos.console)
                if dos.status == 0:
                    self.assertEqual(linux.file("out.txt"),
                                     dos.file("out.txt").replace(b"\r\n", b"\n"))

    def test_lf_off_again(self):
        self.write("in.txt", lf("a", "a", "b"))
        for switches, output in [(["/LF", "/-LF"], b"a\na\nb\n\r\n"),
                                 (["/LF", "--no-lf"], b"a\na\nb\n\r\n"),
                                 (["--no-lf", "--lf"], lf("a", "b")),
                                 (["/-LF", "/LF"], lf("a", "b")),
                                 (["-lf"], lf("a", "b"))]:
            with self.subTest(switches=switches):
                result = self.run_siftone(["in.txt", "out.txt", "/OVERWRITE"] + switches)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.file("out.txt"), output)

    def test_lf_ends_a_pending_range_word_as_q_does(self):
        self.write("in.txt", lf("a"))
        for switch in ["/LF", "/Q"]:
            with self.subTest(switch=switch):
                result = self.run_siftone(["in.txt", "out.txt", "/OVERWRITE", "/COL", switch])
                self.assertEqual(result.status, 2)
                self.assertTrue(result.console.endswith(b"Missing column_1 specification\n"))


class Appending(Case):
    def test_appends_after_the_last_byte(self):
        # Under /LF there is no end-of-file mark: a Ctrl-Z in the file is
        # text, and the new lines follow the last byte.
        cases = [b"", b"old\n", b"old", b"old\r\n\x1a", b"old\n\x1ajunk\n", b"\x1a" * 200]
        self.write("in.txt", crlf("new", "new", "more"))
        for before in cases:
            with self.subTest(before=before):
                self.write("out.txt", before)
                result = self.run_siftone(["in.txt", "out.txt", "/LF", "/APPEND"])
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(self.read("out.txt"), before + lf("new", "more"))

    def test_append_chosen_at_the_prompt(self):
        self.write("in.txt", lf("new"))
        self.write("out.txt", b"old\x1a")
        result = self.run_siftone(["in.txt", "out.txt", "/LF"], stdin=b"a")
        self.assertEqual(result.status, 0)
        self.assertIn(b"Output file OUT.TXT already exists.\n"
                      b"Overwrite, Append to, or Quit (O,A,Q)? a\n", result.console)
        self.assertEqual(self.read("out.txt"), b"old\x1anew\n")

    def test_absent_file(self):
        self.write("in.txt", lf("new"))
        result = self.run_siftone(["in.txt", "out.txt", "/LF", "/APPEND"])
        self.assertEqual(result.status, 0)
        self.assertEqual(self.read("out.txt"), lf("new"))


class LfAsADefault(Case):
    def test_set_by_patchopt_and_undone_on_the_command_line(self):
        self.assertTrue(os.path.isfile(PATCHOPT), "patchopt is not built at " + PATCHOPT)
        copy = os.path.join(self.dir, "siftone")
        shutil.copy2(SIFTONE, copy)
        patched = subprocess.run([PATCHOPT, copy, "-lf"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(patched.returncode, 0, patched.stderr)
        shown = subprocess.run([PATCHOPT, copy], stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(shown.stdout, b"/LF\n")

        self.write("in.txt", lf("a", "a", "b"))
        result = self.run_siftone(["in.txt", "out.txt"], binary=copy)
        self.assertEqual(result.status, 0)
        self.assertEqual(self.read("out.txt"), lf("a", "b"))
        self.assertEqual(result.stderr, b"")
        for off in ["/-LF", "--NO-LF"]:
            with self.subTest(off=off):
                result = self.run_siftone(["in.txt", "out.txt", "/OVERWRITE", off], binary=copy)
                self.assertEqual(result.status, 0)
                self.assertEqual(self.read("out.txt"), b"a\na\nb\n\r\n")
                self.assertEqual(result.stderr, hint(b"in.txt"))


class Hint(Case):
    """The hint that Linux text was read as one record, after a run that
    asked for DOS text (/-LF): without a text mode given, the input's first
    line feed makes it Linux text."""

    def test_after_linux_text_read_as_one_record(self):
        self.write("words.txt", lf("a", "a", "b"))
        result = self.run_siftone(["words.txt", "out.txt", "/-LF"])
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stderr, hint(b"words.txt"))
        # The console is what it always was (redirected: the closing counts
        # only).
        self.assertEqual(result.console,
                         head(b"WORDS.TXT", b"OUT.TXT") + progress(1, 0, 1) +
                         b"\nhh:mm:ss: Done\n")
        self.assertEqual(self.read("out.txt"), b"a\na\nb\n\r\n")

    def test_name_as_typed_and_standard_input(self):
        os.mkdir(os.path.join(self.dir, "Sub"))
        self.write("Sub/Words.txt", b"x\ny")
        result = self.run_siftone(["Sub/Words.txt", "out.txt", "/Q", "/-LF"])
        self.assertEqual(result.stderr, hint(b"Sub/Words.txt"))
        result = self.run_siftone(["-", "out.txt", "/Q", "/OVERWRITE", "/-LF"], stdin=b"x\ny\n")
        self.assertEqual(result.stderr, hint(b"standard input"))

    def test_last_on_standard_error_when_the_console_is_there(self):
        self.write("words.txt", lf("a", "b"))
        result = self.run_siftone(["words.txt", "-", "/Q", "/-LF", "/-SILENT"])
        self.assertEqual(result.status, 0)
        self.assertEqual(result.console, b"a\nb\n\r\n")  # the data alone
        self.assertTrue(result.stderr.startswith(TITLE), result.stderr)
        self.assertTrue(result.stderr.endswith(b": Done\n" + hint(b"words.txt")), result.stderr)

    def test_no_hint(self):
        # (input, extra switches, keys): not one record, no line feed in it,
        # /LF given, or the run did not read the whole input.
        cases = [
            (crlf("a", "b"), [], None),
            (crlf("a\nb", "c"), [], None),  # two records, one with a line feed
            (crlf("abc"), [], None),
            (b"abc\r\n\n", [], None),  # the line feed after the line end
            (b"", [], None),
            (lf("a", "b"), ["/LF"], None),
            (lf("a", "b"), [], b"\x1b"),  # Esc on the first record
            (lf("a", "b"), ["/COL", "0"], None),  # a refusal: its own line only
        ]
        refusal = b"siftone: a column range has no first column; try 'siftone --help'\n"
        for data, switches, keys in cases:
            with self.subTest(data=data, switches=switches, keys=keys):
                self.write("in.txt", data)
                result = self.run_siftone(["in.txt", "out.txt", "/OVERWRITE"] + switches,
                                          stdin=keys)
                self.assertEqual(result.stderr, refusal if switches == ["/COL", "0"] else b"")

    def test_whatever_the_switches_select(self):
        # The one record was read whole, whether or not it was written.
        self.write("in.txt", lf("a", "b"))
        # A header line is the one record's place: it held the whole input.
        for switches in [["/LINES", "5-6"], ["/IN", "zzz"], ["/DUP"], ["/HEADER=1"],
                         ["--header=5", "--count"]]:
            with self.subTest(switches=switches):
                result = self.run_siftone(["in.txt", "out.txt", "/OVERWRITE", "/-LF"] + switches)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.stderr, hint(b"in.txt"))


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(siftone VERSION ([0-9.]+)", f.read()).group(1).encode()


class LinuxWords(Case):
    def test_dashed_help_words_are_the_linux_help(self):
        self.write("in.txt", lf("a"))
        # The Linux help, whole, on standard output: no title, no pager,
        # no key read, nothing opened.
        expected = self.run_siftone(["--help"], stdin=b"xx")
        self.assertTrue(expected.console.startswith(b"Usage: siftone "), expected.console)
        cases = [["--help"], ["-h"], ["-H"], ["--HELP"], ["in.txt", "out.txt", "--help"],
                 ["in.txt", "out.txt", "/COL", "-h"], ["in.txt", "out.txt", "/IN", "a", "-h"],
                 ["-", "-", "--help"]]
        for args in cases:
            with self.subTest(args=args):
                result = self.run_siftone(args, stdin=b"xx")
                self.assertEqual(result.status, 0)
                self.assertEqual((result.console, result.stderr), (expected.console, b""))
                self.assertFalse(os.path.exists(os.path.join(self.dir, "out.txt")))

    def test_slash_forms_stay_what_they_were(self):
        self.write("in.txt", lf("a"))
        for word, named in [("/h", b"/h"), ("/-help", b"/-help"), ("-version", b"/version"),
                            ("/-HELP", b"/-HELP"), ("/-VERSION", b"/-VERSION")]:
            with self.subTest(word=word):
                result = self.run_siftone(["in.txt", "out.txt", word])
                self.assertEqual(result.status, 2)
                self.assertIn(b'Unexpected parameter "%s"\n' % named, result.console)

    def test_version(self):
        self.write("in.txt", lf("a"))
        for args in [["--version"], ["--VERSION"], ["in.txt", "out.txt", "--version"],
                     ["/DEBUG", "--version", "/?"]]:
            with self.subTest(args=args):
                result = self.run_siftone(args)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.console, b"siftone " + project_version() + b"\n")
                self.assertEqual(result.stderr, b"")
                self.assertFalse(os.path.exists(os.path.join(self.dir, "out.txt")))

    def test_version_on_a_terminal_is_the_same_one_line(self):
        with harness.Pty() as pty:
            result = harness.run(["--version"], terminal=pty)
        self.assertEqual(result.status, 0)
        self.assertEqual(result.raw, b"siftone " + project_version() + b"\r\n")  # no clearing


class QuotedDash(Case):
    LINES = ["-5 apples", "/5 pears", "- x", "/ x", "5"]

    def test_a_quoted_search_word_keeps_its_dash(self):
        self.write("in.txt", lf(*self.LINES))
        cases = [(['"-5"'], lf("-5 apples")),
                 (["- x"], lf("- x")),  # holds a blank: reaches SIFTONE quoted
                 (["-5"], lf("/5 pears"))]  # unquoted: -5 is /5, as always
        for words, expected in cases:
            with self.subTest(words=words):
                result = self.run_siftone(["in.txt", "out.txt", "/LF", "/OVERWRITE", "/IN"] +
                                          words)
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(self.read("out.txt"), expected)

    def test_a_quoted_file_name_keeps_its_dash(self):
        self.write("-in.txt", lf("a"))
        result = self.run_siftone(['"-in.txt"', '"-out.txt"', "/LF"])
        self.assertEqual(result.status, 0, result.console)
        self.assertIn(b"Input file name:  -IN.TXT\nOutput file name: -OUT.TXT\n", result.console)
        self.assertEqual(self.read("-out.txt"), lf("a"))


def readme_rows():
    """(job, standard command, SIFTONE command, siftone uniq command or None)
    of the README's table."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## On Linux text\n", 1)[1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        cells = [cell.strip() for cell in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
        if len(cells) != 4 or not cells[1].startswith("`"):
            continue
        commands = [cell.strip("`").replace("\\|", "|") if cell.startswith("`") else None
                    for cell in cells[1:]]
        rows.append((cells[0], commands[0], commands[1], commands[2]))
    return rows


def sorted_words():
    """Linux text in byte order: runs of equal lines, lines that agree only
    in their first 10 characters, some holding hotel; no trailing blanks."""
    state = 7
    lines = []
    for i in range(600):
        state = (state * 1103515245 + 12345) % (1 << 31)
        stem = "%s%03d" % ("abcdefgh"[state % 8] * 6, (state >> 3) % 40)
        tail = ["", " hotel", " inn", " hotel lane", " x"][(state >> 9) % 5]
        lines += [stem + tail] * (1 + (state >> 13) % 4)
    return lf(*sorted(lines, key=lambda s: s.encode()))


def edge_files():
    """The README table's files with the edges: runs of one line, empty
    lines, a run at the end of the file, a last line without its end, keys
    equal only when folded, fields missing, separators at the line's ends,
    carriage returns and line feeds inside NUL-ended records."""
    words = lf("", "", "alpha", "bravo", "bravo", "charlie", "delta", "delta", "delta", "echo",
               "echo hotel", "hotel", "hotel")[:-1]
    mixed = lf("", "ALPHA", "Alpha", "alpha", "alphA x", "Bravo", "bravo", "charlie", "DELTA",
               "Delta", "delta")[:-1]
    files = b"\0".join([b"", b"./a", b"./a", b"./a\nb", b"./a\rb", b"./b", b"./c\r", b"./c\r",
                        b"./d"])
    tsv = lf("", "a", "b", "c\tx", "d\tx", "\tx", "e\tx\t", "f\ty", "g\ty\tq", "\t\t", "h\t",
             "i\tz", "j\tz")[:-1]
    csv = lf("", "a", ",", "b,,c", "c,", "d,x", ",x", "e,x,", "f,y,,", "g,yy", "h,z", "i,z")[:-1]
    table = lf("name\tcity", "name\tcity", "a\tx", "a\tx", "b\ty", "c\tz", "c\tz")[:-1]
    return {"words.txt": words, "mixed.txt": mixed, "files.lst": files, "names.tsv": tsv,
            "names.csv": csv, "table.txt": table}


def generated_files():
    """Larger files in the order the rows need: the sorted words, the same
    words in mixed case sorted with case ignored, NUL-ended paths, TSV and
    CSV keyed on their second field, and a table with a header."""
    state = 11
    names = []
    for i in range(3000):
        state = (state * 1103515245 + 12345) % (1 << 31)
        names.append("%s%d" % ("klmnopqr"[state % 8] * (1 + (state >> 4) % 3), (state >> 7) % 50))
    mixed = []
    for i, name in enumerate(sorted(names)):
        mixed.append(name.upper() if i % 3 == 0 else name.capitalize() if i % 3 == 1 else name)
    mixed.sort(key=lambda n: n.upper().encode())
    cities = ["", "Bern", "Basel", "Chur", "Aarau", "Zug", "Sion"]
    rows = []
    for i, name in enumerate(names):
        fields = [name.replace("1", "x").replace("2", "y"), cities[i % len(cities)]]
        fields += ["tail"] * (i % 3)
        rows.append(fields)
    tsv_rows = [r for r in rows]
    tsv_rows.sort(key=lambda r: r[1].encode())
    csv_rows = sorted(rows, key=lambda r: r[1].encode())
    return {
        "words.txt": sorted_words(),
        "mixed.txt": lf(*mixed),
        "files.lst": b"".join(b"./%s\0" % n.encode() for n in sorted(names)),
        "names.tsv": lf(*("\t".join(r) for r in tsv_rows)),
        "names.csv": lf(*(",".join(r) for r in csv_rows)),
        "table.txt": lf("word", *sorted(names)),
    }


class ReadmeTable(Case):
    def test_standard_tools_and_siftone_agree(self):
        rows = readme_rows()
        self.assertEqual(len(rows), 14, rows)
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(SIFTONE), os.path.join(bin_dir, "siftone"))
        env = dict(os.environ, LC_ALL="C", PATH=bin_dir + os.pathsep + os.environ["PATH"])
        env.pop("TERM", None)
        # A run of 10,000,000 lines: a count wider than 7 digits.
        long_run = dict(edge_files(), **{"words.txt": b"hotel\n" * 10000000 + b"x"})
        for set_name, files in [("generated", generated_files()), ("edges", edge_files()),
                                ("long run", long_run)]:
            for name, data in files.items():
                self.write(name, data)
            for job, tools, siftone, front_door in rows:
                with self.subTest(files=set_name, job=job):
                    outputs = []
                    commands = [tools, siftone] + ([front_door] if front_door else [])
                    for command in commands:
                        proc = subprocess.run(["sh", "-c", command], cwd=self.dir, env=env,
                                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                              stderr=subprocess.PIPE, timeout=120,
                                              start_new_session=True)
                        self.assertEqual(proc.returncode, 0, (command, proc.stderr))
                        outputs.append(proc.stdout)
                    if set_name != "edges":
                        self.assertTrue(outputs[0], tools)
                    self.assertEqual(outputs[1], outputs[0], siftone)
                    if front_door:
                        self.assertEqual(outputs[2], outputs[0], front_door)


if __name__ == "__main__":
    unittest.main()
