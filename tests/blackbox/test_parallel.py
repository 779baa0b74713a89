"""Inputs large enough for the parallel pass through the real binary: the
same output and closing counts as the one pass (a run whose progress is
redirected, which always takes the one pass), in both text modes, with a
search, with /LINES and on a line far longer than a unit, whatever
/THREADS=n and the processors; and the README's
form for more than one machine, GNU parallel on 4 jobs, against one run."""
import os
import random
import re
import shutil
import subprocess
import unittest

import harness
from harness import SIFTONE, TestCase

COUNTS_RE = re.compile(rb"Records in +%?\d+ +Dups +%?\d+ +Written +%?\d+")


def text(seed, lines, end):
    """Sorted-looking records with runs of repeats, trailing blanks, line
    feeds inside DOS records, NULs and a CR after a line feed."""
    draw = random.Random(seed)
    out = []
    for i in range(lines):
        key = b"record %07d" % (i // draw.choice((1, 1, 2, 4)))
        tail = draw.choice((b"", b"", b"  ", b" tail", b"\x00", b"\n\rx"))
        out.append(key + tail + end)
    return b"".join(out)


class SameAsOnePass(TestCase):
    def run_both(self, args, data):
        self.write("in.txt", data)
        # Standard input /dev/null: bytes of a redirected standard input
        # would be keys one per record, which keep the quiet run on the one pass.
        quiet = harness.run(["in.txt", "out1.txt", "/OVERWRITE", "/Q"] + args, cwd=self.dir,
                            stdin=None)
        loud = harness.run(["in.txt", "out2.txt", "/OVERWRITE"] + args, cwd=self.dir, stdin=None)
        self.assertEqual(quiet.status, 0, quiet.raw[-300:])
        self.assertEqual(loud.status, 0)
        self.assertEqual(self.read("out1.txt"), self.read("out2.txt"))
        self.assertEqual(COUNTS_RE.findall(quiet.raw)[-1], COUNTS_RE.findall(loud.raw)[-1])
        return quiet

    def test_switch_sets(self):
        crlf_text = text(1, 150000, b"\r\n")
        lf_text = text(2, 150000, b"\n")
        for args, data in ((["/GROUP=2"], crlf_text), (["/DUPLICATES"], crlf_text),
                           (["/COL", "1-10"], crlf_text), (["/IN", "tail"], crlf_text),
                           (["/V", "/IN", "tail"], crlf_text), (["/LINES", "5000-90000"], crlf_text),
                           (["/LF"], lf_text), (["/LF", "/I", "/IN", "TAIL"], lf_text),
                           # Header lines are no records (copied before the
                           # first one; its first line repeats the header).
                           (["/HEADER=2"], crlf_text[:crlf_text.index(b"\r\n") + 2] + crlf_text),
                           (["/LF", "/HEADER=1"], lf_text)):
            with self.subTest(args=args):
                self.run_both(args, data)

    def test_end_of_file_mark_in_the_middle(self):
        # (where the mark stands): in the middle of short lines; at the end
        # of a line that runs on past a unit's size (256 KiB), inside the
        # windows the cutter looks through for a line start there.
        unit = 256 * 1024
        short = text(3, 100000, b"\r\n")
        before = short[:short.index(b"\r\n", unit - 2000) + 2]
        for label, data, cut in [
                ("among short lines", short, len(short) // 2),
                ("a line past a unit's size", before + b"y" * 140_000 + short,
                 len(before) + 140_000),
                ("a line just past a unit's size", before + b"y" * 2_100 + short,
                 len(before) + 2_100)]:
            with self.subTest(label):
                result = self.run_both([], data[:cut] + b"\x1a" + data[cut:])
                self.assertLess(len(self.read("out1.txt")), cut)
                # The hint on standard error, as the one pass (the loud run)
                # gives it.
                hint = (b"siftone: in.txt holds a Ctrl-Z at offset %d, which ends DOS text: the "
                        b"%d bytes after it were not read" % (cut, len(data) - cut))
                loud = harness.run(["in.txt", "out2.txt", "/OVERWRITE"], cwd=self.dir,
                                   stdin=None)
                for run in (result, loud):
                    self.assertIn(hint, run.stderr)
                self.assertNoSanitizerReport(result.stderr)

    def test_a_line_far_longer_than_a_unit(self):
        self.run_both([], text(4, 20000, b"\r\n") + b"y" * (3 << 20) + b"\r\n" +
                      text(5, 20000, b"\r\n"))


class ThreadsAndProcessors(TestCase):
    """/THREADS=n and the processors the run may use choose the pass and
    its workers; the output and the closing counts never change."""

    def test_threads_and_processors(self):
        self.write("in.txt", text(7, 150000, b"\r\n"))
        self.write("wide.txt", b"".join(b"%06d " % (i // 3) + b"w" * 400 + b"\r\n"
                                        for i in range(6000)))
        processors = sorted(os.sched_getaffinity(0))
        for name in ("in.txt", "wide.txt"):
            loud = harness.run([name, "ref.txt", "/OVERWRITE"], cwd=self.dir, stdin=None)
            self.assertEqual(loud.status, 0)
            counts = COUNTS_RE.findall(loud.raw)[-1]
            for args, cpus in ((["/THREADS=1"], None), (["/THREADS=2"], None),
                               (["--threads=3"], None), (["/THREADS=9"], processors[:1]),
                               ([], processors[:1]), ([], processors[:2]), ([], processors[:3]),
                               (["/IN", "tail", "/THREADS=2"], processors[:2])):
                with self.subTest(name=name, args=args, cpus=cpus):
                    pin = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
                    run = harness.run([name, "out.txt", "/OVERWRITE", "/Q"] + args, cwd=self.dir,
                                      stdin=None, preexec=pin)
                    self.assertEqual(run.status, 0, run.raw[-300:])
                    if "/IN" in args:
                        search = harness.run([name, "ref2.txt", "/OVERWRITE", "/IN", "tail"],
                                             cwd=self.dir, stdin=None)
                        self.assertEqual(self.read("out.txt"), self.read("ref2.txt"))
                        self.assertEqual(COUNTS_RE.findall(run.raw)[-1],
                                         COUNTS_RE.findall(search.raw)[-1])
                    else:
                        self.assertEqual(self.read("out.txt"), self.read("ref.txt"))
                        self.assertEqual(COUNTS_RE.findall(run.raw)[-1], counts)


class StreamsOnWorkers(TestCase):
    """A pipe or FIFO cut into units as it arrives (by default, and under
    /THREADS=n): the one pass's output, counts and hints, the text mode
    given or decided from the data, lines far longer than a unit among
    them."""

    def test_same_as_one_pass(self):
        crlf_text = text(8, 60000, b"\r\n")
        lf_text = text(9, 60000, b"\n")
        cut = len(crlf_text) // 2
        nul_text = lf_text.replace(b"\n", b"\0")
        # Lines of 3 MiB and 1.5 MiB among the short ones (read by the
        # settling from the stream), one with no line end at the end.
        def long_lines(data, end):
            third = len(data) // 3
            return (data[:third] + b"x" * (3 << 20) + end + data[third:2 * third] + b"x" * (3 << 20)
                    + end + b"x" * (3 << 20) + end + data[2 * third:] + b"y" * (3 << 19))
        cases = [([], lf_text), ([], crlf_text), ([], lf_text[:5000] + b"\r\n" + lf_text),
                 ([], long_lines(crlf_text, b"\r\n")), (["/LF"], long_lines(lf_text, b"\n")),
                 (["/LF", "/IN", "x"], long_lines(lf_text, b"\n")),
                 (["/LF", "/COUNT"], long_lines(lf_text, b"\n")),
                 ([], long_lines(crlf_text, b"\r\n\x1a")),
                 (["/LF"], lf_text), (["/LF", "/GROUP=2"], lf_text),
                 (["/LF", "/IN", "tail"], lf_text), (["/LF", "/COUNT"], lf_text),
                 (["/LF", "/LINES", "500-9000"], lf_text), (["/LF", "/COL", "1-10"], crlf_text),
                 (["/LF"], lf_text + b"no line end"), (["/NUL"], nul_text + b"tail"),
                 (["/NUL", "/DUP"], nul_text), ([], crlf_text[:cut] + b"\x1a" + crlf_text[cut:]),
                 (["/LF"], b""), (["/LF"], b"x")]
        def run(args, data):
            # Through a pipe: the input waits for its bytes as they come.
            return subprocess.run([SIFTONE, "-", "-", "/Q"] + args, input=data, cwd=self.dir,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

        for args, data in cases:
            one = run(["/THREADS=1"] + args, data)
            self.assertEqual(one.returncode, 0, one.stderr[-300:])
            for threads in ([], ["/THREADS=2"], ["/THREADS=5"]):
                with self.subTest(args=args, threads=threads, size=len(data)):
                    many = run(threads + args, data)
                    self.assertEqual(many.returncode, 0, many.stderr[-300:])
                    self.assertEqual(many.stdout, one.stdout)
                    # The console (on standard error beside the data): the
                    # same counts, and the same hint of an end-of-file mark.
                    self.assertEqual(COUNTS_RE.findall(many.stderr), COUNTS_RE.findall(one.stderr))
                    said = [[line for line in run.stderr.split(b"\n")
                             if line.startswith(b"siftone:")] for run in (one, many)]
                    self.assertEqual(said[1], said[0])
                    self.assertNotIn(b"Sanitizer", many.stderr)


class LongLinesComparedInPlace(TestCase):
    def test_same_output_as_the_model(self):
        # Lines longer than 1 MiB: a whole-line key is remembered by its
        # place in the file and compared piece by piece with the next line
        # of the same length, by the plain grouping, the settling's per line
        # and the run filter. Both passes write the first line of each run
        # (with its count under /COUNT).
        size = 1_100_000
        a = b"a" * size
        last = a[:-1] + b"b"
        first = b"b" + a[1:]
        middle = a[:size // 2] + b"m" + a[size // 2 + 1:]
        rows = [
            ("equal", [a, a, a]),
            ("the last byte differs", [a, last, last]),
            ("the first byte differs", [a, first]),
            ("a byte in the middle differs", [a, middle, a]),
            ("one byte longer", [a, a + b"a"]),
            ("a short line between", [a, b"short", a, a]),
            ("trailing blanks are the line's", [a + b"  ", a, b"x"]),
        ]
        for end, switches in ((b"\n", ["/LF"]), (b"\0", ["/NUL"])):
            for label, lines in rows:
                with self.subTest(label, end=end):
                    data = b"".join(line + end for line in lines)
                    self.write("in.txt", data)
                    runs = []  # [line, count]; Linux text and NUL records keep their blanks
                    for line in lines:
                        if runs and runs[-1][0] == line:
                            runs[-1][1] += 1
                        else:
                            runs.append([line, 1])
                    # The plain grouping, the settling's per line (/LINES), the run filter.
                    for grouping, out in (([], b"".join(line + end for line, _ in runs)),
                                          (["/LINES", "1-999"],
                                           b"".join(line + end for line, _ in runs)),
                                          (["/COUNT"], b"".join(b"%7d " % count + line + end
                                                                for line, count in runs))):
                        for passes in (["/THREADS=1"], []):
                            result = harness.run(["in.txt", "out.txt", "/OVERWRITE", "/Q",
                                                  *switches, *grouping, *passes],
                                                 cwd=self.dir, stdin=None)
                            self.assertEqual(result.status, 0, result.raw[-300:])
                            self.assertTrue(self.read("out.txt") == out, (grouping, passes))


class BeyondOneMachine(TestCase):
    def test_gnu_parallel_on_four_jobs(self):
        harness.skip_unless(shutil.which("parallel"), "GNU parallel (Debian package parallel)")
        self.write("in.txt", text(6, 100000, b"\n").replace(b"\x00", b"").replace(b"\r", b""))
        one = harness.run(["in.txt", "one.txt", "/LF", "/Q", "/OVERWRITE"], cwd=self.dir)
        self.assertEqual(one.status, 0)
        # Chunks end where the key changes (column 1: the whole line, which
        # holds no tab), so that no run of equal keys is split.
        command = ["parallel", "--will-cite", "--pipepart", "-a", "in.txt", "--block", "64k",
                   "-j4", "-k", "--colsep", "\t", "--group-by", "1",
                   SIFTONE + " - - /LF /Q 2>/dev/null"]
        jobs = subprocess.run(command, cwd=self.dir, stdout=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(jobs.returncode, 0)
        self.assertEqual(jobs.stdout, self.read("one.txt"))


if __name__ == "__main__":
    unittest.main()
