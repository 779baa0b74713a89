"""The run switches through the real binary: /COUNT, /MIN=k, /MAX=k, /ALL,
/FOLD, /FIELDS with /SEP=c, /HEADER=n and /NUL, each with /IN, /LINES, /V
and /APPEND against a model of the rules; the echo line of the field
ranges; the refusals; the lines still waiting when Esc ends the run."""
import os

import harness
from harness import TestCase

# The data: a header line, then runs whose keys differ by key kind (whole
# line, folded, tab field 2, comma fields 2 on).
DATA = [
    "hdr\tline",
    "ax\tk1,p",
    "ax\tk1,p",
    "Ax\tk2,q",
    "b\tk2,q",
    "bx\tk2,r",
    "c\tk3,r",
    "c\tk3,r",
    "C\tk3,r",
    "dx",
    "d",
]


def key_of(line, switches):
    """The key as the switches cut it."""
    if "/FIELDS" in switches:
        if "/SEP=," in switches:  # fields 2 to the last
            key = line.split(",", 1)[1] if "," in line else ""
        else:  # field 2
            parts = line.split("\t")
            key = parts[1] if len(parts) > 1 else ""
    else:
        key = line  # the whole line under /LF and /NUL
    return key.upper() if "/FOLD" in switches else key


def model(lines, switches, context):
    """The lines written, each with its count prefix under /COUNT."""
    header = 1 if "/HEADER=1" in switches else 0
    out = list(lines[:header])
    kept = []
    for number, line in enumerate(lines[header:], 1):
        if "/LINES" in context and not 2 <= number <= 9:
            continue
        if "/IN" in context and (("x" in line) == ("/V" in context)):
            continue
        kept.append(line)
    runs = []
    for line in kept:
        if runs and key_of(runs[-1][0], switches) == key_of(line, switches):
            runs[-1].append(line)
        else:
            runs.append([line])
    least = int(next((s[5:] for s in switches if s.startswith("/MIN=")), "1"))
    most = int(next((s[5:] for s in switches if s.startswith("/MAX=")), "999999"))
    group = len(lines) if "/ALL" in switches else 2 if "/GROUP=2" in switches else 1
    for run in runs:
        if least <= len(run) <= most:
            prefix = "%7d " % len(run) if "/COUNT" in switches else ""
            out += [prefix + line for line in run[:group]]
    return out


class Switches(TestCase):
    def test_each_switch_with_in_lines_v_and_append(self):
        switch_sets = [["/COUNT"], ["/COUNT", "/GROUP=2"], ["/MIN=2"], ["/MAX=1"],
                       ["/ALL", "/MIN=2"], ["/MIN=2", "/MAX=2"], ["/FOLD"], ["/FOLD", "/COUNT"],
                       ["/FIELDS", "2-2"], ["/FIELDS", "2-", "/SEP=,"],
                       ["/FIELDS", "2-2", "/FOLD", "/COUNT"], ["/HEADER=1"],
                       ["/HEADER=1", "/COUNT", "/FIELDS", "2-2"], ["/NUL"], ["/NUL", "/COUNT"]]
        contexts = [[], ["/IN", "x"], ["/LINES", "2-9"], ["/V", "/IN", "x"], ["/APPEND"]]
        for switches in switch_sets:
            nul = "/NUL" in switches
            end = b"\0" if nul else b"\n"
            data = end.join(line.encode() for line in DATA) + end
            text = [] if nul else ["/LF"]
            for context in contexts:
                with self.subTest(switches=switches, context=context):
                    self.write("in.txt", data)
                    old = b"old" + end
                    self.write("out.txt", old)
                    # /IN goes last: the words after it are search words.
                    words = ["in.txt", "out.txt", "/OVERWRITE"] + text + switches + context
                    result = harness.run(words, cwd=self.dir)
                    self.assertEqual(result.status, 0, result.console)
                    expected = b"".join(line.encode() + end for line in model(DATA, switches,
                                                                              context))
                    if "/APPEND" in context:
                        if "/HEADER=1" in switches:  # the header is not written again
                            expected = expected.split(end, 1)[1]
                        expected = old + expected
                    self.assertEqual(result.file("out.txt"), expected)

    def test_dos_text_counts_before_cr_lf(self):
        self.write("in.txt", harness.crlf("a", "a", "b  ", "b"))
        result = harness.run(["in.txt", "out.txt", "/COUNT"], cwd=self.dir)
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(result.file("out.txt"), harness.crlf("      2 a", "      2 b"))
        self.assertIn(b"Records in      4   Dups       2   Written      2\n", result.console)

    def test_header_to_an_empty_file_appended_to_and_to_standard_output(self):
        self.write("in.txt", b"h\nh\na\n")
        self.write("out.txt", b"")
        result = harness.run(["in.txt", "out.txt", "/LF", "/APPEND", "/HEADER=1"], cwd=self.dir)
        self.assertEqual(result.file("out.txt"), b"h\nh\na\n")
        # Header lines are not records: not counted, not keyed.
        self.assertIn(b"Records in      2   Dups       0   Written      2\n", result.console)
        result = harness.run(["in.txt", "-", "/LF", "/Q", "/HEADER=5"], cwd=self.dir)
        self.assertEqual(result.raw, b"h\nh\na\n")
        result = harness.run(["in.txt", "-", "/LF", "/Q", "/HEADER=0"], cwd=self.dir)
        self.assertEqual(result.raw, b"h\na\n")

    def test_nul_records_keep_cr_lf_and_ctrl_z(self):
        self.write("in.txt", b"a\r\n\0a\r\n\0\x1a\0\x1a\0b \0b")
        result = harness.run(["in.txt", "out.txt", "/NUL"], cwd=self.dir)
        self.assertEqual(result.status, 0, result.console)
        # Records as they stand: "b " and "b" differ, as uniq -z tells them.
        self.assertEqual(result.file("out.txt"), b"a\r\n\0\x1a\0b \0b\0")
        result = harness.run(["in.txt", "out.txt", "/NUL", "/TRIM", "/OVERWRITE"], cwd=self.dir)
        self.assertEqual(result.file("out.txt"), b"a\r\n\0\x1a\0b\0")
        # The last of DOS text, /LF and /NUL wins (DOS text drops the NUL);
        # /-NUL leaves the input to decide, and an input without a line end
        # is Linux text to a console that is no terminal.
        for words, expected in [(["/NUL", "/LF"], b"x\0y\n"), (["/LF", "/NUL"], b"x\0y\0"),
                                (["/NUL", "/-LF"], b"xy\r\n"), (["/NUL", "/-NUL"], b"x\0y\n")]:
            self.write("in.txt", b"x\0y")
            result = harness.run(["in.txt", "out.txt", "/OVERWRITE"] + words, cwd=self.dir)
            self.assertEqual(result.file("out.txt"), expected, words)

    def test_field_ranges_are_echoed_and_checked(self):
        self.write("in.txt", b"a\tb\n")
        cases = [
            (["/FIELDS", "2-"], 0, b"Field range(s):       2 to   last\n"),
            (["/FIELDS", "1", "2", "/FIELDS", "3-3"],
             0, b"Field range(s):       1 to      2\nField range(s):       3 to      3\n"),
            (["/FIELDS", "0-2"], 2, b"Missing first field of the field range\n"),
            (["/FIELDS", "3-0"], 2, b"Missing last field or count of the field range\n"),
            (["/FIELDS", "5-3"], 2, b"End field has to be smaller than first\n"),
            # The last range switch decides: the other kind is set aside.
            (["/FIELDS", "0-2", "/COL", "1-3"], 0, b"Column range(s):      1 to      3\n"),
            (["/COL", "0-3", "/FIELDS", "1-1"], 0, b"Field range(s):       1 to      1\n"),
        ]
        for words, status, line in cases:
            with self.subTest(words=words):
                result = harness.run(["in.txt", "out.txt", "/OVERWRITE", "/LF"] + words,
                                     cwd=self.dir)
                self.assertEqual(result.status, status, result.console)
                self.assertIn(line, result.console)
                self.assertNotIn(b"Field" if b"Column" in line else b"Column", result.console)

    def test_refusals_are_set_up_errors(self):
        self.write("in.txt", b"a\n")
        cases = [
            (["/COUNT", "/DUP"], "/COUNT cannot be used with /DUPLICATES"),
            (["/ALL", "/COUNT"], "/COUNT cannot be used with /ALL"),
            (["/ALL", "/DUP"], "/ALL cannot be used with /DUPLICATES"),
            (["/MIN=3", "/MAX=2"], "/MIN=3 has to be at most /MAX=2"),
            (["/MIN=0"], "Invalid /MIN=k parameter"),
            (["--max=0"], "Invalid /MAX=k parameter"),
            (["/HEADER=x"], "Invalid /HEADER=n parameter"),
            (["--threads=0"], "Invalid /THREADS=n parameter"),
            (["/SEP=a"],
             "Invalid /SEP=c parameter \"a\": use TAB, BLANK, CSV or one character such as , ; | :"),
        ]
        for words, message in cases:
            with self.subTest(words=words):
                self.write("out.txt", b"keep")
                # On a terminal the help follows (left at its first stop).
                result = harness.run_typed(["in.txt", "out.txt", "/OVERWRITE"] + words,
                                           cwd=self.dir, stops=b"\x1b")
                self.assertEqual(result.status, 2)
                self.assertIn(message.encode() + b"\n", result.console)
                self.assertIn(b"Command syntax", result.console)  # the help follows
                self.assertTrue(result.stderr.startswith(b"siftone: "), result.stderr)
                self.assertIn(b"try 'siftone --help'", result.stderr)
                self.assertEqual(result.file("out.txt"), b"keep")

    def test_long_forms(self):
        self.write("in.txt", b"h\na\tK\nA\tk\nb\tk\nc\tz\n")
        cases = [
            (["--count"], b"      1 h\n      1 a\tK\n      1 A\tk\n      1 b\tk\n      1 c\tz\n"),
            (["--header=1", "--fields", "2-2", "--ignore-key-case", "--count"],
             b"h\n      3 a\tK\n      1 c\tz\n"),
            (["--header", "1", "--fields=2-2", "--min=2", "--all"], b"h\nA\tk\nb\tk\n"),
            (["--header=1", "--fields", "2-2", "--max", "1"], b"h\na\tK\nc\tz\n"),
            (["--separator=BLANK", "--fields", "1-1", "--count", "--no-count"],
             b"h\na\tK\nA\tk\nb\tk\nc\tz\n"),
            (["--all", "--no-all", "--ignore-key-case", "--no-ignore-key-case", "--zero",
              "--no-zero", "--lf"], b"h\na\tK\nA\tk\nb\tk\nc\tz\n"),
            # --zero replaced --lf, and --no-zero undoes it: the input's
            # first line end decides (Linux text).
            (["--zero", "--no-zero"], b"h\na\tK\nA\tk\nb\tk\nc\tz\n"),
            (["--zero", "--no-zero", "--no-lf"], b"h\na\tK\nA\tk\nb\tk\nc\tz\n\r\n"),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                result = harness.run(["in.txt", "-", "--lf", "--quiet"] + words, cwd=self.dir)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(result.raw, expected)


class EarlyEnd(TestCase):
    def test_escape_drops_the_lines_still_waiting(self):
        # One key per record typed ahead on the terminal: Esc comes at the
        # fourth record, while the run of "a" waits for its count (or
        # its size under /MAX); under /MIN=2 it was written at its second.
        self.write("in.txt", b"a\na\na\na\nb\n")
        for switches, expected, written in [(["/COUNT"], b"", 0), (["/MAX=5"], b"", 0),
                                            (["/MIN=2"], b"a\n", 1), ([], b"a\n", 1)]:
            with self.subTest(switches=switches):
                result = harness.run_typed(["in.txt", "out.txt", "/OVERWRITE", "/LF"] + switches,
                                           keys=b"xyz\x1b", cwd=self.dir)
                self.assertEqual(result.status, 3, result.console)
                self.assertEqual(result.file("out.txt"), expected)
                self.assertIn(b"Records in      3   Dups       2   Written %6d\n" % written,
                              result.console)


if __name__ == "__main__":
    import unittest
    unittest.main()
