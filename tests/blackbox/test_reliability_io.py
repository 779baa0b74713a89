"""The files when something goes wrong under them: a write that fails part
way (a size limit, a full disk) leaves no torn last line, an appended file
keeps what another writer added, a reader that leaves standard output ends
the run as it ends any filter, a Ctrl-Z that ends DOS text early is told,
and the status of a run that two endings reach at once.

| case | status | what stays |
| --- | --- | --- |
| a write fails at a size limit or on a full disk | 1 | the lines written before, each whole by the run's own rule (DOS, /LF, /NUL), on both passes; what /APPEND found |
| the same, after another writer has added to the file | 1 | everything: nothing is cut |
| /APPEND, another writer adds a line and a Ctrl-Z meanwhile | 0 | their bytes whole, ours after them |
| the reader of standard output goes away | 141 | the lines it read; no report |
| the reader of a FIFO opened by name goes away | 1 | the fatal report |
| a Ctrl-Z before the end of DOS text | 0 | one line on standard error |
| two terminating signals before the run can end | 128 + the first | |
"""
import os
import re
import resource
import shutil
import signal
import subprocess
import threading
import unittest

import harness
from harness import TestCase, crlf, wait_for

FATAL_RE = re.compile(rb"\n([^\r\n]*) in module SIFTONE  at address ([0-9A-F]{4}:[0-9A-F]{4})\r?\n")
Z = b"\x1a"


def numbered(count, first=0, end=b"\r\n"):
    """Lines of different lengths, so that a limit falls inside a line."""
    return b"".join(b"line %d%s%s" % (i, b"." * (i % 7), end) for i in range(first, first + count))


def size_limit(limit):
    """A preexec step: files may grow to `limit` bytes; SIGXFSZ at its
    default disposition, as a shell leaves it."""
    def step():
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return step


def process_state(pid):
    """The state letter of a process (R, S, T, ...) as /proc shows it."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def whole_prefix(full, size, end):
    """The longest prefix of `full` of at most `size` bytes that ends a line."""
    at = full.rfind(end, 0, size)
    return full[:at + len(end)] if at >= 0 else b""


# (name, switches, what the input's records end with, what ends a record
# written): the cut back follows the run's own record rule. NUL-ended
# records may hold CR LF, which are their own bytes (the DOS rule would cut
# after one and tear the record); plain ones hold no line end at all (the
# DOS rule finds none and cuts back whole buffers).
TEXTS = (("DOS text", [], b"\r\n", b"\r\n"), ("Linux text", ["/LF"], b"\n", b"\n"),
         ("NUL records", ["/NUL"], b"\0", b"\0"),
         ("NUL records holding CR LF", ["/NUL"], b"\r\n\0", b"\0"))
# The quiet run takes the parallel pass (a regular input of 1 MiB and more,
# standard input /dev/null), the loud one the one pass (its progress is
# redirected).
WRITERS = (("written behind", ["/Q"]), ("written by the loop", []))


class TornLastLine(TestCase):
    def run_in(self, cwd, args, preexec=None):
        return harness.run(args, cwd=cwd, stdin=None, timeout=120, preexec=preexec)

    def assertFailedWrite(self, result):
        self.assertEqual(result.status, 1, result.raw[-300:])
        self.assertEqual(len(FATAL_RE.findall(result.raw)), 1, result.raw[-300:])

    def test_a_size_limit_leaves_the_whole_lines_before_it(self):
        # Rows: the output emptied; appended to a file with a mark; a limit
        # just past what /APPEND found, so that no line of the run is whole.
        old = crlf("old one", "old two")
        dispositions = (
            ("overwritten", ["/OVERWRITE"], None, 1_000_003),
            ("appended after a mark", ["/APPEND"], old + Z, 1_000_003),
            ("appended, the limit inside the first line", ["/APPEND"], old, len(old) + 3),
        )
        for text, text_switch, record_end, end in TEXTS:
            data = numbered(120000, end=record_end)  # about 1.8 MB
            self.write("in.txt", data)
            for writer, writer_switch in WRITERS:
                for label, disposition, before, limit in dispositions:
                    with self.subTest(text=text, writer=writer, disposition=label):
                        if before is None:
                            if os.path.exists(self.path("out.txt")):
                                os.unlink(self.path("out.txt"))
                        else:
                            self.write("out.txt", before)
                        result = self.run_in(
                            self.dir, ["in.txt", "out.txt", *disposition, *text_switch,
                                       *writer_switch], size_limit(limit))
                        self.assertFailedWrite(result)
                        # Linux text and NUL records keep a mark as an
                        # ordinary byte.
                        kept = b"" if before is None else \
                            before if text_switch else before.replace(Z, b"")
                        out = self.read("out.txt")
                        self.assertEqual(out[:len(kept)], kept)
                        self.assertEqual(out[len(kept):],
                                         whole_prefix(data, limit - len(kept), end))
                        self.assertNoSanitizerReport(result.stderr)

    def test_a_full_disk_leaves_the_whole_lines_before_it(self):
        mount = self.small_file_system()
        for text, text_switch, record_end, end in TEXTS:
            data = numbered(500000, end=record_end)  # about 8 MB
            self.write("in.txt", data)
            for writer, writer_switch in WRITERS:
                with self.subTest(text=text, writer=writer):
                    out = os.path.join(mount, "out.txt")
                    if os.path.exists(out):
                        os.unlink(out)
                    result = self.run_in(self.dir, ["in.txt", out, "/OVERWRITE", *text_switch,
                                                    *writer_switch])
                    self.assertFailedWrite(result)
                    with open(out, "rb") as f:
                        written = f.read()
                    self.assertGreater(len(written), 1_000_000)
                    self.assertEqual(written, whole_prefix(data, len(written), end))
                    self.assertNoSanitizerReport(result.stderr)

    def test_nothing_is_cut_after_another_writer_has_added(self):
        # The run has written its first buffer when another writer appends
        # a line; the run's next write then fails at the limit: the file is
        # left as it is, the other writer's line whole.
        limit = 400_000
        self.write("out.txt", crlf("old"))
        os.mkfifo(self.path("in.fifo"))
        running = harness.start(["in.fifo", "out.txt", "/APPEND"], cwd=self.dir, stdin=None,
                                preexec=size_limit(limit))
        fifo = open(self.path("in.fifo"), "wb")
        try:
            fifo.write(numbered(20000))  # about 300 KB: one buffer written
            fifo.flush()
            wait_for(lambda: os.path.getsize(self.path("out.txt")) > 200_000,
                     what="the first buffer")
            with open(self.path("out.txt"), "ab") as other:
                other.write(crlf("from another writer"))
            try:
                fifo.write(numbered(20000, 20000))
                fifo.close()
            except BrokenPipeError:
                pass
        finally:
            if not fifo.closed:
                try:
                    fifo.close()
                except BrokenPipeError:
                    pass
        result = running.wait(60)
        self.assertEqual(result.status, 1)
        out = self.read("out.txt")
        self.assertEqual(len(out), limit)
        self.assertIn(crlf("from another writer"), out)
        self.assertNoSanitizerReport(result.stderr)


class CutBesideAnotherRun(TestCase):
    """The cut of an appended file's end-of-file mark and the cut back after
    a failed write look at the file's size and then cut it: another run of
    siftone that appends in between must not lose its line. The window is
    widened by strace, which holds the cut (ftruncate) for a while; the
    other run appends meanwhile."""

    FTRUNCATE = 77  # x86_64

    def traced(self, args, preexec=None):
        harness.skip_unless(shutil.which("strace"), "strace")
        # LeakSanitizer cannot run under ptrace: a sanitizer build's leak
        # check is left out for the traced run (nothing else changes).
        asan = (os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        return harness.start(
            ["-f", "-qq", "-o", os.devnull, "-e", "trace=ftruncate",
             "-e", "inject=ftruncate:delay_enter=%d" % int(harness.scaled(1.5) * 1e6),
             harness.SIFTONE] + args, binary=shutil.which("strace"), cwd=self.dir,
            stdin=None, preexec=preexec, env={"ASAN_OPTIONS": asan})

    def wait_in_the_cut(self, tracer):
        """Waits until the run under strace is held at the entry of its cut."""
        def held():
            try:
                with open("/proc/%d/task/%d/children" % (tracer.proc.pid, tracer.proc.pid)) as f:
                    children = f.read().split()
                with open("/proc/%s/syscall" % children[0]) as f:
                    return f.read().split()[0] == str(self.FTRUNCATE)
            except (OSError, IndexError):
                return False
        wait_for(held, what="the cut held by strace")

    def test_a_line_added_during_the_cut_stays(self):
        # (label, the file before, the held run's arguments and limit, what
        # it leaves before the other run's line)
        big = numbered(40000, end=b"\n")
        rows = (
            ("the mark cut", crlf("old") + Z, ["in.txt", "out.txt", "/APPEND", "/Q"], None),
            ("the cut back after a failed write", b"old\n",
             ["big.txt", "out.txt", "/APPEND", "/LF", "/Q"], 100_003),
        )
        self.write("in.txt", crlf("new"))
        self.write("big.txt", big)
        self.write("other.txt", b"from the other run\n")
        for label, before, args, limit in rows:
            with self.subTest(label):
                self.write("out.txt", before)
                held = self.traced(args, size_limit(limit) if limit else None)
                self.wait_in_the_cut(held)
                other = harness.run(["other.txt", "out.txt", "/APPEND", "/LF", "/Q"],
                                    cwd=self.dir, stdin=None, timeout=60)
                self.assertEqual(other.status, 0, other.raw[-300:])
                result = held.wait(60)
                self.assertEqual(result.status, 1 if limit else 0, result.raw[-300:])
                out = self.read("out.txt")
                self.assertTrue(b"from the other run\n" in out,
                                "the other run's line is lost: %r" % out[-200:])
                if limit:
                    # Whole lines of the held run, then the other run's line.
                    kept = out[:out.index(b"from the other run\n")]
                    self.assertEqual(kept, whole_prefix(before + big, len(kept), b"\n"))
                else:
                    self.assertEqual(sorted(out.replace(b"\r\n", b"\n").split(b"\n")),
                                     [b"", b"from the other run", b"new", b"old"])


class TwoWritersOnOnePipe(TestCase):
    """Two runs write to one pipe or FIFO at once: every write holds whole
    records (pieces of at most the pipe's atomic size, PIPE_BUF), so that
    the reader never finds a record of one spliced into the other's."""

    SPREAD = 121  # record i holds 1 + i % SPREAD x (never a trailing blank)

    def records(self, tag, end, count):
        """Numbered records; in DOS text a line feed inside each (an
        ordinary byte there), elsewhere a blank."""
        inside = b"\n" if end == b"\r\n" else b" "
        return b"".join(b"%s %09d%s%s%s" % (tag, i, inside, b"x" * (1 + i % self.SPREAD), end)
                        for i in range(count))

    def spliced(self, data, end, count):
        """The records of `data` that are not one writer's whole records;
        every record of both must be there."""
        records = data.split(end)
        self.assertEqual(records[-1], b"")
        records = records[:-1]
        whole = re.compile(rb"^(AAAA|BBBB) (\d{9})[ \n](x+)$")
        bad = 0
        seen = {b"AAAA": 0, b"BBBB": 0}
        for record in records:
            match = whole.match(record)
            if match is None or len(match.group(3)) != 1 + int(match.group(2)) % self.SPREAD:
                bad += 1
            else:
                seen[match.group(1)] += 1
        if bad == 0:
            self.assertEqual(seen, {b"AAAA": count, b"BBBB": count})
        return bad

    def test_every_record_arrives_whole(self):
        # (text, switches, record end) x (pass) x (a pipe, a FIFO by name):
        # the quiet runs take the parallel pass, the loud ones (console
        # redirected) the one pass. The lines of DOS text hold a line feed.
        # (/TRIM: trailing blanks removed in every mode, as the check of a
        # record below takes them.)
        texts = (("DOS text", ["/-LF"], b"\r\n"), ("Linux text", ["/LF", "/TRIM"], b"\n"),
                 ("NUL records", ["/NUL", "/TRIM"], b"\0"))
        count = 300_000
        for text, switches, end in texts:
            for tag in (b"AAAA", b"BBBB"):
                self.write(tag.decode() + ".txt", self.records(tag, end, count))
            for writer, quiet in (("parallel pass", ["/Q"]), ("one pass", [])):
                for target in ("pipe", "FIFO"):
                    with self.subTest(text=text, writer=writer, target=target):
                        runs = []
                        if target == "pipe":
                            reader, writer_end = os.pipe()
                            for tag in ("AAAA", "BBBB"):
                                runs.append(harness.start(
                                    [tag + ".txt", "-", *switches, *quiet], cwd=self.dir,
                                    stdin=None, stdout=writer_end))
                            os.close(writer_end)
                        else:
                            fifo = self.path("out.fifo")
                            if os.path.exists(fifo):
                                os.unlink(fifo)
                            os.mkfifo(fifo)
                            reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                            for tag in ("AAAA", "BBBB"):
                                runs.append(harness.start(
                                    [tag + ".txt", "out.fifo", *switches, *quiet],
                                    cwd=self.dir, stdin=None))
                            # Both writers have opened it (the Begin line
                            # comes after the files are open) before the
                            # first read can find its end.
                            wait_for(lambda: all(b": Begin:" in run.output
                                                 or run.proc.poll() is not None
                                                 for run in runs), what="both opens")
                            os.set_blocking(reader, True)
                        chunks = []
                        while True:
                            chunk = os.read(reader, 1 << 16)
                            if not chunk:
                                break
                            chunks.append(chunk)
                        os.close(reader)
                        for run in runs:
                            result = run.wait(120)
                            self.assertEqual(result.status, 0, result.raw[-300:])
                            # Beside the data on standard output the
                            # console is standard error.
                            self.assertNotIn(b"Sanitizer", result.stderr)
                        self.assertEqual(self.spliced(b"".join(chunks), end, count), 0)


class AppendBesideAnotherWriter(TestCase):
    def test_what_another_writer_added_stays_whole(self):
        # The run opens the output and waits for its input; meanwhile
        # another writer appends. Its bytes, marks included, stay; a mark
        # of the file as the run found it is cut only while nothing was added.
        rows = (
            ("a line", crlf("old"), crlf("other"), crlf("old", "other", "new")),
            ("a line and a mark", crlf("old"), crlf("other") + Z, crlf("old", "other") + Z + crlf("new")),
            ("after our mark", crlf("old") + Z, crlf("other") + Z,
             crlf("old") + Z + crlf("other") + Z + crlf("new")),
            ("nothing", crlf("old") + Z, b"", crlf("old", "new")),
        )
        for label, before, meanwhile, after in rows:
            with self.subTest(label):
                self.write("out.txt", before)
                fifo = self.path("in.fifo")
                if os.path.exists(fifo):
                    os.unlink(fifo)
                os.mkfifo(fifo)
                running = harness.start(["in.fifo", "out.txt", "/APPEND"], cwd=self.dir,
                                        stdin=None)
                with open(fifo, "wb") as writer:
                    wait_for(lambda: b": Begin" in running.output, what="the record loop")
                    with open(self.path("out.txt"), "ab") as other:
                        other.write(meanwhile)
                    writer.write(crlf("new"))
                result = running.wait(30)
                self.assertEqual(result.status, 0)
                self.assertEqual(self.read("out.txt"), after)
                self.assertNoSanitizerReport(result.stderr)


class ReaderGoesAway(TestCase):
    def test_standard_output_ends_the_run_as_sigpipe_does(self):
        data = numbered(400000, end=b"\n")
        self.write("in.txt", data)
        read_end, write_end = os.pipe()
        running = harness.start(["in.txt", "-", "/LF", "/Q"], cwd=self.dir, stdin=None,
                                stdout=write_end)
        os.close(write_end)
        got = b""
        with os.fdopen(read_end, "rb", buffering=0) as reader:
            while got.count(b"\n") < 2:
                piece = reader.read(4096)
                if not piece:
                    break
                got += piece
        result = running.wait(30)
        self.assertEqual(result.status, 128 + signal.SIGPIPE, result.stderr[-300:])
        self.assertEqual(got, data[:len(got)])  # what it read are the first lines
        self.assertNotIn(b"in module SIFTONE", result.stderr)
        self.assertNotIn(b"Hit any key", result.stderr)
        self.assertNotIn(b": Done", result.stderr)

    def test_the_help_and_the_version_end_as_any_filter_does(self):
        # A reader gone: 141 and no line; a full disk: 1 and its line.
        read_end, write_end = os.pipe()
        os.close(read_end)
        with open("/dev/full", "wb") as full:
            for words in (["--help"], ["--version"]):
                for stdout, status, err in (
                        (write_end, 128 + signal.SIGPIPE, b""),
                        (full.fileno(), 1,
                         b"siftone: standard output: No space left on device\n")):
                    with self.subTest(words=words, status=status):
                        result = harness.run(words, cwd=self.dir, stdin=None, stdout=stdout)
                        self.assertEqual(result.status, status)
                        self.assertEqual(result.stderr, err)
        os.close(write_end)

    def test_a_named_fifo_keeps_the_report(self):
        self.write("in.txt", numbered(400000))
        os.mkfifo(self.path("out.fifo"))
        running = harness.start(["in.txt", "out.fifo", "/OVERWRITE", "/Q"], cwd=self.dir,
                                stdin=None)
        with open(self.path("out.fifo"), "rb", buffering=0) as reader:
            reader.read(4096)
        result = running.wait(30)
        self.assertEqual(result.status, 1)
        self.assertEqual(len(FATAL_RE.findall(result.raw)), 1, result.raw[-300:])


class EndOfFileMarkHint(TestCase):
    HINT = (b"siftone: %s holds a Ctrl-Z at offset %d, which ends DOS text: %s "
            b"(under /LF a Ctrl-Z is an ordinary byte)\n")

    def test_a_mark_before_the_end_is_told(self):
        text = crlf("alpha", "beta")
        rows = (
            ("regular, bytes after it", text + Z + b"rest\r\n", ["in.txt"],
             self.HINT % (b"in.txt", len(text), b"the 6 bytes after it were not read")),
            ("regular, one byte after it", text + Z + b"x", ["in.txt"],
             self.HINT % (b"in.txt", len(text), b"the 1 byte after it was not read")),
            ("regular, the mark last", text + Z, ["in.txt"], b""),
            # Under /LF the mark is a byte of the line "\x1arest", which sorts
            # below "beta".
            ("regular, under /LF", text + Z + b"rest\r\n", ["in.txt", "/LF"],
             harness.came_back(b"in.txt", 1)),
            ("a pipe, bytes after it", text + Z + b"rest\r\n", ["-"],
             self.HINT % (b"standard input", len(text), b"what follows it was not read")),
            ("a pipe, the mark last", text + Z, ["-"], b""),
        )
        for label, data, source, hint in rows:
            with self.subTest(label):
                self.write("in.txt", data)
                stdin = None
                if source[0] == "-":
                    read_end, write_end = os.pipe()
                    os.write(write_end, data)
                    os.close(write_end)
                    stdin = read_end
                try:
                    result = harness.run([source[0], "out.txt", "/OVERWRITE", "/Q", *source[1:]],
                                         cwd=self.dir, stdin=stdin)
                finally:
                    if stdin is not None:
                        os.close(stdin)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.stderr, hint)


class TwoSignals(TestCase):
    def test_the_first_sets_the_status(self):
        # The run waits for its input; it is stopped, both signals are sent,
        # and it goes on with both pending. The kernel then sets up the
        # lower-numbered signal's handler first and the other's above it, so
        # the higher-numbered one's handler runs first: it is the first
        # signal the run receives, sent first here too.
        for first, second in ((signal.SIGTERM, signal.SIGINT), (signal.SIGQUIT, signal.SIGHUP),
                              (signal.SIGTERM, signal.SIGHUP)):
            with self.subTest(first=first.name, second=second.name):
                fifo = self.path("in.fifo")
                if os.path.exists(fifo):
                    os.unlink(fifo)
                os.mkfifo(fifo)
                running = harness.start(["in.fifo", "out.txt", "/OVERWRITE"], cwd=self.dir,
                                        stdin=None)
                wait_for(lambda: b": Begin" in running.output, what="the record loop")
                os.kill(running.pid, signal.SIGSTOP)
                # Both signals are sent once it has stopped, not before.
                wait_for(lambda: process_state(running.pid) == "T", what="the stop")
                os.kill(running.pid, first)
                os.kill(running.pid, second)
                os.kill(running.pid, signal.SIGCONT)
                result = running.wait(30)
                self.assertEqual(result.status, 128 + first)
                self.assertNoSanitizerReport(result.stderr)


if __name__ == "__main__":
    unittest.main()
