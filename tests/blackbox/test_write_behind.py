"""Quiet runs from a regular file to a regular file write the output's full
buffers beside the record loop. Everything seen must stay as it is when the
loop writes them itself (a run with the progress line does): the output
file, the console's last words and the exit status, also when a write
fails in the middle of the run."""
import re
import resource
import signal
import unittest

import harness
from harness import TestCase

FATAL_RE = re.compile(rb"\n([^\n]*) in module SIFTONE  at address ([0-9A-F]{4}:[0-9A-F]{4})\n")


def lines(count):
    # Runs of one to three equal keys, some lines ending in blanks.
    return b"".join(b"key %07d%s\r\n" % (i // 2, b"  " if i % 5 == 0 else b"")
                    for i in range(count))


class WriteBehind(TestCase):
    def run_siftone(self, args, preexec=None):
        return harness.run(args, cwd=self.dir, stdin=None, timeout=120, preexec=preexec)

    def test_the_output_is_the_same_with_and_without_the_progress_line(self):
        self.write("in.txt", lines(300000))  # about 5 MB: many full buffers
        for switches in ([], ["/DUPLICATES", "/GROUP=2"], ["/COLUMNS", "3-9", "/IN", "5"]):
            with self.subTest(switches=switches):
                quiet = self.run_siftone(["in.txt", "quiet.txt", "/OVERWRITE", "/Q", *switches])
                shown = self.run_siftone(["in.txt", "shown.txt", "/OVERWRITE", *switches])
                self.assertEqual((quiet.status, shown.status), (0, 0), quiet.raw)
                self.assertEqual(self.read("quiet.txt"), self.read("shown.txt"))
                self.assertNoSanitizerReport(quiet.stderr)

    def test_a_write_that_fails_ends_the_run_as_before(self):
        # A limit on the file size makes a write fail part way through the
        # output. SIGXFSZ stays at its default, as a shell leaves it: the
        # run itself ignores it, so that the write returns EFBIG.
        self.write("in.txt", lines(300000))
        limit = 1_000_003

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        quiet = self.run_siftone(["in.txt", "quiet.txt", "/OVERWRITE", "/Q"], small_files)
        shown = self.run_siftone(["in.txt", "shown.txt", "/OVERWRITE"], small_files)
        self.assertEqual((quiet.status, shown.status), (1, 1), quiet.raw)
        self.assertEqual(len(FATAL_RE.findall(quiet.raw)), 1, quiet.raw)
        self.assertEqual(FATAL_RE.findall(quiet.raw), FATAL_RE.findall(shown.raw))
        self.assertNotIn(b": Done", quiet.raw)
        written = self.read("quiet.txt")
        self.assertEqual(written, self.read("shown.txt"))
        # Cut back to the end of the last whole line within the limit.
        self.assertEqual(self.run_siftone(["in.txt", "full.txt", "/OVERWRITE", "/Q"]).status, 0)
        full = self.read("full.txt")
        self.assertEqual(written, full[:len(written)])
        self.assertTrue(written.endswith(b"\r\n"))
        self.assertEqual(written, full[:full.rindex(b"\r\n", 0, limit) + 2])
        self.assertNoSanitizerReport(quiet.stderr)


if __name__ == "__main__":
    unittest.main()
