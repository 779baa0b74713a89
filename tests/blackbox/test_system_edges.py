"""Where SIFTONE meets the system: FIFOs, signals during blocking calls, key
polls that never wait, keys while the input is slow, escape sequences that
arrive in pieces, appends beside another writer.

What happens to the data in each case:

| case | status | the data |
|---|---|---|
| output FIFO, no reader yet | 0 | the run waits for a reader, which gets every line |
| output FIFO, its reader goes away | 1 | fatal report; the reader got whole lines only |
| SIGINT, SIGTERM, SIGHUP, SIGQUIT at any blocking call (the soak) | 128+n | every line selected so far that the output could take, whole lines only; the terminal as before |
| Esc while the input trickles or idles | 0 | every line read before the Esc is written |
| standard input an idle pipe (blocking or not) | 0 | the whole input is written; the pipe's flags unchanged |
| an arrow key in pieces during the run | 0 | the key is ignored, the whole input is written |
| /APPEND to a file that can be written, not read | 1 | "Permission denied"; the file unchanged |
| Ctrl-C while the input FIFO waits for its writer | 130 | no "Input data file not found", no help |
| a signal at a stop (prompt, pager) | 128+n | the prompt's line is ended |
| /APPEND while another writer appends | 0 | the other writer's lines are kept, ours follow |
| a terminating signal the run was started with ignored (nohup, a script's job in the background) | 0 | the signal changes nothing: every line is written |
"""
import fcntl
import os
import select
import signal
import struct
import subprocess
import termios
import threading
import time
import unittest

import harness
from harness import PIPE, Pty, TestCase, crlf, sanitized_build, wait_for

# Bounds on hangs, with room for a loaded machine (the sanitizer's exit
# checks take longer); the times measured are printed. A signal ends the
# run within a few milliseconds (it must within 100); Esc is seen within the
# 40 ms of the escape sequence's window and a few milliseconds (it must
# within 50 after the window). A wait that a signal or a key does not end
# lasts seconds or for ever.
SIGNAL_BOUND = 0.5 if sanitized_build() else 0.2
ESCAPE_BOUND = 1.0 if sanitized_build() else 0.5
# How long a run is left at a blocking call before it is disturbed.
SETTLE = 0.15

FATAL_TAIL = b" in module SIFTONE  at address "


def numbered(count, start=0):
    return b"".join(b"line %08d\r\n" % i for i in range(start, start + count))


def whole_lines(data):
    """The number of lines in `data` when it is a whole-line prefix of
    numbered(); fails otherwise."""
    count = len(data) // 15
    if data != numbered(count):
        raise AssertionError("not a whole-line prefix: %d bytes, ending %r" %
                             (len(data), data[-40:]))
    return count


def pending_bytes(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def read_all(fd):
    data = bytearray()
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            return bytes(data)
        data += chunk


def stty(pty):
    """The terminal's mode as `stty -g` saves it."""
    return subprocess.run(["stty", "-g"], stdin=pty.slave, stdout=subprocess.PIPE,
                          check=True).stdout


class Timer:
    """Times the end of a run from a moment on, without polling."""

    def __init__(self, running):
        self.running = running
        self.pidfd = os.pidfd_open(running.pid)

    def running_still(self):
        return not select.select([self.pidfd], [], [], 0)[0]

    def ended_within(self, seconds):
        """Waits for the end at most `seconds` from now: the time it took,
        or None when it is still running."""
        start = time.monotonic()
        ready = select.select([self.pidfd], [], [], seconds)[0]
        return time.monotonic() - start if ready else None

    def close(self):
        os.close(self.pidfd)


class Case(TestCase):
    def start(self, args, **options):
        running = harness.start(args, cwd=self.dir, **options)
        self.addCleanup(running.stop)
        timer = Timer(running)
        self.addCleanup(timer.close)
        return running, timer

    def pty(self):
        pty = Pty()
        self.addCleanup(pty.close)
        return pty

    def fifo(self, name):
        if os.path.lexists(self.path(name)):
            os.unlink(self.path(name))
        os.mkfifo(self.path(name))
        return self.path(name)

    def run_on_a_fifo(self, pty, lines, args=()):
        """A run reading in.fifo on the terminal `pty`, given `lines` lines
        and seen to count them; returns the run, its timer and the writer,
        which holds the FIFO open."""
        self.fifo("in.fifo")
        running, timer = self.start(["in.fifo", "out.txt", "/OVERWRITE", *args], terminal=pty)
        writer = FifoWriter(self.path("in.fifo"))
        self.addCleanup(writer.close)
        writer.send(numbered(lines))
        wait_for(lambda: b"Records in %6d" % lines in running.output,
                 what="%d records" % lines)
        return running, timer, writer


class FifoWriter:
    """The writing end of an input FIFO, opened in a thread (the open waits
    for the reader)."""

    def __init__(self, path):
        self.fd = None
        self.thread = threading.Thread(target=self._open, args=(path,), daemon=True)
        self.thread.start()

    def _open(self, path):
        self.fd = os.open(path, os.O_WRONLY)

    def send(self, data):
        self.thread.join(20)
        os.write(self.fd, data)

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


# ------------------------------------------------------------- the soak


class Soak(Case):
    """Every blocking place, each terminating signal: the run ends at
    once with 128+n, the terminal's mode as before, and the output a
    whole-line prefix of the selected lines. SIGINT and SIGQUIT are typed
    (Ctrl-C, Ctrl-\\), SIGTERM and SIGHUP sent."""

    SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT)
    TYPED = {signal.SIGINT: b"\x03", signal.SIGQUIT: b"\x1c"}

    # Each place starts the run on the terminal and brings it to its
    # blocking call; it returns the run, its timer and a check of the data
    # once the run has ended.

    def output_fifo_open(self, pty):
        self.write("in.txt", numbered(10))
        self.fifo("out.fifo")
        running, timer = self.start(["in.txt", "out.fifo", "/OVERWRITE"], terminal=pty)
        wait_for(lambda: b"Output file name: OUT.FIFO\r\n" in running.output,
                 what="the output's name")
        return running, timer, lambda: None  # no reader came: nothing could be written

    def input_fifo_open(self, pty):
        self.fifo("in.fifo")
        running, timer = self.start(["in.fifo", "out.txt", "/OVERWRITE"], terminal=pty)
        wait_for(lambda: b"Input file name:  IN.FIFO" in running.output, what="the input's name")

        def check():
            self.assertNotIn(b"Input data file not found", running.output)
            self.assertNotIn(b"Command syntax", running.output)
            self.assertEqual(self.read("out.txt"), b"")
        return running, timer, check

    def stalled_output_pipe(self, pty):
        self.write("in.txt", numbered(200000))
        self.fifo("out.fifo")
        reader = {}

        def open_and_read_a_little():
            reader["fd"] = os.open(self.path("out.fifo"), os.O_RDONLY)
            reader["first"] = os.read(reader["fd"], 1000)

        thread = threading.Thread(target=open_and_read_a_little, daemon=True)
        thread.start()
        running, timer = self.start(["in.txt", "out.fifo", "/OVERWRITE", "/Q"], terminal=pty)
        thread.join(20)
        wait_for(lambda: pending_bytes(reader["fd"]) >= 60000, what="the pipe to fill")

        def check():
            data = reader["first"] + read_all(reader["fd"])
            os.close(reader["fd"])
            self.assertGreater(whole_lines(data), 0)
        return running, timer, check

    def stalled_standard_output_data(self, pty):
        # The data go to standard output ("-"), which the run shares: its
        # writes are polled, not made non-blocking.
        self.write("in.txt", numbered(200000))
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        running, timer = self.start(["in.txt", "-", "/Q"], terminal=pty, stdout=write_end)
        os.close(write_end)
        wait_for(lambda: pending_bytes(read_end) >= 60000, what="standard output to fill")
        self.console_on_standard_error = True
        return running, timer, lambda: self.assertGreater(whole_lines(read_all(read_end)), 0)

    def trickling_input_fifo(self, pty):
        running, timer, _ = self.run_on_a_fifo(pty, 5)

        def check():
            self.assertEqual(self.read("out.txt"), numbered(5))  # the buffer written
        return running, timer, check

    def stalled_standard_output(self, pty):
        # A console redirected shows no progress: the /DEBUG lines of many
        # words fill the pipe.
        self.write("in.txt", numbered(3))
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        running, timer = self.start(["in.txt", "out.txt", "/OVERWRITE", "/DEBUG"] +
                                    ["/Q"] * 8000, terminal=pty, stdout=write_end)
        os.close(write_end)
        wait_for(lambda: pending_bytes(read_end) >= 60000, what="standard output to fill")
        return running, timer, lambda: whole_lines(self.read("out.txt"))

    def overwrite_prompt(self, pty):
        self.write("in.txt", numbered(3))
        self.write("out.txt", crlf("old"))
        running, timer = self.start(["in.txt", "out.txt"], terminal=pty)
        wait_for(lambda: b"(O,A,Q)? " in running.output, what="the prompt")
        return running, timer, lambda: self.assertEqual(self.read("out.txt"), crlf("old"))

    def help_pager(self, pty):
        running, timer = self.start(["/?"], terminal=pty)
        wait_for(lambda: b"-- more --" in running.output, what="the pager")
        return running, timer, lambda: None

    def fatal_pause(self, pty):
        self.write("in.txt", numbered(3))
        running, timer = self.start(["in.txt", "/dev/full", "/OVERWRITE"], terminal=pty)
        wait_for(lambda: b"Hit any key" in running.output, what="the report")
        return running, timer, lambda: self.assertIn(b"Disk full" + FATAL_TAIL, running.output)

    def fatal_wait_for_a_key(self, pty):
        running, timer, check = self.fatal_pause(pty)
        time.sleep(0.4)  # past the pause: waiting for the key
        return running, timer, check

    PLACES = [
        ("the open of an output FIFO", output_fifo_open),
        ("the open of an input FIFO", input_fifo_open),
        ("a write to a stalled pipe", stalled_output_pipe),
        ('a write to a stalled standard output ("-")', stalled_standard_output_data),
        ("a read of a trickling FIFO", trickling_input_fifo),
        ("the console's flush to a stalled pipe", stalled_standard_output),
        ("the overwrite prompt", overwrite_prompt),
        ("the help pager", help_pager),
        ("the fatal report's pause", fatal_pause),
        ("the fatal report's wait for a key", fatal_wait_for_a_key),
    ]

    def test_every_blocking_place_and_signal(self):
        slowest = 0.0
        for label, place in self.PLACES:
            for sig in self.SIGNALS:
                with self.subTest(place=label, signal=sig.name):
                    self.console_on_standard_error = False
                    pty = self.pty()
                    before = stty(pty)
                    running, timer, check = place(self, pty)
                    time.sleep(SETTLE)
                    self.assertTrue(timer.running_still(), "the run did not wait there")
                    if sig in self.TYPED:
                        pty.type(self.TYPED[sig])
                    else:
                        running.send_signal(sig)
                    took = timer.ended_within(10)
                    result = running.wait(10, failure="the signal did not end the run")
                    slowest = max(slowest, took)
                    self.assertLess(took, SIGNAL_BOUND)
                    self.assertEqual(result.status, 128 + sig)
                    self.assertEqual(stty(pty), before)
                    check()
                    if self.console_on_standard_error:
                        self.assertNotRegex(result.stderr, rb"Sanitizer|runtime error")
                    else:
                        self.assertNoSanitizerReport(result.stderr)
        print("\nslowest end after a signal: %.1f ms" % (slowest * 1000))


# --------------------------------------------------------- one per item


class OutputFifo(Case):
    def test_waits_for_a_reader_that_gets_every_line(self):
        self.write("in.txt", numbered(1000))
        self.fifo("out.fifo")
        running, timer = self.start(["in.txt", "out.fifo", "/OVERWRITE", "/Q"], stdin=None)
        time.sleep(SETTLE)
        waited = timer.running_still()
        # Waited: a reader that opens gets every line. Not: the FIFO holds
        # what a reader can still get.
        fd = os.open(self.path("out.fifo"), os.O_RDONLY | (0 if waited else os.O_NONBLOCK))
        try:
            data = read_all(fd)
        except BlockingIOError:
            data = b""
        os.close(fd)
        result = running.wait()
        self.assertTrue(waited, "the run did not wait for a reader")
        self.assertEqual(result.status, 0)
        self.assertEqual(data, numbered(1000))
        self.assertNoSanitizerReport(result.stderr)

    def test_a_reader_that_goes_away_is_a_failed_write(self):
        self.write("in.txt", numbered(200000))
        self.fifo("out.fifo")
        running, timer = self.start(["in.txt", "out.fifo", "/OVERWRITE", "/Q"], stdin=None)
        fd = os.open(self.path("out.fifo"), os.O_RDONLY)
        first = os.read(fd, 100)
        os.close(fd)
        result = running.wait(10, failure="the run did not end when its reader went away")
        self.assertEqual(result.status, 1)
        self.assertIn(b"\nPath/File access error" + FATAL_TAIL, result.raw)
        self.assertNotIn(b": Done", result.raw)
        self.assertTrue(numbered(10).startswith(first))
        self.assertNoSanitizerReport(result.stderr)


class EscapeWhileTheInputIsSlow(Case):
    """Esc on the terminal is seen at once whatever the input's rate: the
    wait for the input also wakes on a key."""

    CASES = [
        # label, lines sent before the Esc, lines a second after it, switches
        ("40 lines, then nothing", 40, 0, []),
        ("20 lines a second", 5, 20, []),
        # The parallel pass over the stream.
        ("40 lines, then nothing, 3 threads", 40, 0, ["/THREADS=3", "/LF"]),
        ("20 lines a second, 3 threads", 5, 20, ["/THREADS=3", "/LF"]),
    ]

    def test_escape_is_seen_at_once(self):
        slowest = 0.0
        for label, first, rate, args in self.CASES:
            with self.subTest(label):
                pty = self.pty()
                running, timer, writer = self.run_on_a_fifo(pty, first, args)
                stop = threading.Event()

                def trickle():
                    sent = first
                    while rate and not stop.wait(1 / rate):
                        try:
                            writer.send(numbered(1, sent))
                        except OSError:
                            return
                        sent += 1

                feeder = threading.Thread(target=trickle, daemon=True)
                feeder.start()
                time.sleep(SETTLE)
                pty.type(b"\x1b")
                took = timer.ended_within(ESCAPE_BOUND)
                stop.set()
                feeder.join(5)
                result = running.wait()
                self.assertIsNotNone(took, "Esc was not seen")
                slowest = max(slowest, took)
                self.assertEqual(result.status, 3)
                self.assertIn(b"Escape pressed.  Aborting...", result.raw)
                out = self.read("out.txt")
                if "/LF" in args:  # written with LF alone
                    out = out.replace(b"\n", b"\r\n")
                self.assertGreaterEqual(whole_lines(out), first)
                self.assertNoSanitizerReport(result.stderr)
        print("\nslowest end after Esc: %.1f ms" % (slowest * 1000))


class KeyPollNeverWaits(Case):
    """Standard input an open, idle pipe: the key poll finds no key and the
    run goes on; the overwrite prompt still waits for its key. The pipe's
    file status flags are left as they are; an inherited non-blocking
    standard input is not at its end when it has nothing."""

    def start_on_a_pipe(self, args, nonblocking):
        """The run with an idle pipe as standard input: the run, its timer,
        the pipe's write end and a look at its read end's flags (which the
        run shares)."""
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        os.set_blocking(read_end, not nonblocking)
        flags = fcntl.fcntl(read_end, fcntl.F_GETFL)
        running, timer = self.start(args, stdin=read_end)
        return running, timer, write_end, lambda: fcntl.fcntl(read_end, fcntl.F_GETFL) == flags

    def test_the_run_goes_on_without_keys(self):
        for nonblocking in (False, True):
            with self.subTest(nonblocking=nonblocking):
                self.write("in.txt", numbered(50000))
                running, timer, write_end, flags_kept = self.start_on_a_pipe(
                    ["in.txt", "out.txt", "/OVERWRITE", "/Q"], nonblocking)
                took = timer.ended_within(10)
                os.close(write_end)
                result = running.wait()
                self.assertIsNotNone(took, "the key poll waited for the idle pipe")
                self.assertTrue(flags_kept())
                self.assertEqual(result.status, 0)
                self.assertEqual(self.read("out.txt"), numbered(50000))
                self.assertNoSanitizerReport(result.stderr)

    def test_the_prompt_still_waits_for_its_key(self):
        for nonblocking in (False, True):
            with self.subTest(nonblocking=nonblocking):
                self.write("in.txt", numbered(3))
                self.write("out.txt", crlf("old"))
                running, timer, write_end, flags_kept = self.start_on_a_pipe(
                    ["in.txt", "out.txt"], nonblocking)
                time.sleep(SETTLE)
                waited = timer.running_still()
                os.write(write_end, b"o\n")  # an answer is a line
                took = timer.ended_within(10)
                os.close(write_end)
                result = running.wait()
                self.assertTrue(waited, "the prompt did not wait")
                self.assertTrue(flags_kept())
                self.assertIsNotNone(took)
                self.assertEqual(result.status, 0)
                self.assertEqual(self.read("out.txt"), numbered(3))
                self.assertNoSanitizerReport(result.stderr)


class EscapeSequencesInPieces(Case):
    """A sequence is whole when its final byte comes, or 40 ms after its
    first byte, however many reads it takes."""

    CASES = [
        # label, the pieces (15 ms apart), whether they end the run
        ("an arrow key in three pieces", [b"\x1b", b"[", b"A"], False),
        ("F5 in three pieces", [b"\x1b[", b"15", b"~"], False),
        ("an arrow key of SS3 form in two pieces", [b"\x1b", b"OA"], False),
        ("a lone Esc", [b"\x1b"], True),
    ]

    @staticmethod
    def type_in_pieces(pty, pieces):
        for i, piece in enumerate(pieces):
            if i:
                time.sleep(0.015)
            pty.type(piece)

    def test_during_the_run(self):
        for label, pieces, ends in self.CASES:
            with self.subTest(label):
                pty = self.pty()
                running, timer, writer = self.run_on_a_fifo(pty, 5)
                self.type_in_pieces(pty, pieces)
                time.sleep(0.2)
                ended = not timer.running_still()
                if not ended:
                    writer.send(numbered(5, 5))
                writer.close()
                result = running.wait()
                self.assertEqual(ended, ends)
                self.assertEqual(result.status, 3 if ends else 0)
                self.assertEqual(b"Escape pressed" in result.raw, ends)
                self.assertEqual(self.read("out.txt"), numbered(5 if ends else 10))
                self.assertNoSanitizerReport(result.stderr)

    def test_at_the_pager(self):
        pty = self.pty()
        running, timer = self.start(["/?"], terminal=pty)
        wait_for(lambda: b"-- more --" in running.output, what="the pager")
        self.type_in_pieces(pty, [b"\x1b", b"[", b"B"])
        wait_for(lambda: running.output.count(b"-- more --") == 2, timeout=5, what="page 2")
        pty.type(b"\x1b")
        result = running.wait()
        self.assertEqual(result.status, 0)
        self.assertIn(b"/V   says to find", result.raw)  # page 2 was shown
        self.assertNoSanitizerReport(result.stderr)


class AppendWithoutReadAccess(Case):
    def test_refused_and_the_file_unchanged(self):
        user = self.unprivileged_user()
        old = crlf("keep me") + b"\x1a" + b"after the mark"
        self.write("in.txt", numbered(3))
        self.write("out.txt", old)
        os.chmod(self.path("out.txt"), 0o222)
        if os.getuid() == 0:
            os.chown(self.path("out.txt"), *user)
        result = harness.run(["in.txt", "out.txt", "/APPEND"], cwd=self.dir, stdin=None,
                             user=user)
        os.chmod(self.path("out.txt"), 0o644)
        self.assertEqual(result.status, 1)
        self.assertIn(b"\nPermission denied" + FATAL_TAIL, result.raw)
        self.assertEqual(self.read("out.txt"), old)
        self.assertNoSanitizerReport(result.stderr)


class SignalWhileTheStreamWaits(Case):
    def test_the_lines_read_are_kept(self):
        for args in ([], ["/THREADS=3", "/LF"]):
            with self.subTest(args=args):
                pty = self.pty()
                running, timer, writer = self.run_on_a_fifo(pty, 30, args)
                time.sleep(SETTLE)
                running.send_signal(signal.SIGTERM)
                result = running.wait(20)
                self.assertEqual(result.status, 128 + signal.SIGTERM)
                expected = numbered(30)
                if "/LF" in args:  # written with LF alone
                    expected = expected.replace(b"\r\n", b"\n")
                self.assertEqual(self.read("out.txt"), expected)
                self.assertNoSanitizerReport(result.stderr)


class SignalWhileTheInputFifoWaits(Case):
    def test_ctrl_c_ends_the_run_like_any_signal(self):
        pty = self.pty()
        self.fifo("in.fifo")
        running, timer = self.start(["in.fifo", "out.txt"], terminal=pty)
        wait_for(lambda: b"Input file name:  IN.FIFO" in running.output, what="the input's name")
        time.sleep(SETTLE)
        pty.type(b"\x03")
        result = running.wait(20)
        self.assertEqual(result.status, 130)
        self.assertNotIn(b"Input data file not found", result.raw)
        self.assertNotIn(b"Command syntax", result.raw)
        self.assertNoSanitizerReport(result.stderr)


class SignalAtAStop(Case):
    """A signal at the overwrite prompt or the pager: the prompt's line is
    ended, so that what follows starts on a line of its own."""

    STOPS = [
        ("overwrite prompt", ["in.txt", "out.txt"], b"(O,A,Q)? "),
        ("help pager", ["/?"], b"press any key, Esc to abort"),
    ]

    def test_on_a_terminal(self):
        for label, args, prompt in self.STOPS:
            with self.subTest(label):
                self.write("in.txt", numbered(3))
                self.write("out.txt", crlf("old"))
                running, timer = self.start(args, terminal=self.pty())
                wait_for(lambda: prompt in running.output, what="the prompt")
                running.send_signal(signal.SIGTERM)
                result = running.wait()
                self.assertEqual(result.status, 128 + signal.SIGTERM)
                after = result.raw.split(prompt)[-1]
                self.assertRegex(after, rb"^(\x1b\[[0-9;]*m)*\r\n(\x1b\[[0-9;]*m)*$")
                self.assertNoSanitizerReport(result.stderr)

    def test_redirected(self):
        # (Redirected, the help has no stop.)
        for label, args, prompt in self.STOPS[:1]:
            with self.subTest(label):
                self.write("in.txt", numbered(3))
                self.write("out.txt", crlf("old"))
                running, timer = self.start(args, stdin=PIPE)
                wait_for(lambda: prompt in running.output, what="the prompt")
                time.sleep(SETTLE)
                running.send_signal(signal.SIGTERM)
                result = running.wait()
                self.assertEqual(result.status, 128 + signal.SIGTERM)
                self.assertTrue(result.raw.endswith(prompt + b"\n"), result.raw[-80:])
                self.assertNoSanitizerReport(result.stderr)


class AppendBesideAnotherWriter(Case):
    def test_lines_appended_meanwhile_are_kept(self):
        # The run opens the output, then waits for its input, having
        # written the lines read so far (before its console shows them);
        # meanwhile another program appends to the same file.
        self.write("out.txt", crlf("first"))
        self.fifo("in.fifo")
        # The console on a terminal of plain lines shows each record.
        pty = harness.plain_pty()
        self.addCleanup(pty.close)
        running, timer = self.start(["in.fifo", "out.txt", "/APPEND"], terminal=pty,
                                    env={"TERM": "dumb"})
        writer = FifoWriter(self.path("in.fifo"))
        self.addCleanup(writer.close)
        writer.send(numbered(3))
        wait_for(lambda: b"Records in      3" in running.output, what="three records")
        with open(self.path("out.txt"), "ab") as other:
            other.write(crlf("from another writer"))
        writer.send(numbered(2, 3))
        writer.close()
        result = running.wait()
        self.assertEqual(result.status, 0)
        self.assertEqual(self.read("out.txt"),
                         crlf("first") + numbered(3) + crlf("from another writer") +
                         numbered(2, 3))
        self.assertNoSanitizerReport(result.stderr)


if __name__ == "__main__":
    unittest.main()


class IgnoredSignals(Case):
    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        # nohup ignores SIGHUP, a shell without job control SIGINT and
        # SIGQUIT for a job it sends to the background: the run goes on.
        ignored = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT)

        def ignore():
            for sig in ignored:
                signal.signal(sig, signal.SIG_IGN)

        for args in (["-", "out.txt", "/LF", "/OVERWRITE", "/SILENT"], ["uniq", "-", "out.txt"]):
            with self.subTest(args=args):
                running = harness.start(args, stdin=PIPE, cwd=self.dir, preexec=ignore)
                running.send(b"a\na\nb\n")
                wait_for(lambda: os.path.exists(self.path("out.txt")), what="the output")
                time.sleep(0.2)  # reading its pipe, the signals' actions taken
                for sig in ignored:
                    running.send_signal(sig)
                running.send(b"c\n")
                running.close_input()
                result = running.wait()
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(self.read("out.txt"), b"a\nb\nc\n")
