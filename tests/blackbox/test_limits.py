"""Limits: a 1 GB input filtered in constant memory, and command lines at
and past their limits (more words than the 20 slots, 1,000-character
words, words full of quotes and parentheses, empty arguments, arguments
holding carriage returns)."""
import os
import shutil
import time
import unittest

import harness
from harness import TestCase, crlf, sanitized_build



class Case(TestCase):
    def run_siftone(self, args, stdin=None):
        """(status, console); a crash or a sanitizer report fails the test."""
        result = harness.run(args, stdin=stdin, cwd=self.dir, timeout=120)
        self.assertGreaterEqual(result.status, 0, "killed by a signal")
        self.assertNoSanitizerReport(result.stderr)
        self.stderr = result.stderr
        return result.status, result.raw


class HugeFile(Case):
    SIZE = 1 << 30

    def test_one_gigabyte_in_constant_memory(self):
        if sanitized_build():
            self.skipTest("peak memory means nothing under AddressSanitizer")
        if shutil.disk_usage(self.dir).free < 3 * self.SIZE:
            self.skipTest("less than 3 GB free for the 1 GB file")
        # A 1 MiB block of lines of varied lengths, repeated: runs of equal
        # keys inside the block, and every block starts a new run.
        block = bytearray()
        n = 0
        while True:
            line = b"%06d " % (n // 3) + b"v" * (n % 97) + b"\r\n"
            if len(block) + len(line) > (1 << 20) - 2:
                break
            block += line
            n += 1
        pad = b"z" * ((1 << 20) - len(block) - 2) + b"\r\n"  # a record of its own
        block = bytes(block + pad)
        self.assertEqual(len(block), 1 << 20)
        with open(self.path("in.txt"), "wb") as f:
            for _ in range(self.SIZE // len(block)):
                f.write(block)
        records_per_block = n + 1
        blocks = self.SIZE // len(block)
        running = harness.start(["in.txt", "out.txt", "/Q", "/COL", "1", "6"], stdin=None,
                                cwd=self.dir)
        self.addCleanup(running.stop)
        # The peak resident set of the program's own address space
        # (the rusage of a child would also count the copy of this
        # Python process it was forked from). It only grows, so the
        # last reading before the end is the peak but for its last
        # milliseconds.
        peak_kib = 0
        while running.proc.poll() is None:
            peak_kib = max(peak_kib, self.high_water_kib(running.pid))
            time.sleep(0.005)
        result = running.wait(600)
        os.unlink(self.path("in.txt"))
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stderr, b"")
        records = blocks * records_per_block
        self.assertIn(b"Records in %" + b"%d" % records, result.raw)
        # The first of every three lines (trailing blanks gone), and the
        # padding record, from each block.
        expected_block = b"".join((b"%06d " % i + b"v" * ((3 * i) % 97)).rstrip(b" ") + b"\r\n"
                                  for i in range((n + 2) // 3)) + pad
        self.assertEqual(os.path.getsize(self.path("out.txt")), blocks * len(expected_block))
        with open(self.path("out.txt"), "rb") as f:
            for _ in range(3):
                self.assertEqual(f.read(len(expected_block)), expected_block)
        self.assertGreater(peak_kib, 0, "no reading of the resident set")
        self.assertLess(peak_kib, 16 * 1024, "peak RSS %d KiB" % peak_kib)

    @staticmethod
    def high_water_kib(pid):
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0


class LongLines(Case):
    """Peak memory where lines are far longer than the reader's block: a
    long line is held once (in the reader's buffer), on both passes, its
    key remembered by its place in the file rather than copied; the lines
    /ALL holds for their run's size take about their own bytes. Scaled
    rows of the benchmark bench/long_lines.py (a 1 GiB line, eight 512 MiB
    lines, /ALL on a 1 GiB run: each at most the line, or the waiting
    lines, plus 64 MiB)."""

    MIB = 1 << 20
    SLACK_MIB = 32  # the program, its buffers and threads, beyond the line

    def peak_kib(self, args):
        running = harness.start(args, stdin=None, cwd=self.dir)
        self.addCleanup(running.stop)
        peak = 0
        while running.proc.poll() is None:
            peak = max(peak, HugeFile.high_water_kib(running.pid))
            time.sleep(0.002)
        result = running.wait(300)
        self.assertEqual(result.status, 0, result.raw[-300:])
        return peak

    def test_a_long_line_is_held_once(self):
        if sanitized_build():
            self.skipTest("peak memory means nothing under AddressSanitizer")
        if shutil.disk_usage(self.dir).free < 1 << 30:
            self.skipTest("less than 1 GB free for the inputs")
        short = b"".join(b"short %d\n" % i for i in range(2000))
        one, eight, run = 96, 24, 96  # MiB
        inputs = {
            "one.txt": short + b"y" * (one * self.MIB) + b"\n" + short,
            "eight.txt": b"".join(b"%d" % i + b"y" * (eight * self.MIB) + b"\n" for i in range(8)),
            "run.txt": b"same key and its line\n" * (run * self.MIB // 22),
        }
        for name, data in inputs.items():
            self.write(name, data)
            self.write(name.replace(".txt", ".dos"), data.replace(b"\n", b"\r\n"))
        del inputs
        # (input, switches, the lines held at once in MiB)
        rows = [("one.txt", ["/LF"], one), ("one.dos", [], one),
                ("eight.txt", ["/LF"], eight), ("eight.dos", [], eight),
                ("run.txt", ["/LF", "/ALL", "/MAX=1000000000"], run)]
        for name, switches, held in rows:
            for label, passes in (("one pass", ["/THREADS=1"]), ("parallel pass", [])):
                with self.subTest(input=name, switches=switches, passes=label):
                    peak = self.peak_kib([name, "out.txt", "/OVERWRITE", "/Q", *switches,
                                          *passes])
                    self.assertGreater(peak, held * 1024, "no reading of the resident set")
                    self.assertLess(peak, (held + self.SLACK_MIB) * 1024,
                                    "peak RSS %d KiB, %d MiB held" % (peak, held))


class CommandLines(Case):
    def setUp(self):
        super().setUp()
        self.write("in.txt", crlf("b", "a", "a", "c"))

    def test_no_word_is_dropped_past_the_twentieth(self):
        # The options block takes four words ("/-V /-I /UNIQUE ****"); every
        # word of the command line after them counts, the 17th as the 16th.
        fillers = ["/Q"] * 13
        status, _ = self.run_siftone(["in.txt", "out.txt"] + fillers + ["/DUP"])
        self.assertEqual((status, self.read("out.txt")), (0, crlf("a")))
        status, _ = self.run_siftone(["in.txt", "out.txt", "/OVERWRITE"] + fillers + ["/DUP"])
        self.assertEqual((status, self.read("out.txt")), (0, crlf("a")))
        status, _ = self.run_siftone(["in.txt", "out.txt", "/OVERWRITE"] + fillers + ["/UNIQUE", "/DUP", "/UNIQUE"])
        self.assertEqual((status, self.read("out.txt")), (0, crlf("b", "a", "c")))
        # Thousands of words: the last of them counts.
        status, _ = self.run_siftone(["in.txt", "out.txt", "/OVERWRITE"] + ["/DUP"] * 5000 + ["/UNIQUE"])
        self.assertEqual((status, self.read("out.txt")), (0, crlf("b", "a", "c")))

    def test_thousand_character_words(self):
        long_word = "w" * 1000
        long_line = ("v" * 500 + long_word + "v" * 500).encode()
        self.write("words.txt", crlf("short") + long_line + b"\r\n")
        cases = [
            # (arguments, status, what the console must hold, output file)
            (["words.txt", "out.txt", "/Q", "/OVERWRITE", "/IN", long_word], 0,
             b": Done\n", long_line + b"\r\n"),
            (["words.txt", "out.txt", "/OVERWRITE", long_word], 2,
             b'Unexpected parameter "' + long_word.encode() + b'"\n', None),
            ([long_word, "out.txt"], 2, b"Input data file not found\n", None),
            (["words.txt", "x" * 1000, "/OVERWRITE"], 1,
             b" in module SIFTONE  at address ", None),
            (["words.txt", "out.txt", "/OVERWRITE", "/GROUP=" + "9" * 1000], 2,
             b'Number too large: "/GROUP=' + b"9" * 1000 + b'"\n', None),
            (["words.txt", "out.txt", "/OVERWRITE", "/COL", "1", "9" * 1000], 2,
             b'Number too large: "' + b"9" * 1000 + b'"\n', None),
            (["words.txt", "out.txt", "/OVERWRITE", "/IN", "a", "9" * 1000], 2,
             b'Number too large: "' + b"9" * 1000 + b'"\n', None),
            # Found by the sanitizer build: the length of this range wrapped
            # around in 32 bits and was taken as valid.
            (["words.txt", "out.txt", "/OVERWRITE", "/COL", "2147483647--2147483647"], 2,
             b"End column has to be smaller than first\n", None),
        ]
        for args, status, console, output in cases:
            with self.subTest(args=[a[:20] for a in args]):
                if os.path.exists(self.path("out.txt")):
                    os.unlink(self.path("out.txt"))
                got_status, got_console = self.run_siftone(args)
                self.assertEqual(got_status, status, got_console[-300:])
                self.assertIn(console, got_console)
                if output is not None:
                    self.assertEqual(self.read("out.txt"), output)

    def test_quotes_and_parentheses(self):
        # Odd mixes of quote characters and parentheses: each run either
        # filters or refuses with a message and the help; nothing else.
        self.write("q.txt", crlf('say "hi"', "it's", "(x)", "((", "plain"))
        selected = {
            ('"hi"',): crlf('say "hi"'),
            ("it's",): crlf("it's"),
            ("(x)",): crlf("(x)"),
            ("(x", "OR", "hi)"): crlf('say "hi"', "(x)"),
            ("'\"'",): None,
            ('"(("',): None,
        }
        for words, output in selected.items():
            with self.subTest(words=words):
                status, console = self.run_siftone(
                    ["q.txt", "out.txt", "/OVERWRITE", "/Q", "/IN"] + list(words))
                if output is None:
                    self.assertIn(status, (0, 2))
                else:
                    self.assertEqual(status, 0, console)
                    self.assertEqual(self.read("out.txt"), output)
        noise = ['"', "'", '""', "''", '"\'"', "'\"'", "(", ")", "((", "))", "()", ")(",
                 '"(', ')"', "'('", '"a b" "c', "'a' 'b", "(((((((((((", ")))))))))))",
                 '"' * 50, "(" * 50 + "x" + ")" * 50, "'" + "(" * 20 + "'"]
        for word in noise:
            for place in (["q.txt", "out.txt", "/OVERWRITE", word],
                          ["q.txt", "out.txt", "/OVERWRITE", "/IN", word],
                          ["q.txt", "out.txt", "/OVERWRITE", "/IN", "x", "OR", word],
                          [word, "q.txt", "out.txt"]):
                with self.subTest(args=place):
                    status, console = self.run_siftone(place)
                    self.assertIn(status, (0, 1, 2), console[-300:])
                    if status == 2:  # refused with its line on standard error
                        self.assertTrue(self.stderr.startswith(b"siftone: "), console[-300:])

    def test_empty_arguments(self):
        status, _ = self.run_siftone(["", "in.txt", "", "out.txt", ""])
        self.assertEqual((status, self.read("out.txt")), (0, crlf("b", "a", "c")))
        # Names left out: standard input and output, as a filter has them.
        for args, stdin, data in (([""], b"x\r\nx\r\n", crlf("x")),
                                  (["", "", ""], b"", b""),
                                  (["in.txt", ""], None, crlf("b", "a", "c"))):
            with self.subTest(args=args):
                status, data_out = self.run_siftone(args, stdin=stdin)
                self.assertEqual((status, data_out), (0, data))

    def test_arguments_holding_carriage_returns(self):
        # There is no stored command line: the words arrive as typed, and a
        # carriage return is an ordinary character of its word. File names
        # are opened exactly as typed, never in capitals.
        self.write("in.txt", crlf("b", "a", "a", "c"))
        self.write("IN.TXT", crlf("x", "y"))
        self.write("out.txt", b"keep me\r\n")
        status, console = self.run_siftone(
            ["in.txt", "out.txt", "/OVERWRITE", "/Q", "/IN", "a\rc"])
        self.assertEqual(status, 0, console)
        self.assertEqual(self.read("out.txt"), b"")
        self.assertFalse(os.path.exists(self.path("OUT.TXT")))
        self.assertEqual(self.read("IN.TXT"), crlf("x", "y"))
        # A CR at the end of the last word, as a script saved with CR LF
        # line ends puts it: it is part of that word.
        status, console = self.run_siftone(["in.txt", "out\r", "/Q"])
        self.assertEqual(status, 0, console)
        self.assertEqual(self.read("out\r"), crlf("b", "a", "c"))
        # A switch followed by a CR is a switch no more.
        status, console = self.run_siftone(["in.txt", "out.txt", "/OVERWRITE", "/Q\r"])
        self.assertEqual(status, 2)
        self.assertIn(b'Unexpected parameter "/Q\r"\n', console)


if __name__ == "__main__":
    unittest.main()
