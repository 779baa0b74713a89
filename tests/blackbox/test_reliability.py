"""Runs under a limit on the size of the files they write (ulimit -f). A
write beyond the limit fails like any other write (EFBIG): the run ends with
the fatal error report and status 1, the terminal as it found it, and is
never killed by the limit's signal (SIGXFSZ, status 128 + 25 from a shell).

The runs start with SIGXFSZ at its default, as a shell leaves it: a test
that ignored it for the run would hide a run that does not ignore it
itself."""
import os
import re
import resource
import signal
import time
import unittest

import harness
from harness import Pty, TestCase, raw_mode, wait_for

FATAL_RE = re.compile(rb"\n([^\r\n]*) in module SIFTONE  at address ([0-9A-F]{4}:[0-9A-F]{4})\r?\n")
LIMIT = 1_000_003  # bytes: the output stops part way through a buffer


def lines(count):
    return b"".join(b"line %07d\r\n" % i for i in range(count))


def size_limit(limit):
    """A preexec step: files may grow to `limit` bytes; SIGXFSZ at its
    default disposition."""
    def step():
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return step


class FileSizeLimit(TestCase):
    def run_limited(self, args, limit=LIMIT, **options):
        """The completed run of `args` in self.dir under `limit`."""
        options.setdefault("stdin", None)
        return harness.run(args, cwd=self.dir, timeout=120, preexec=size_limit(limit), **options)

    def assertFailedWrite(self, result):
        """The run ended as a failed output write ends it: one fatal report,
        no Done line, status 1, not killed by a signal."""
        self.assertGreaterEqual(result.status, 0, "killed by signal %d" % -result.status)
        self.assertNotEqual(result.status, 128 + signal.SIGXFSZ, result.raw)
        self.assertEqual(result.status, 1, result.raw)
        self.assertEqual(len(FATAL_RE.findall(result.raw)), 1, result.raw)
        self.assertNotIn(b": Done", result.raw)

    def test_the_output_file_hits_the_limit(self):
        # /Q between regular files: the writer thread meets the limit; with
        # the progress line: the record loop's own write.
        self.write("in.txt", lines(300000))  # about 4 MB
        for name, switches in (("written behind", ["/Q"]), ("written by the loop", [])):
            with self.subTest(name):
                result = self.run_limited(["in.txt", "out.txt", "/OVERWRITE", *switches])
                self.assertFailedWrite(result)
                self.assertLessEqual(len(self.read("out.txt")), LIMIT)
                self.assertNoSanitizerReport(result.stderr)

    def test_unsorted_output_hits_the_limit_alike_on_every_core(self):
        # Every line distinct: /UNSORTED writes them all. On one worker and
        # on every core the run ends alike, the file cut back to the same
        # whole lines.
        self.write("in.txt", lines(300000))
        for switches in (["/UNSORTED", "/Q"], ["/UNSORTED", "/COUNT", "/Q"],
                         ["/UNSORTED", "/GROUP=2"]):
            with self.subTest(switches=switches):
                kept = {}
                for threads in (["/THREADS=1"], [], ["/THREADS=4"]):
                    result = self.run_limited(["in.txt", "out.txt", "/OVERWRITE", *switches,
                                               *threads])
                    self.assertFailedWrite(result)
                    self.assertNoSanitizerReport(result.stderr)
                    kept[tuple(threads)] = self.read("out.txt")
                self.assertLessEqual(len(kept[("/THREADS=1",)]), LIMIT)
                self.assertEqual(len(set(kept.values())), 1)

    def test_a_signal_after_the_failure_does_not_hide_it(self):
        # The limit falls in the first buffer; the input then goes on with
        # a long stretch of NUL bytes (a hole in the file: read, dropped,
        # never a record), so that the run is still reading when SIGTERM
        # comes, after the write has failed and before the failure has
        # surfaced. The failure's status and report win, whoever wrote.
        limit = 100_000
        with open(self.path("in.txt"), "wb") as f:
            f.write(lines(40000))  # about 560 KB: more than one buffer
            f.seek(256 * 1024 * 1024, os.SEEK_CUR)
            f.write(b"end\r\n")
        for name, switches in (("written behind", ["/Q"]), ("written by the loop", [])):
            with self.subTest(name):
                if os.path.exists(self.path("out.txt")):
                    os.unlink(self.path("out.txt"))
                running = harness.start(["in.txt", "out.txt", "/OVERWRITE", *switches],
                                        cwd=self.dir, stdin=None, preexec=size_limit(limit))
                wait_for(lambda: os.path.exists(self.path("out.txt")) and
                         os.path.getsize(self.path("out.txt")) >= limit - 14,
                         what="the write to fail")
                running.send_signal(signal.SIGTERM)
                result = running.wait(60)
                self.assertFailedWrite(result)
                self.assertEqual(self.read("out.txt"), lines(limit // 14))
                self.assertNoSanitizerReport(result.stderr)

    def test_on_a_terminal_the_mode_is_restored(self):
        self.write("in.txt", lines(300000))
        with Pty() as pty:
            before = pty.mode()
            running = harness.start(["in.txt", "out.txt", "/OVERWRITE"], cwd=self.dir,
                                    terminal=pty, preexec=size_limit(LIMIT))
            wait_for(lambda: b"Hit any key" in pty.output, what="the fatal report's pause")
            self.assertTrue(raw_mode(pty.mode()), "the run did not take the terminal")
            # Keys typed before the pause has begun are thrown away: one
            # key at a time until the run has ended.
            def key_taken():
                if running.proc.poll() is not None:
                    return True
                pty.type(b"k")
                time.sleep(0.1)
                return False

            wait_for(key_taken, what="a key to end the pause")
            result = running.wait(30)
            self.assertFailedWrite(result)
            self.assertEqual(pty.mode(), before)
            self.assertNoSanitizerReport(result.stderr)

    def test_a_console_that_hits_the_limit_ends_the_run_as_a_failed_write(self):
        # The console's file is at the limit already (appended to), the
        # output file far below it: the console's writes fail from the title
        # on, the run is not killed, and it ends as a failed write of the
        # output ends it.
        self.write("in.txt", lines(10))
        for name, switches in (("quiet", ["/Q"]), ("with the progress line", [])):
            with self.subTest(name):
                self.write("console.txt", b"x" * 4096)
                fd = os.open(self.path("console.txt"), os.O_WRONLY | os.O_APPEND)
                try:
                    result = self.run_limited(["in.txt", "out.txt", "/OVERWRITE", *switches],
                                              limit=4096, stdout=fd)
                finally:
                    os.close(fd)
                self.assertGreaterEqual(result.status, 0, "killed by signal %d" % -result.status)
                self.assertEqual(result.status, 1)
                self.assertEqual(self.read("console.txt"), b"x" * 4096)
                # The line names the console's stream, not the output file.
                self.assertEqual(result.stderr, b"siftone: standard output: File too large\n")
                self.assertNoSanitizerReport(result.stderr)

    def test_a_full_console_is_named_in_the_line(self):
        # The console on a full device: the line on standard error names
        # standard output, on both passes, whatever the output file holds.
        # (input, switches): a small input takes the one pass, a large one
        # under /Q the parallel pass.
        self.write("small.txt", lines(10))
        self.write("large.txt", lines(200_000))
        for name, switches in [("small.txt", ["/Q"]), ("small.txt", []),
                               ("large.txt", ["/Q"]), ("large.txt", ["/Q", "/LINES", "5-9"])]:
            with self.subTest(name=name, switches=switches):
                with open("/dev/full", "wb") as full:
                    result = harness.run([name, "out.txt", "/OVERWRITE", *switches],
                                         cwd=self.dir, stdin=None, stdout=full.fileno(),
                                         timeout=120)
                self.assertEqual(result.status, 1)
                self.assertEqual(result.stderr,
                                 b"siftone: standard output: No space left on device\n")
                self.assertNoSanitizerReport(result.stderr)

if __name__ == "__main__":
    unittest.main()
