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
"""
import errno
import fcntl
import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import threading
import time
import unittest

from harness import SIFTONE, TestCase, crlf, sanitized_build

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


def wait_for(predicate, timeout=20, what="the condition"):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.005)


def pending_bytes(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def read_all(fd):
    data = bytearray()
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            return bytes(data)
        data += chunk


class Terminal:
    """A pseudo-terminal; the program runs with it as standard input (and
    output unless told otherwise), as a session leader in the foreground."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        self.output = bytearray()
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.reader = threading.Thread(target=self._drain, daemon=True)
        self.reader.start()

    def _drain(self):
        while not self.stop.is_set():
            ready, _, _ = select.select([self.master], [], [], 0.02)
            if ready:
                with self.lock:
                    try:
                        data = os.read(self.master, 65536)
                    except OSError:
                        return
                    if not data:
                        return
                    self.output.extend(data)

    def settle(self):
        """Waits until what the program wrote has been read (the terminal
        passes it on a moment after the write)."""
        deadline = time.monotonic() + 5
        for _ in range(2):
            time.sleep(0.03)
            while time.monotonic() < deadline:
                with self.lock:
                    if pending_bytes(self.master) == 0:
                        break
                time.sleep(0.01)

    def stty(self):
        return subprocess.run(["stty", "-g"], stdin=self.slave, stdout=subprocess.PIPE,
                              check=True).stdout

    def spawn(self, args, cwd, stdout=None, stdin=None):
        def controlling_terminal():
            fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)

        return Run(subprocess.Popen(
            [SIFTONE] + args, cwd=cwd, env=dict(os.environ, TERM="xterm"),
            stdin=self.slave if stdin is None else stdin,
            stdout=self.slave if stdout is None else stdout,
            stderr=subprocess.PIPE, start_new_session=True, preexec_fn=controlling_terminal),
            self)

    def type(self, data):
        os.write(self.master, data)

    def shows(self, text):
        return text in self.output

    def close(self):
        self.stop.set()
        self.reader.join(5)
        os.close(self.master)
        os.close(self.slave)


class Run:
    """A running siftone whose end can be timed."""

    def __init__(self, proc, terminal=None):
        self.proc = proc
        self.terminal = terminal
        self.pidfd = os.pidfd_open(proc.pid)

    def running(self):
        return not select.select([self.pidfd], [], [], 0)[0]

    def ended_within(self, seconds):
        """Waits for the end at most `seconds` (from now); the time it took,
        or None when it is still running (it is then killed)."""
        start = time.monotonic()
        ready = select.select([self.pidfd], [], [], seconds)[0]
        took = time.monotonic() - start
        if not ready:
            return None
        return took

    def finish(self, timeout=20):
        """The exit status and standard error; a run that does not end is
        killed. On a terminal, what it wrote has been read when this
        returns."""
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        if self.terminal is not None:
            self.terminal.settle()
        os.close(self.pidfd)
        err = self.proc.stderr.read()
        self.proc.stderr.close()
        if self.proc.stdout is not None:
            self.proc.stdout.close()
        return self.proc.returncode, err


class Case(TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="siftone-edges-")
        os.chmod(self.dir, 0o755)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def terminal(self):
        term = Terminal()
        self.addCleanup(term.close)
        return term

    def fifo(self, name):
        if os.path.lexists(self.path(name)):
            os.unlink(self.path(name))
        os.mkfifo(self.path(name))
        return self.path(name)

    def assertNoSanitizerReport(self, err):
        self.assertEqual(err, b"", err.decode("latin-1", "replace"))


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

    # Each place starts the run and brings it to its blocking call; it
    # returns the run and a check of the data once the run has ended.

    def output_fifo_open(self, term):
        self.write("in.txt", numbered(10))
        self.fifo("out.fifo")
        run = term.spawn(["in.txt", "out.fifo", "/OVERWRITE"], self.dir)
        wait_for(lambda: term.shows(b"Output file name: OUT.FIFO\r\n"), what="the output's name")
        return run, lambda: None  # no reader came: nothing could be written

    def input_fifo_open(self, term):
        self.fifo("in.fifo")
        run = term.spawn(["in.fifo", "out.txt", "/OVERWRITE"], self.dir)
        wait_for(lambda: term.shows(b"Input file name:  IN.FIFO"), what="the input's name")

        def check():
            self.assertNotIn(b"Input data file not found", term.output)
            self.assertNotIn(b"Command syntax", term.output)
            self.assertEqual(self.read("out.txt"), b"")
        return run, check

    def stalled_output_pipe(self, term):
        self.write("in.txt", numbered(200000))
        self.fifo("out.fifo")
        reader = {}

        def open_and_read_a_little():
            reader["fd"] = os.open(self.path("out.fifo"), os.O_RDONLY)
            reader["first"] = os.read(reader["fd"], 1000)

        thread = threading.Thread(target=open_and_read_a_little, daemon=True)
        thread.start()
        run = term.spawn(["in.txt", "out.fifo", "/OVERWRITE", "/Q"], self.dir)
        thread.join(20)
        wait_for(lambda: pending_bytes(reader["fd"]) >= 60000, what="the pipe to fill")

        def check():
            data = reader["first"] + read_all(reader["fd"])
            os.close(reader["fd"])
            self.assertGreater(whole_lines(data), 0)
        return run, check

    def trickling_input_fifo(self, term):
        self.fifo("in.fifo")
        run = term.spawn(["in.fifo", "out.txt", "/OVERWRITE"], self.dir)
        writer = FifoWriter(self.path("in.fifo"))
        self.addCleanup(writer.close)
        writer.send(numbered(5))
        wait_for(lambda: term.shows(b"Records in      5"), what="five records")

        def check():
            self.assertEqual(self.read("out.txt"), numbered(5))  # the buffer written
        return run, check

    def stalled_standard_output(self, term):
        self.write("in.txt", numbered(200000))
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        run = term.spawn(["in.txt", "out.txt", "/OVERWRITE"], self.dir, stdout=write_end)
        os.close(write_end)
        wait_for(lambda: pending_bytes(read_end) >= 60000, what="standard output to fill")
        return run, lambda: whole_lines(self.read("out.txt"))

    def overwrite_prompt(self, term):
        self.write("in.txt", numbered(3))
        self.write("out.txt", crlf("old"))
        run = term.spawn(["in.txt", "out.txt"], self.dir)
        wait_for(lambda: term.shows(b"(O,A,Q)? "), what="the prompt")
        return run, lambda: self.assertEqual(self.read("out.txt"), crlf("old"))

    def help_pager(self, term):
        run = term.spawn(["/?"], self.dir)
        wait_for(lambda: term.shows(b"-- more --"), what="the pager")
        return run, lambda: None

    def fatal_pause(self, term):
        self.write("in.txt", numbered(3))
        run = term.spawn(["in.txt", "/dev/full", "/OVERWRITE"], self.dir)
        wait_for(lambda: term.shows(b"Hit any key"), what="the report")
        return run, lambda: self.assertIn(b"Disk full" + FATAL_TAIL, term.output)

    def fatal_wait_for_a_key(self, term):
        run, check = self.fatal_pause(term)
        time.sleep(0.4)  # past the pause: waiting for the key
        return run, check

    PLACES = [
        ("the open of an output FIFO", output_fifo_open),
        ("the open of an input FIFO", input_fifo_open),
        ("a write to a stalled pipe", stalled_output_pipe),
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
                    term = self.terminal()
                    before = term.stty()
                    run, check = place(self, term)
                    time.sleep(SETTLE)
                    self.assertTrue(run.running(), "the run did not wait there")
                    if sig in self.TYPED:
                        term.type(self.TYPED[sig])
                    else:
                        run.proc.send_signal(sig)
                    took = run.ended_within(10)
                    status, err = run.finish()
                    self.assertIsNotNone(took, "the signal did not end the run")
                    slowest = max(slowest, took)
                    self.assertLess(took, SIGNAL_BOUND)
                    self.assertEqual(status, 128 + sig)
                    self.assertEqual(term.stty(), before)
                    check()
                    self.assertNoSanitizerReport(err)
        print("\nslowest end after a signal: %.1f ms" % (slowest * 1000))


# --------------------------------------------------------- one per item


class OutputFifo(Case):
    def test_waits_for_a_reader_that_gets_every_line(self):
        self.write("in.txt", numbered(1000))
        self.fifo("out.fifo")
        proc = subprocess.Popen([SIFTONE, "in.txt", "out.fifo", "/OVERWRITE", "/Q"],
                                cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        run = Run(proc)
        time.sleep(SETTLE)
        running = run.running()
        if running:
            fd = os.open(self.path("out.fifo"), os.O_RDONLY)
        else:  # the run did not wait: look at what the FIFO holds
            fd = os.open(self.path("out.fifo"), os.O_RDONLY | os.O_NONBLOCK)
        try:
            data = read_all(fd)
        except BlockingIOError:
            data = b""
        os.close(fd)
        status, err = run.finish()
        self.assertTrue(running, "the run did not wait for a reader")
        self.assertEqual(status, 0)
        self.assertEqual(data, numbered(1000))
        self.assertNoSanitizerReport(err)

    def test_a_reader_that_goes_away_is_a_failed_write(self):
        self.write("in.txt", numbered(200000))
        self.fifo("out.fifo")
        proc = subprocess.Popen([SIFTONE, "in.txt", "out.fifo", "/OVERWRITE", "/Q"],
                                cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        run = Run(proc)
        fd = os.open(self.path("out.fifo"), os.O_RDONLY)
        first = os.read(fd, 100)
        os.close(fd)
        took = run.ended_within(10)
        out = proc.stdout.read() if took is not None else b""
        status, err = run.finish()
        self.assertIsNotNone(took, "the run did not end when its reader went away")
        self.assertEqual(status, 1)
        self.assertIn(b"\nPath/File access error" + FATAL_TAIL, out)
        self.assertNotIn(b": Done", out)
        self.assertTrue(numbered(10).startswith(first))
        self.assertNoSanitizerReport(err)


class EscapeWhileTheInputIsSlow(Case):
    """Esc on the terminal is seen at once whatever the input's rate: the
    wait for the input also wakes on a key."""

    CASES = [
        # label, lines sent before the Esc, lines a second after it
        ("40 lines, then nothing", 40, 0),
        ("20 lines a second", 5, 20),
    ]

    def test_escape_is_seen_at_once(self):
        slowest = 0.0
        for label, first, rate in self.CASES:
            with self.subTest(label):
                term = self.terminal()
                self.fifo("in.fifo")
                run = term.spawn(["in.fifo", "out.txt", "/OVERWRITE"], self.dir)
                writer = FifoWriter(self.path("in.fifo"))
                writer.send(numbered(first))
                wait_for(lambda: term.shows(b"Records in %6d" % first), what="the lines")
                sent = first
                stop = threading.Event()

                def trickle():
                    nonlocal sent
                    while rate and not stop.wait(1 / rate):
                        try:
                            writer.send(numbered(1, sent))
                        except OSError:
                            return
                        sent += 1

                feeder = threading.Thread(target=trickle, daemon=True)
                feeder.start()
                time.sleep(SETTLE)
                term.type(b"\x1b")
                took = run.ended_within(ESCAPE_BOUND)
                stop.set()
                feeder.join(5)
                status, err = run.finish()
                writer.close()
                self.assertIsNotNone(took, "Esc was not seen")
                slowest = max(slowest, took)
                self.assertEqual(status, 0)
                self.assertIn(b"Escape pressed.  Aborting...", term.output)
                self.assertGreaterEqual(whole_lines(self.read("out.txt")), first)
                self.assertNoSanitizerReport(err)
        print("\nslowest end after Esc: %.1f ms" % (slowest * 1000))


class KeyPollNeverWaits(Case):
    """Standard input an open, idle pipe: the key poll finds no key and the
    run goes on; the overwrite prompt still waits for its key. The pipe's
    file status flags are left as they are; an inherited non-blocking
    standard input is not at its end when it has nothing."""

    def start(self, args, nonblocking):
        read_end, write_end = os.pipe()
        if nonblocking:
            os.set_blocking(read_end, False)
        flags = fcntl.fcntl(read_end, fcntl.F_GETFL)
        proc = subprocess.Popen([SIFTONE] + args, cwd=self.dir, stdin=read_end,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return Run(proc), read_end, write_end, flags

    def test_the_run_goes_on_without_keys(self):
        for nonblocking in (False, True):
            with self.subTest(nonblocking=nonblocking):
                self.write("in.txt", numbered(50000))
                run, read_end, write_end, flags = self.start(["in.txt", "out.txt", "/OVERWRITE",
                                                              "/Q"], nonblocking)
                took = run.ended_within(10)
                self.assertEqual(fcntl.fcntl(read_end, fcntl.F_GETFL), flags)
                os.close(write_end)
                os.close(read_end)
                status, err = run.finish()
                self.assertIsNotNone(took, "the key poll waited for the idle pipe")
                self.assertEqual(status, 0)
                self.assertEqual(self.read("out.txt"), numbered(50000))
                self.assertNoSanitizerReport(err)

    def test_the_prompt_still_waits_for_its_key(self):
        for nonblocking in (False, True):
            with self.subTest(nonblocking=nonblocking):
                self.write("in.txt", numbered(3))
                self.write("out.txt", crlf("old"))
                run, read_end, write_end, flags = self.start(["in.txt", "out.txt"], nonblocking)
                time.sleep(SETTLE)
                waited = run.running()
                os.write(write_end, b"o")
                took = run.ended_within(10)
                self.assertEqual(fcntl.fcntl(read_end, fcntl.F_GETFL), flags)
                os.close(write_end)
                os.close(read_end)
                status, err = run.finish()
                self.assertTrue(waited, "the prompt did not wait")
                self.assertIsNotNone(took)
                self.assertEqual(status, 0)
                self.assertEqual(self.read("out.txt"), numbered(3))
                self.assertNoSanitizerReport(err)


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

    def test_during_the_run(self):
        for label, pieces, ends in self.CASES:
            with self.subTest(label):
                term = self.terminal()
                self.fifo("in.fifo")
                run = term.spawn(["in.fifo", "out.txt", "/OVERWRITE"], self.dir)
                writer = FifoWriter(self.path("in.fifo"))
                writer.send(numbered(5))
                wait_for(lambda: term.shows(b"Records in      5"), what="five records")
                for i, piece in enumerate(pieces):
                    if i:
                        time.sleep(0.015)
                    term.type(piece)
                time.sleep(0.2)
                ended = not run.running()
                if not ended:
                    writer.send(numbered(5, 5))
                writer.close()
                status, err = run.finish()
                self.assertEqual(ended, ends)
                self.assertEqual(status, 0)
                self.assertEqual(b"Escape pressed" in term.output, ends)
                self.assertEqual(self.read("out.txt"), numbered(5 if ends else 10))
                self.assertNoSanitizerReport(err)

    def test_at_the_pager(self):
        term = self.terminal()
        run = term.spawn(["/?"], self.dir)
        wait_for(lambda: term.shows(b"-- more --"), what="the pager")
        for i, piece in enumerate([b"\x1b", b"[", b"B"]):
            if i:
                time.sleep(0.015)
            term.type(piece)
        wait_for(lambda: term.output.count(b"-- more --") == 2, timeout=5, what="page 2")
        term.type(b"\x1b")
        status, err = run.finish()
        self.assertEqual(status, 0)
        self.assertIn(b"/V   says to find", term.output)  # page 2 was shown
        self.assertNoSanitizerReport(err)


class AppendWithoutReadAccess(Case):
    def test_refused_and_the_file_unchanged(self):
        if os.getuid() == 0:
            try:
                import pwd
                nobody = pwd.getpwnam("nobody")
            except (ImportError, KeyError):
                self.skipTest("cannot drop privileges: no user nobody")
        old = crlf("keep me") + b"\x1a" + b"after the mark"
        self.write("in.txt", numbered(3))
        self.write("out.txt", old)
        os.chmod(self.path("out.txt"), 0o222)

        def drop():
            if os.getuid() == 0:
                os.setgroups([])
                os.setgid(nobody.pw_gid)
                os.setuid(nobody.pw_uid)

        if os.getuid() == 0:
            os.chown(self.path("out.txt"), nobody.pw_uid, nobody.pw_gid)
        proc = subprocess.run([SIFTONE, "in.txt", "out.txt", "/APPEND"], cwd=self.dir,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, preexec_fn=drop, timeout=60)
        os.chmod(self.path("out.txt"), 0o644)
        self.assertEqual(proc.returncode, 1)
        self.assertIn(b"\nPermission denied" + FATAL_TAIL, proc.stdout)
        self.assertEqual(self.read("out.txt"), old)
        self.assertNoSanitizerReport(proc.stderr)


class SignalWhileTheInputFifoWaits(Case):
    def test_ctrl_c_ends_the_run_like_any_signal(self):
        term = self.terminal()
        self.fifo("in.fifo")
        run = term.spawn(["in.fifo", "out.txt"], self.dir)
        wait_for(lambda: term.shows(b"Input file name:  IN.FIFO"), what="the input's name")
        time.sleep(SETTLE)
        term.type(b"\x03")
        status, err = run.finish()
        self.assertEqual(status, 130)
        self.assertNotIn(b"Input data file not found", term.output)
        self.assertNotIn(b"Command syntax", term.output)
        self.assertNoSanitizerReport(err)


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
                term = self.terminal()
                run = term.spawn(args, self.dir)
                wait_for(lambda: term.shows(prompt), what="the prompt")
                run.proc.send_signal(signal.SIGTERM)
                status, err = run.finish()
                self.assertEqual(status, 128 + signal.SIGTERM)
                after = bytes(term.output).split(prompt)[-1]
                self.assertRegex(after, rb"^(\x1b\[[0-9;]*m)*\r\n(\x1b\[[0-9;]*m)*$")
                self.assertNoSanitizerReport(err)

    def test_redirected(self):
        for label, args, prompt in self.STOPS:
            with self.subTest(label):
                self.write("in.txt", numbered(3))
                self.write("out.txt", crlf("old"))
                read_end, write_end = os.pipe()
                proc = subprocess.Popen([SIFTONE] + args, cwd=self.dir, stdin=read_end,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                os.close(read_end)
                run = Run(proc)
                console = b""
                while prompt not in console:
                    chunk = os.read(proc.stdout.fileno(), 65536)
                    self.assertTrue(chunk, "the run ended before its prompt")
                    console += chunk
                time.sleep(SETTLE)
                proc.send_signal(signal.SIGTERM)
                console += proc.stdout.read()
                os.close(write_end)
                status, err = run.finish()
                self.assertEqual(status, 128 + signal.SIGTERM)
                self.assertTrue(console.endswith(prompt + b"\n"), console[-80:])
                self.assertNoSanitizerReport(err)


class AppendBesideAnotherWriter(Case):
    def test_lines_appended_meanwhile_are_kept(self):
        # The run opens the output, then waits for its input; meanwhile
        # another program appends to the same file.
        self.write("out.txt", crlf("first"))
        self.fifo("in.fifo")
        proc = subprocess.Popen([SIFTONE, "in.fifo", "out.txt", "/APPEND"], cwd=self.dir,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        run = Run(proc)
        writer = FifoWriter(self.path("in.fifo"))
        writer.send(numbered(3))
        console = b""
        while b"Records in      3" not in console:
            chunk = os.read(proc.stdout.fileno(), 65536)
            self.assertTrue(chunk, "the run ended early")
            console += chunk
        with open(self.path("out.txt"), "ab") as other:
            other.write(crlf("from another writer"))
        writer.send(numbered(2, 3))
        writer.close()
        proc.stdout.read()
        status, err = run.finish()
        self.assertEqual(status, 0)
        self.assertEqual(self.read("out.txt"),
                         crlf("first", "from another writer") + numbered(5))
        self.assertNoSanitizerReport(err)


if __name__ == "__main__":
    unittest.main()
