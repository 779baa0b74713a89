"""/UNSORTED through the real binary against the model (unsorted_model.py)
and against awk '!seen[...]++': random inputs, every switch it allows,
from a file (read twice where the totals decide) and from a pipe (the
candidates held), with no memory limit and with one so small that every
run spills to temporary files; the counts on the console; a file that
changes between its two reads; Esc and a signal in the streaming modes; a
full disk under the spill."""
import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time

import harness
import unsorted_model as model
from harness import TestCase

MODES = [
    ([], {}),
    (["/DUP"], {"unique": False}),
    (["/GROUP=2"], {"group": 2}),
    (["/DUP", "/GROUP=2"], {"unique": False, "group": 2}),
    (["/ALL"], {"group": None}),
    (["/COUNT"], {"count": True}),
    (["/COUNT", "/GROUP=2"], {"count": True, "group": 2}),
    (["/MIN=2"], {"least": 2}),
    (["/MAX=1"], {"most": 1}),
    (["/MIN=2", "/MAX=3"], {"least": 2, "most": 3}),
    (["/ALL", "/MIN=3"], {"group": None, "least": 3}),
    (["/DUP", "/MIN=3"], {"unique": False, "least": 3}),
    (["/DUP", "/MAX=3", "/GROUP=2"], {"unique": False, "most": 3, "group": 2}),
    (["/COUNT", "/MIN=2", "/FOLD"], {"count": True, "least": 2, "fold": True}),
]

KEYS = [
    ([], ("line",)),
    (["/COLUMNS", "2-3"], ("columns", [(2, 2)])),
    (["/FIELDS", "2-2"], ("fields", [(2, 2)], b"\t")),
    (["/FIELDS", "3-", "/FIELDS", "1-1"], ("fields", [(3, None), (1, 1)], b"\t")),
    (["/FIELDS", "2-2", "--csv"], ("csv", [(2, 2)], b",")),
    (["/FIELDS", "1-2", "/SEP=CSV;"], ("csv", [(1, 2)], b";")),
]

CONTEXTS = [
    ([], {}),
    (["/HEADER=1"], {"header": 1}),
    (["/LINES", "3-40"], {"selected": lambda n: 3 <= n <= 40}),
    (["/IN", "x"], {"keep": lambda line: b"x" in line}),
    (["/V", "/IN", "x"], {"keep": lambda line: b"x" not in line}),
]


def random_lines(draw, count):
    """Lines of three tab fields, or CSV-like text with quoted separators;
    few distinct keys, letter case varied; no trailing blanks."""
    words = [b"a", b"A", b"bx", b"Bx", b"c", b"", b'"p,q"', b'"p;q"', b'p', b'"r""s"']
    lines = []
    for _ in range(count):
        if draw.random() < 0.5:
            line = b"\t".join(draw.choice(words) for _ in range(draw.randint(1, 3)))
        else:
            line = draw.choice([b",", b";"]).join(draw.choice(words)
                                                  for _ in range(draw.randint(1, 3)))
        lines.append(line.rstrip(b" ") or b"e")
    return lines


# The memory limits: none, and one so small that a run spills at its first
# record (what a partition holds is then at least 256 KiB).
LIMITS = [["--memory=0"], ["/MEMORY=1K"]]


class Unsorted(TestCase):
    def temporary_directory(self):
        """An empty $TMPDIR for the runs; checked empty again at the end."""
        path = self.path("tmp")
        if not os.path.isdir(path):
            os.mkdir(path)
            self.addCleanup(lambda: self.assertEqual(os.listdir(path), []))
        return path

    def run_unsorted(self, words, data, pipe, extra=("--lf",)):
        env = {"TMPDIR": self.temporary_directory()}
        if pipe:
            result = harness.run(["-", "-", *extra, "--silent"] + words, stdin=data, cwd=self.dir,
                                 env=env)
        else:
            self.write("in.txt", data)
            result = harness.run(["in.txt", "-", *extra, "--silent"] + words, cwd=self.dir,
                                 env=env)
        self.assertEqual(os.listdir(self.temporary_directory()), [])
        return result

    def test_against_the_model_from_a_file_and_a_pipe(self):
        draw = random.Random(26)
        for round_number in range(2):
            lines = random_lines(draw, 60 + 40 * round_number)
            data = b"".join(line + b"\n" for line in lines)
            for mode_words, rules in MODES:
                for key_words, key in KEYS:
                    for context_words, context in CONTEXTS:
                        words = ["/UNSORTED"] + mode_words + key_words + context_words
                        expected, _ = model.unsorted(lines, key=key, **rules, **context)
                        want = b"".join(line + b"\n" for line in expected)
                        # A file on one worker and on several (units of a
                        # few lines each), and a pipe; with no memory limit
                        # and with one that every run spills past.
                        for pipe, words_after in ((False, ["--memory=0"]),
                                                  (False, ["/THREADS=1"]),
                                                  (False, ["/THREADS=3"]), (True, []),
                                                  (False, LIMITS[1]), (True, LIMITS[1])):
                            with self.subTest(words=words + words_after, pipe=pipe,
                                              round=round_number):
                                result = self.run_unsorted(words + words_after, data, pipe)
                                self.assertEqual(result.status, 0, result.stderr)
                                self.assertEqual(result.raw, want)

    def test_a_spill_split_again_writes_the_bytes_of_no_spill(self):
        # Enough distinct keys that the partitions of a 1 KiB limit are
        # split again (a partition holds 256 KiB); every text mode, from a
        # file and a pipe, with the counts on the console.
        draw = random.Random(11)
        lines = [b"k%07d\t%s" % (draw.randrange(150000), draw.choice([b"x", b"Y", b"zz"]))
                 for _ in range(220000)]
        texts = [(["--lf"], b"\n"), ([], b"\r\n"), (["/NUL"], b"\0")]
        modes = [[], ["/DUP"], ["/GROUP=2"], ["/COUNT"], ["/ALL", "/MIN=2"],
                 ["/COUNT", "/GROUP=2", "/FIELDS", "1-1"], ["/MAX=1", "/FOLD"], ["/HEADER=1"],
                 ["/LINES", "5-150000", "/DUP"], ["/IN", "zz", "/COUNT"]]
        for text_words, end in texts:
            data = b"".join(line + end for line in lines)
            for mode in modes:
                for pipe in (False, True):
                    with self.subTest(text=text_words, mode=mode, pipe=pipe):
                        words = ["/UNSORTED"] + mode
                        plain = self.run_unsorted(words + ["--memory=0"], data, pipe, text_words)
                        spilled = self.run_unsorted(words + ["--memory=1K"], data, pipe,
                                                    text_words)
                        self.assertEqual(plain.status, 0, plain.stderr)
                        self.assertEqual(spilled.status, 0, spilled.stderr)
                        self.assertGreater(len(plain.raw), 1000)
                        self.assertEqual(spilled.raw, plain.raw)
        # The counts on the console.
        self.write("in.txt", b"".join(line + b"\n" for line in lines))
        for mode in [[], ["/COUNT"]]:
            consoles = []
            for limit in LIMITS:
                result = harness.run(["in.txt", "out.txt", "/LF", "/OVERWRITE", "/UNSORTED"] +
                                     mode + limit, cwd=self.dir,
                                     env={"TMPDIR": self.temporary_directory()})
                self.assertEqual(result.status, 0, result.console)
                consoles.append(re.findall(rb"Records in +\d+ +Dups +\d+ +Written +\d+",
                                           result.console)[-1])
            self.assertEqual(consoles[0], consoles[1])

    def test_every_core_on_a_large_file(self):
        # Over 1 MiB: the default takes every core, /THREADS=1 the one pass;
        # DOS text, a header, a search, CSV keys and their unclosed quotes.
        draw = random.Random(261)
        lines = [b"h1,h2"] + [b"%d,%s,%d" % (draw.randrange(30000),
                                            draw.choice([b'"a,b"', b"a", b'"a', b"c"]),
                                            draw.randrange(9)) for _ in range(150000)]
        data = b"".join(line + b"\r\n" for line in lines)
        self.assertGreater(len(data), 1 << 20)
        self.write("in.txt", data)
        for mode_words, rules in MODES:
            for key_words, key in [([], ("line",)), (["/FIELDS", "2-2", "--csv"],
                                                     ("csv", [(2, 2)], b","))]:
                for context_words, context in [([], {}), (["/HEADER=1", "/IN", "a"],
                                                          {"header": 1,
                                                           "keep": lambda line: b"a" in line})]:
                    words = ["/UNSORTED"] + mode_words + key_words + context_words
                    expected, _ = model.unsorted(lines, key=key, **rules, **context)
                    want = b"".join(line + b"\r\n" for line in expected)
                    runs = {}
                    # A run that could pass its memory limit takes the one
                    # pass, and spills.
                    for threads in ([], ["--threads=1"], ["--threads=5"], ["/MEMORY=1K"],
                                    ["--threads=5", "/MEMORY=1K"]):
                        with self.subTest(words=words + threads):
                            result = harness.run(["in.txt", "-", "--silent"] + words + threads,
                                                 cwd=self.dir,
                                                 env={"TMPDIR": self.temporary_directory()})
                            self.assertEqual(result.status, 0, result.stderr)
                            self.assertEqual(result.raw, want)
                            runs[tuple(threads)] = result.stderr
                    # The warning of the unclosed quotes is the same.
                    self.assertEqual(len(set(runs.values())), 1, runs)

    def test_counts_on_the_console(self):
        # Dups: the lines whose key was met before, in every mode.
        lines = [b"b", b"a", b"b", b"c", b"a", b"b"]
        data = b"".join(line + b"\n" for line in lines)
        self.write("in.txt", data)
        for words, written in [([], 3), (["/DUP"], 3), (["/COUNT"], 3), (["/MIN=3"], 1),
                               (["/ALL", "/MAX=2"], 3)]:
            with self.subTest(words=words):
                result = harness.run(["in.txt", "out.txt", "/LF", "/OVERWRITE", "/UNSORTED"] +
                                     words, cwd=self.dir)
                self.assertEqual(result.status, 0, result.console)
                self.assertIn(b"Records in      6   Dups       3   Written      %d\n" % written,
                              result.console)

    def test_the_jobs_of_awk_seen(self):
        awk = shutil.which("mawk") or shutil.which("awk")
        self.assertIsNotNone(awk, "awk is not installed")
        draw = random.Random(2)
        lines = [b"%d\t%d\t%s" % (draw.randrange(500), draw.randrange(40),
                                  draw.choice([b"x", b"y", b"zz"])) for _ in range(20000)]
        data = b"".join(line + b"\n" for line in lines)
        self.write("in.txt", data)
        for program, words in [("!seen[$0]++", []), ("!seen[$2]++", ["/FIELDS", "2-2"]),
                               ("seen[$2]++", ["/FIELDS", "2-2", "/DUP"]),
                               ("++seen[$1] <= 3", ["/FIELDS", "1-1", "/GROUP=3"])]:
            with self.subTest(program=program):
                expected = subprocess.run([awk, "-F", "\t", program, "in.txt"], cwd=self.dir,
                                          capture_output=True, check=True).stdout
                for pipe in (False, True):
                    result = self.run_unsorted(["/UNSORTED"] + words, data, pipe)
                    self.assertEqual(result.raw, expected)

    def test_without_unsorted_and_undone(self):
        data = b"b\na\nb\n"
        self.assertEqual(self.run_unsorted(["--unsorted"], data, False).raw, b"b\na\n")
        self.assertEqual(self.run_unsorted(["/UNSORTED", "/-UNSORTED"], data, False).raw,
                         b"b\na\nb\n")
        self.assertEqual(self.run_unsorted(["--unsorted", "--no-unsorted"], data, False).raw,
                         b"b\na\nb\n")

    def test_dos_text_and_header_appended(self):
        self.write("in.txt", harness.crlf("h", "b  ", "a", "b", "a"))
        self.write("out.txt", harness.crlf("old"))
        result = harness.run(["in.txt", "out.txt", "/APPEND", "/UNSORTED", "/COUNT",
                              "/HEADER=1"], cwd=self.dir)
        self.assertEqual(result.status, 0, result.console)
        # The header is not written again to a file that holds data.
        self.assertEqual(result.file("out.txt"), harness.crlf("old", "      2 b", "      2 a"))
        result = harness.run(["in.txt", "out.txt", "/OVERWRITE", "/UNSORTED", "/COUNT",
                              "/HEADER=1"], cwd=self.dir)
        self.assertEqual(result.file("out.txt"), harness.crlf("h", "      2 b", "      2 a"))

    def test_a_file_that_changes_between_its_two_reads(self):
        # The totals are written on the second read, to a FIFO read slowly:
        # once the first bytes came, the second read has begun; the file
        # then grows, and the run ends with status 1 and one line on
        # standard error.
        self.write("in.txt", b"".join(b"%d\n" % i for i in range(200000)))
        os.mkfifo(self.path("out.fifo"))
        running = harness.start(["in.txt", "out.fifo", "--lf", "--silent", "/OVERWRITE",
                                 "/UNSORTED", "/COUNT"], cwd=self.dir)
        with open(self.path("out.fifo"), "rb") as fifo:
            first = fifo.read(1000)
            with open(self.path("in.txt"), "ab") as f:
                f.write(b"more\n")
            rest = fifo.read()
        result = running.wait()
        self.assertEqual(result.status, 1, result.stderr)
        self.assertEqual(result.stderr,
                         b"siftone: in.txt: Input file changed between its two reads\n")
        self.assertTrue((first + rest).startswith(b"      1 0\n      1 1\n"))

    def test_a_signal_on_every_core_ends_at_a_line_end(self):
        # A large file on every core (and on one worker), written to a FIFO
        # read slowly: SIGTERM once the first bytes came; what was written
        # is the start of the whole output, up to a line end.
        lines = [b"%d" % (i * 7919 % 300000) for i in range(300000)]
        self.write("in.txt", b"".join(line + b"\n" for line in lines))
        expected, _ = model.unsorted(lines, group=2)
        want = b"".join(line + b"\n" for line in expected)
        os.mkfifo(self.path("out.fifo"))
        for threads in ([], ["--threads=1"]):
            with self.subTest(threads=threads):
                running = harness.start(["in.txt", "out.fifo", "--lf", "--silent", "/OVERWRITE",
                                         "/UNSORTED", "/GROUP=2"] + threads, cwd=self.dir)
                with open(self.path("out.fifo"), "rb") as fifo:
                    first = fifo.read(1000)
                    running.send_signal(signal.SIGTERM)
                    rest = fifo.read()
                result = running.wait()
                self.assertEqual(result.status, 128 + signal.SIGTERM, result.stderr)
                written = first + rest
                self.assertLess(len(written), len(want))
                self.assertTrue(want.startswith(written))
                self.assertTrue(written.endswith(b"\n"))

    def test_a_file_that_changes_during_a_spilled_first_read(self):
        # Spilled at its first record, the first read only counts records
        # and the second takes every line into the spill. The run is
        # stopped in the middle of its first read (the input's offset
        # between its start and its end), the file grows, and the run ends
        # with status 1, its stderr line and no file left.
        size = 0
        with open(self.path("in.txt"), "wb") as f:
            for block in range(40):
                data = b"".join(b"%d\n" % i for i in range(block * 100000, (block + 1) * 100000))
                f.write(data)
                size += len(data)
        tmp = self.temporary_directory()
        running = harness.start(["in.txt", "out.txt", "--lf", "--silent", "/OVERWRITE",
                                 "/UNSORTED", "/COUNT", "/MEMORY=1K"], cwd=self.dir,
                                env={"TMPDIR": tmp})
        proc = "/proc/%d" % running.pid

        def stopped():
            with open(proc + "/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] in ("T", "t")

        def offset():
            for fd in os.listdir(proc + "/fd"):
                try:
                    if os.readlink("%s/fd/%s" % (proc, fd)) == self.path("in.txt"):
                        with open("%s/fdinfo/%s" % (proc, fd)) as f:
                            return int(f.readline().split()[1])
                except OSError:
                    pass
            return 0

        while True:
            os.kill(running.pid, signal.SIGSTOP)
            harness.wait_for(stopped, what="the run stopped")
            at = offset()
            if 0 < at < size:
                with open(self.path("in.txt"), "ab") as f:
                    f.write(b"more\n")
                os.kill(running.pid, signal.SIGCONT)
                break
            os.kill(running.pid, signal.SIGCONT)
            self.assertEqual(at, 0, "the first read ended before the run was stopped in it")
            time.sleep(0.001)
        result = running.wait()
        self.assertEqual(result.status, 1, result.stderr)
        self.assertEqual(result.stderr,
                         b"siftone: in.txt: Input file changed between its two reads\n")
        self.assertEqual(os.listdir(tmp), [])

    def test_a_signal_keeps_every_line_selected_before(self):
        # Streaming from a pipe: the lines sent so far taken, the run waits
        # for more; SIGTERM ends it with every line selected until then.
        draw = random.Random(5)
        lines = [b"%d" % draw.randrange(30000) for _ in range(200000)]
        data = b"".join(line + b"\n" for line in lines)
        # Spilled, the lines after the spill are decided before the run ends.
        cases = [([], True), (["/DUP"], False), (["/GROUP=2"], True)]
        for words, unique in cases + [(w + ["/MEMORY=1K"], u) for w, u in cases]:
            with self.subTest(words=words):
                # Standard output a regular file: the run sleeps only while
                # it waits for its input.
                with open(self.path("out.txt"), "wb") as out:
                    running = harness.start(["-", "-", "--lf", "--silent", "/UNSORTED"] + words,
                                            stdin=harness.PIPE, stdout=out.fileno(),
                                            cwd=self.dir,
                                            env={"TMPDIR": self.temporary_directory()})
                running.send(data)

                def waiting():
                    with open("/proc/%d/stat" % running.pid) as f:
                        return f.read().rsplit(")", 1)[1].split()[0] == "S"

                for _ in range(5):  # asleep five times in a row: all taken
                    harness.wait_for(waiting, what="the run waiting for input")
                    time.sleep(0.05)
                running.send_signal(signal.SIGTERM)
                result = running.wait()
                running.close_input()
                self.assertEqual(result.status, 128 + signal.SIGTERM, result.stderr)
                rules = {"unique": unique, "group": 2 if "/GROUP=2" in words else 1}
                expected, _ = model.unsorted(lines, **rules)
                self.assertEqual(self.read("out.txt"),
                                 b"".join(line + b"\n" for line in expected))
                self.assertEqual(os.listdir(self.temporary_directory()), [])

    def test_a_temporary_directory_that_cannot_hold_a_file(self):
        # The spill's first file cannot be made: status 1, the fatal report
        # and one line on standard error naming the directory, whose cause
        # is the system's.
        self.write("in.txt", b"b\na\nb\n")
        self.write("plain", b"")
        for tmpdir, cause in [(self.path("missing"), b"No such file or directory"),
                              (self.path("plain"), b"Not a directory")]:
            for words in [[], ["/COUNT"]]:
                with self.subTest(tmpdir=tmpdir, words=words):
                    result = harness.run(["in.txt", "out.txt", "/LF", "/OVERWRITE", "/UNSORTED",
                                          "/MEMORY=1K"] + words, cwd=self.dir,
                                         env={"TMPDIR": tmpdir})
                    self.assertEqual(result.status, 1, result.console[-300:])
                    self.assertIn(b" in module SIFTONE  at address 1F00:0384", result.console)
                    self.assertEqual(result.stderr,
                                     b"siftone: %s: %s\n" % (tmpdir.encode(), cause))

    def test_a_killed_or_ended_run_leaves_no_spill_behind(self):
        # $TMPDIR a tmpfs of its own: while a spilled run waits for more of
        # its pipe, its files take room there and have no name; after
        # SIGKILL or SIGTERM the room comes back and no name is left.
        mount = tempfile.mkdtemp(prefix="siftone-tmpfs-")
        self.addCleanup(os.rmdir, mount)
        try:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", mount],
                           check=True, capture_output=True)
        except (OSError, subprocess.CalledProcessError):
            self.skipTest("a small tmpfs cannot be mounted here")
        self.addCleanup(subprocess.run, ["umount", mount], check=False)
        draw = random.Random(4)
        data = b"".join(b"%d line of the spill\n" % draw.randrange(10 ** 9)
                        for _ in range(200000))
        for sig, words in [(signal.SIGKILL, []), (signal.SIGTERM, []),
                           (signal.SIGKILL, ["/COUNT"]), (signal.SIGTERM, ["/COUNT"])]:
            with self.subTest(signal=sig, words=words):
                running = harness.start(["-", "out.txt", "/LF", "/OVERWRITE", "/SILENT",
                                         "/UNSORTED", "/MEMORY=1K"] + words,
                                        stdin=harness.PIPE, cwd=self.dir, env={"TMPDIR": mount})
                running.send(data)
                harness.wait_for(lambda: shutil.disk_usage(mount).used > 2 * 1024 * 1024,
                                 what="the spill's files")
                self.assertEqual(os.listdir(mount), [])
                running.send_signal(sig)
                result = running.wait()
                running.close_input()
                self.assertEqual(result.status, 128 + sig if sig == signal.SIGTERM else -sig,
                                 result.stderr)
                harness.wait_for(lambda: shutil.disk_usage(mount).used < 64 * 1024,
                                 what="the room given back")
                self.assertEqual(os.listdir(mount), [])

    def test_a_full_disk_under_the_spill(self):
        # $TMPDIR a small tmpfs: the spill's write fails; one line on
        # standard error names the directory, the fatal report, status 1,
        # and nothing is left on the file system.
        mount = tempfile.mkdtemp(prefix="siftone-tmpfs-")
        self.addCleanup(os.rmdir, mount)
        try:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mount],
                           check=True, capture_output=True)
        except (OSError, subprocess.CalledProcessError):
            self.skipTest("a small tmpfs cannot be mounted here")
        self.addCleanup(subprocess.run, ["umount", mount], check=False)
        draw = random.Random(3)
        data = b"".join(b"%d spilled line\n" % draw.randrange(10 ** 9) for _ in range(200000))
        self.write("in.txt", data)
        for words, pipe in [([], False), (["/COUNT"], False), (["/COUNT"], True)]:
            with self.subTest(words=words, pipe=pipe):
                args = ["-" if pipe else "in.txt", "out.txt", "/LF", "/OVERWRITE", "/UNSORTED",
                        "/MEMORY=1K"] + words
                result = harness.run(args, stdin=data if pipe else b"", cwd=self.dir,
                                     env={"TMPDIR": mount})
                self.assertEqual(result.status, 1, result.console[-300:])
                self.assertIn(b" in module SIFTONE  at address 1F00:0384", result.console)
                self.assertEqual(result.stderr,
                                 b"siftone: %s: No space left on device\n" % mount.encode())
                self.assertEqual(os.listdir(mount), [])
                usage = shutil.disk_usage(mount)
                self.assertLess(usage.used, 64 * 1024)


class UnsortedWarning(TestCase):
    """The grouped mode on unsorted input: one line on standard error after
    the run counts the runs that came back; output and status unchanged."""

    def warning(self, name, runs):
        return (b"siftone: %s: not sorted on the key: %d %s below the run before; equal keys "
                b"apart are runs of their own (sort the input first, or use /UNSORTED)\n"
                % (name, runs, b"run came back" if runs == 1 else b"runs came back"))

    def test_the_runs_that_came_back(self):
        cases = [
            (b"a\nb\nb\nc\n", [], 0),
            (b"b\na\n", [], 1),
            (b"b\na\nb\na\nc\n", [], 2),
            (b"a\nab\n", [], 0),  # a key that starts a longer one sorts first
            (b"ab\na\n", [], 1),
            (b"B\na\nA\n", [], 1),  # byte order: B < a, then A < a
            (b"B\na\nA\n", ["/FOLD"], 1),  # folded: B, A, A: A came back
            (b"x\tb\ny\ta\n", ["/FIELDS", "2-2"], 1),
            (b"x\tb\ny\ta\n", ["/FIELDS", "2-2", "/COUNT"], 1),
            (b"b\na\n", ["/UNSORTED"], 0),
            (b"b\nx\na\n", ["/IN", "x", "/V"], 1),  # among the kept lines only
        ]
        for data, words, runs in cases:
            with self.subTest(data=data, words=words):
                self.write("in.txt", data)
                result = harness.run(["in.txt", "-", "--lf", "--silent"] + words, cwd=self.dir)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.stderr, self.warning(b"in.txt", runs) if runs else b"")

    def test_the_one_pass_and_the_parallel_pass_count_alike(self):
        draw = random.Random(8)
        lines = sorted(b"k%05d" % draw.randrange(20000) for _ in range(300000))
        # Runs moved out of order, some at the units' seams.
        for _ in range(40):
            at = draw.randrange(len(lines) - 100)
            lines[at:at + 50] = sorted(lines[at:at + 50], reverse=True)
        data = b"".join(line + b"\n" for line in lines)
        self.write("in.txt", data)
        runs = 0
        previous = None
        for line in lines:
            if previous is not None and line != previous and line < previous:
                runs += 1
            previous = line
        for words in [["--threads=1"], [], ["/DUP"], ["/COUNT"]]:
            with self.subTest(words=words):
                result = harness.run(["in.txt", "out.txt", "--lf", "--silent", "--overwrite"] +
                                     words, cwd=self.dir)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.stderr, self.warning(b"in.txt", runs))


class UnsortedEscape(TestCase):
    def test_esc_keeps_every_line_selected_before_it(self):
        # Keys typed at a terminal, one per record: Esc at the record after
        # them. Streaming, the lines selected before it are in the output;
        # where the totals decide, nothing was decided yet.
        cases = [
            ([], b"xx\x1b", harness.crlf("b", "a")),
            (["/DUP"], b"xxx\x1b", harness.crlf("b")),
            (["/GROUP=2"], b"xxxx\x1b", harness.crlf("b", "a", "b", "c")),
            (["/COUNT"], b"xx\x1b", b""),
        ]
        for words, keys, expected in cases:
            with self.subTest(words=words):
                result = harness.run_typed(["IN.TXT", "OUT.TXT", "/OVERWRITE", "/UNSORTED"] + words,
                                           keys=keys, cwd=self.dir,
                                           files={"IN.TXT": harness.crlf("b", "a", "b", "c", "a")})
                self.assertEqual(result.status, 3, result.console)
                self.assertEqual(result.file("OUT.TXT"), expected)
