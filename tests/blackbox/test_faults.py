"""Faults the run must survive: a full disk, missing or read-only places,
unreadable input, the output being the input under another name, no memory
for a line, terminating signals (redirected and on a terminal), closed or
broken standard descriptors, and a terminal that is not ours.

Each test checks what happened to the data: the output file (or the input
file it must not touch), the console's last words and the exit status.
"""
import fcntl
import os
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

from harness import SIFTONE, TestCase, crlf, sanitized_build

FATAL_RE = re.compile(rb"\n([^\n]*) in module SIFTONE  at address [0-9A-F]{4}:[0-9A-F]{4}\n")


def nobody_ids():
    """The uid and gid to drop to for permission tests, or None."""
    if os.getuid() != 0:
        return (os.getuid(), os.getgid())  # already unprivileged
    try:
        import pwd
        entry = pwd.getpwnam("nobody")
        return (entry.pw_uid, entry.pw_gid)
    except (ImportError, KeyError):
        return None


def drop_privileges():
    ids = nobody_ids()
    if os.getuid() == 0:
        os.setgroups([])
        os.setgid(ids[1])
        os.setuid(ids[0])


def run(args, cwd, stdin=None, preexec=None, timeout=120, env=None, stdout=subprocess.PIPE):
    """Runs siftone; returns (status, console bytes, stderr bytes). stdin
    is bytes, or None for /dev/null."""
    full_env = dict(os.environ)
    full_env.pop("TERM", None)
    full_env.update(env or {})
    proc = subprocess.run(
        [SIFTONE] + args, cwd=cwd, env=full_env, timeout=timeout,
        input=stdin, stdin=subprocess.DEVNULL if stdin is None else None,
        stdout=stdout, stderr=subprocess.PIPE, preexec_fn=preexec)
    return proc.returncode, proc.stdout or b"", proc.stderr


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def numbered_lines(count, start=0):
    return b"".join(b"line %08d\r\n" % i for i in range(start, start + count))


class Case(TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="siftone-faults-")
        os.chmod(self.dir, 0o755)  # reachable by the unprivileged user too

    def tearDown(self):
        for root, dirs, _ in os.walk(self.dir):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def assertFatal(self, console, cause):
        found = FATAL_RE.findall(console)
        self.assertEqual(found, [cause], console.decode("latin-1"))

    def assertNoSanitizerReport(self, stderr):
        self.assertEqual(stderr, b"", stderr.decode("latin-1", "replace"))

    def need_nobody(self):
        if nobody_ids() is None:
            self.skipTest("cannot drop privileges: no user nobody")


class FullDisk(Case):
    def test_stops_at_the_first_failed_write(self):
        # The input is a FIFO that stays open: a program that read the whole
        # input before giving up would wait here for ever.
        fifo = self.path("in.fifo")
        os.mkfifo(fifo)
        proc = subprocess.Popen(
            [SIFTONE, "in.fifo", "/dev/full", "/OVERWRITE", "/Q"], cwd=self.dir,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        with open(fifo, "wb") as writer:
            try:
                writer.write(numbered_lines(100000))  # 1.5 MB, more than any buffer
                writer.flush()
                out, err = proc.communicate(timeout=30)
            except BrokenPipeError:
                out, err = proc.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.communicate()
                self.fail("the run went on reading after the disk was full")
        self.assertEqual(proc.returncode, 1)
        self.assertFatal(out, b"Disk full")
        self.assertNotIn(b": Done", out)
        self.assertNoSanitizerReport(err)

    def test_failure_at_the_final_flush(self):
        write(self.path("in.txt"), crlf("a", "b", "c"))
        status, out, err = run(["in.txt", "/dev/full", "/OVERWRITE"], self.dir)
        self.assertEqual(status, 1)
        self.assertFatal(out, b"Disk full")
        # The failure surfaced at the close: no final progress line, no Done.
        self.assertNotIn(b": Done", out)
        self.assertRegex(out, rb"Written      3\n\nDisk full in module SIFTONE  at address "
                              rb"[0-9A-F]{4}:[0-9A-F]{4}\n$")
        self.assertNoSanitizerReport(err)


class Places(Case):
    def test_output_in_a_missing_directory(self):
        write(self.path("in.txt"), crlf("a"))
        status, out, err = run(["in.txt", "nodir/out.txt"], self.dir)
        self.assertEqual(status, 1)
        self.assertFatal(out, b"Path not found")
        self.assertFalse(os.path.exists(self.path("nodir")))
        self.assertNoSanitizerReport(err)

    def test_read_only_output_file(self):
        self.need_nobody()
        old = crlf("keep me") + b"\x1a"
        for switch in ("/OVERWRITE", "/APPEND"):
            with self.subTest(switch=switch):
                write(self.path("in.txt"), crlf("new"))
                write(self.path("out.txt"), old)
                os.chmod(self.path("out.txt"), 0o444)
                status, out, err = run(["in.txt", "out.txt", switch], self.dir,
                                       preexec=drop_privileges)
                self.assertEqual(status, 1)
                self.assertFatal(out, b"Permission denied")
                self.assertEqual(read(self.path("out.txt")), old)
                self.assertNoSanitizerReport(err)

    def test_output_in_a_read_only_directory(self):
        self.need_nobody()
        write(self.path("in.txt"), crlf("a"))
        os.mkdir(self.path("locked"))
        os.chmod(self.path("locked"), 0o555)
        status, out, err = run(["in.txt", "locked/out.txt"], self.dir, preexec=drop_privileges)
        self.assertEqual(status, 1)
        self.assertFatal(out, b"Permission denied")
        self.assertEqual(os.listdir(self.path("locked")), [])
        self.assertNoSanitizerReport(err)

    def test_unreadable_input(self):
        self.need_nobody()
        write(self.path("in.txt"), crlf("secret"))
        os.chmod(self.path("in.txt"), 0o000)
        status, out, err = run(["in.txt", "out.txt"], self.dir, preexec=drop_privileges)
        self.assertEqual(status, 2)
        self.assertIn(b"Input file name:  IN.TXT\nInput data file not found\n", out)
        self.assertFalse(os.path.exists(self.path("out.txt")))
        self.assertNoSanitizerReport(err)

    def test_input_that_fails_to_read(self):
        # Reading a process's memory from offset 0 fails with EIO: a read
        # error of the input after it was opened. Nothing was written, so
        # the appended file keeps its end-of-file mark.
        old = crlf("old") + b"\x1a"
        write(self.path("out.txt"), old)
        status, out, err = run(["/proc/self/mem", "out.txt", "/APPEND"], self.dir)
        self.assertEqual(status, 1)
        self.assertFatal(out, b"Device I/O error")
        self.assertEqual(read(self.path("out.txt")), old)
        self.assertNoSanitizerReport(err)

    def test_input_that_is_a_directory(self):
        os.mkdir(self.path("dir"))
        status, out, err = run(["dir", "out.txt"], self.dir)
        self.assertEqual(status, 2)
        self.assertIn(b"Input data file not found\n", out)
        self.assertNoSanitizerReport(err)

    def test_output_that_is_a_directory(self):
        write(self.path("in.txt"), crlf("a"))
        os.mkdir(self.path("dir"))
        status, out, err = run(["in.txt", "dir", "/OVERWRITE"], self.dir)
        self.assertEqual(status, 1)
        self.assertEqual(len(FATAL_RE.findall(out)), 1, out)
        self.assertEqual(os.listdir(self.path("dir")), [])
        self.assertNoSanitizerReport(err)


class SameFile(Case):
    """The output named as the input in another spelling: refused before
    anything is opened for writing; the input stays byte for byte."""

    # The input ends in an end-of-file mark, which an append would cut.
    INPUT = crlf("one", "two", "one") + b"\x1a"

    def test_every_spelling_and_disposition(self):
        os.mkdir(self.path("sub"))
        spellings = {
            "same name": "in.txt",
            "./name": "./in.txt",
            "through ..": "sub/../in.txt",
            "absolute path": None,
            "hard link": "hard.txt",
            "symbolic link": "soft.txt",
        }
        for label, name in spellings.items():
            for switches, keys in ((["/OVERWRITE"], None), (["/APPEND"], None), ([], b"o"),
                                   ([], b"a")):
                with self.subTest(spelling=label, switches=switches, keys=keys):
                    write(self.path("in.txt"), self.INPUT)
                    for link in ("hard.txt", "soft.txt"):
                        if os.path.lexists(self.path(link)):
                            os.unlink(self.path(link))
                    os.link(self.path("in.txt"), self.path("hard.txt"))
                    os.symlink("in.txt", self.path("soft.txt"))
                    target = name if name is not None else "/" + self.path("in.txt")
                    args = ["in.txt", target] + switches
                    status, out, err = run(args, self.dir, stdin=keys)
                    self.assertEqual(status, 1, out)
                    self.assertFatal(out, b"File already open")
                    self.assertEqual(read(self.path("in.txt")), self.INPUT)
                    self.assertNoSanitizerReport(err)


class NoMemory(Case):
    def test_a_line_too_long_for_memory(self):
        if sanitized_build():
            self.skipTest("AddressSanitizer reserves more address space than ulimit -v allows")
        with open(self.path("in.txt"), "wb") as f:
            f.write(crlf("first", "second"))
            block = b"x" * (1 << 20)
            for _ in range(200):
                f.write(block)
            f.write(crlf("", "after"))
        limit = 150 << 20

        def low_memory():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        status, out, err = run(["in.txt", "out.txt", "/Q"], self.dir, preexec=low_memory)
        os.unlink(self.path("in.txt"))
        self.assertEqual(status, 1)
        self.assertFatal(out, b"Out of string space")
        self.assertEqual(read(self.path("out.txt")), crlf("first", "second"))
        self.assertNoSanitizerReport(err)


# ---------------------------------------------------------------- signals

def drain(stream, sink, stop):
    """Copies what arrives on a file descriptor into `sink` until `stop`."""
    while not stop.is_set():
        ready, _, _ = select.select([stream], [], [], 0.05)
        if not ready:
            continue
        try:
            data = os.read(stream, 65536)
        except OSError:
            break
        if not data:
            break
        sink.extend(data)


def wait_for(predicate, timeout=20, what="the condition"):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return
        time.sleep(0.01)
    raise AssertionError("timed out waiting for " + what)


class Feeder(threading.Thread):
    """Writes numbered lines into a FIFO: `count` of them and then holds it
    open, or without end (count None) until the reader goes away."""

    def __init__(self, path, count=None, data=None):
        super().__init__(daemon=True)
        self.path = path
        self.data = numbered_lines(count) if count is not None else data
        self.release = threading.Event()

    def run(self):
        try:
            with open(self.path, "wb", buffering=0) as f:
                if self.data is not None:
                    f.write(self.data)
                    self.release.wait(60)
                    return
                n = 0
                while not self.release.is_set():
                    f.write(numbered_lines(2000, n))
                    n += 2000
        except (BrokenPipeError, OSError):
            pass


class Pty:
    """A pseudo-terminal whose slave is the program's standard input and
    output, with the program as the session leader in the foreground."""

    def __init__(self, rows=24, cols=80):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        mode = termios.tcgetattr(self.slave)
        mode[3] &= ~termios.TOSTOP
        termios.tcsetattr(self.slave, termios.TCSANOW, mode)
        self.output = bytearray()
        self.stop = threading.Event()
        self.reader = threading.Thread(target=drain, args=(self.master, self.output, self.stop),
                                       daemon=True)
        self.reader.start()

    def mode(self):
        return termios.tcgetattr(self.slave)

    def spawn(self, args, cwd):
        def controlling_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        env = dict(os.environ, TERM="xterm")
        return subprocess.Popen(
            [SIFTONE] + args, cwd=cwd, env=env, stdin=self.slave, stdout=self.slave,
            stderr=subprocess.PIPE, start_new_session=True, preexec_fn=controlling_terminal)

    def close(self):
        self.stop.set()
        self.reader.join(5)
        os.close(self.master)
        os.close(self.slave)


def raw(mode):
    return not (mode[3] & termios.ICANON) and not (mode[3] & termios.ECHO)


class Signals(Case):
    SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    def start_redirected(self, args):
        console = bytearray()
        proc = subprocess.Popen([SIFTONE] + args, cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        stop = threading.Event()
        reader = threading.Thread(target=drain, args=(proc.stdout.fileno(), console, stop),
                                  daemon=True)
        reader.start()
        return proc, console, stop, reader

    def finish(self, proc, stop, reader):
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            self.fail("the signal did not end the run")
        stop.set()
        reader.join(5)
        return proc.returncode, proc.stderr.read()

    def test_redirected_while_waiting_for_input(self):
        # Eight lines arrive, then the input trickles no more; every one of
        # them is processed before the signal, and every selected one must
        # be in the output file: also the first line of the run of equal
        # lines that is still open when the signal comes.
        for sig in self.SIGNALS:
            with self.subTest(signal=sig.name):
                fifo = self.fresh_fifo()
                proc, console, stop, reader = self.start_redirected(
                    ["in.fifo", "out.txt", "/OVERWRITE", "/COL", "1", "13"])
                feeder = Feeder(fifo, data=numbered_lines(5) + crlf("run", "run", "run"))
                feeder.start()
                wait_for(lambda: b"Records in      8" in console, what="eight records")
                proc.send_signal(sig)
                status, err = self.finish(proc, stop, reader)
                feeder.release.set()
                feeder.join(5)
                self.assertEqual(status, 128 + sig)
                self.assertEqual(read(self.path("out.txt")), numbered_lines(5) + crlf("run"))
                self.assertNotIn(b": Done", console)
                self.assertNoSanitizerReport(err)

    def fresh_fifo(self):
        """A new FIFO in.fifo in the test directory (one left by an earlier
        subtest is removed first)."""
        fifo = self.path("in.fifo")
        if os.path.exists(fifo):
            os.unlink(fifo)
        os.mkfifo(fifo)
        return fifo

    def assertCompletePrefix(self, data):
        """The output is lines 0..k-1 of the input, each complete."""
        k = len(data) // 15
        self.assertGreater(k, 0)
        self.assertEqual(data, numbered_lines(k))

    def test_redirected_in_full_flow(self):
        for sig in self.SIGNALS:
            with self.subTest(signal=sig.name):
                fifo = self.fresh_fifo()
                if os.path.exists(self.path("out.txt")):
                    os.unlink(self.path("out.txt"))
                proc, console, stop, reader = self.start_redirected(["in.fifo", "out.txt", "/Q"])
                feeder = Feeder(fifo)
                feeder.start()
                wait_for(lambda: os.path.exists(self.path("out.txt")) and
                         os.path.getsize(self.path("out.txt")) > 2_000_000,
                         what="the output to grow")
                proc.send_signal(sig)
                status, err = self.finish(proc, stop, reader)
                feeder.release.set()
                feeder.join(5)
                self.assertEqual(status, 128 + sig)
                self.assertCompletePrefix(read(self.path("out.txt")))
                self.assertNoSanitizerReport(err)

    def test_on_a_terminal(self):
        # Ctrl-C is typed on the terminal (its driver sends SIGINT to the
        # foreground job); SIGTERM and SIGHUP come from outside.
        for sig in self.SIGNALS:
            with self.subTest(signal=sig.name):
                fifo = self.fresh_fifo()
                pty = Pty()
                try:
                    before = pty.mode()
                    proc = pty.spawn(["in.fifo", "out.txt", "/OVERWRITE", "/COL", "1", "13"],
                                     self.dir)
                    feeder = Feeder(fifo, count=5)
                    feeder.start()
                    wait_for(lambda: b"Records in      5" in pty.output, what="five records")
                    self.assertTrue(raw(pty.mode()), "the run did not take the terminal")
                    if sig == signal.SIGINT:
                        os.write(pty.master, b"\x03")
                    else:
                        proc.send_signal(sig)
                    try:
                        proc.wait(timeout=30)
                    except subprocess.TimeoutExpired:
                        proc.kill()
                        proc.wait()
                        self.fail("the signal did not end the run")
                    feeder.release.set()
                    feeder.join(5)
                    self.assertEqual(proc.returncode, 128 + sig)
                    self.assertEqual(pty.mode(), before)
                    self.assertEqual(read(self.path("out.txt")), numbered_lines(5))
                    self.assertNoSanitizerReport(proc.stderr.read())
                finally:
                    pty.close()

    def test_on_a_terminal_in_full_flow(self):
        pty = Pty()
        try:
            before = pty.mode()
            write(self.path("in.txt"), numbered_lines(3_000_000))
            proc = pty.spawn(["in.txt", "out.txt", "/OVERWRITE"], self.dir)
            wait_for(lambda: os.path.exists(self.path("out.txt")) and
                     os.path.getsize(self.path("out.txt")) > 1_000_000, what="the output")
            os.write(pty.master, b"\x03")
            proc.wait(timeout=30)
            self.assertEqual(proc.returncode, 128 + signal.SIGINT)
            self.assertEqual(pty.mode(), before)
            self.assertCompletePrefix(read(self.path("out.txt")))
            self.assertNoSanitizerReport(proc.stderr.read())
        finally:
            pty.close()

    def test_while_waiting_for_a_key(self):
        # At the overwrite prompt, the pager and the fatal report's last
        # pause the run blocks for a key; a signal ends it there too, and
        # the existing output file is left alone.
        waits = {
            "overwrite prompt": (["in.txt", "out.txt"], b"(O,A,Q)? "),
            "help pager": (["/?"], b"-- more --"),
            "fatal report": (["in.txt", "/dev/full", "/OVERWRITE"], b"Hit any key"),
        }
        for label, (args, prompt) in waits.items():
            for sig in self.SIGNALS:
                with self.subTest(wait=label, signal=sig.name):
                    write(self.path("in.txt"), crlf("new"))
                    write(self.path("out.txt"), crlf("old"))
                    pty = Pty()
                    try:
                        before = pty.mode()
                        proc = pty.spawn(args, self.dir)
                        wait_for(lambda: prompt in pty.output, what=repr(prompt))
                        if sig == signal.SIGINT:
                            os.write(pty.master, b"\x03")
                        else:
                            proc.send_signal(sig)
                        proc.wait(timeout=30)
                        self.assertEqual(proc.returncode, 128 + sig)
                        self.assertEqual(pty.mode(), before)
                        self.assertEqual(read(self.path("out.txt")), crlf("old"))
                        self.assertNoSanitizerReport(proc.stderr.read())
                    finally:
                        pty.close()


class Descriptors(Case):
    """Standard descriptors closed or broken: the output file is still
    complete and correct."""

    def setUp(self):
        super().setUp()
        # Lines that begin with Esc: read as keys, they would end the run.
        self.input = b"".join(b"\x1b%06d\r\n" % i for i in range(200000))
        write(self.path("in.txt"), self.input)

    def closing(self, *fds):
        def close():
            for fd in fds:
                os.close(fd)
        return close

    def test_closed_descriptors(self):
        cases = {
            "stdout closed": (1,),
            "stdin closed": (0,),
            "stdin and stdout closed": (0, 1),
            "all three closed": (0, 1, 2),
        }
        for label, fds in cases.items():
            with self.subTest(label):
                if os.path.exists(self.path("out.txt")):
                    os.unlink(self.path("out.txt"))
                proc = subprocess.run(
                    [SIFTONE, "in.txt", "out.txt"], cwd=self.dir, stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    preexec_fn=self.closing(*fds), timeout=120)
                self.assertEqual(proc.returncode, 0, proc.stdout[-300:])
                self.assertEqual(read(self.path("out.txt")), self.input)
                if 1 not in fds:
                    self.assertTrue(proc.stdout.endswith(b": Done\n"))
                if 2 not in fds:
                    self.assertNoSanitizerReport(proc.stderr)

    def test_reader_of_standard_output_gone(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            proc = subprocess.run(
                [SIFTONE, "in.txt", "out.txt"], cwd=self.dir, stdin=subprocess.DEVNULL,
                stdout=write_end, stderr=subprocess.PIPE, timeout=120)
        finally:
            os.close(write_end)
        # Not killed by SIGPIPE; the data is whole, so the run counts as done.
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(read(self.path("out.txt")), self.input)
        self.assertNoSanitizerReport(proc.stderr)

    def test_reader_goes_away_halfway(self):
        proc = subprocess.Popen([SIFTONE, "in.txt", "out.txt"], cwd=self.dir,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        proc.stdout.read(4096)
        proc.stdout.close()
        proc.wait(timeout=120)
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(read(self.path("out.txt")), self.input)
        self.assertNoSanitizerReport(proc.stderr.read())


BACKGROUND_HELPER = r"""
import fcntl, json, os, signal, sys, termios, time
result, argv = sys.argv[1], sys.argv[2:]
os.setsid()
fcntl.ioctl(0, termios.TIOCSCTTY, 0)
# This helper is the foreground job of the terminal; the run is a job of
# its own, in the background, as after "siftone ... &" in a shell.
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.execv(argv[0], argv)
try:
    os.setpgid(pid, pid)
except OSError:
    pass
state, deadline = None, time.time() + 60
while state is None:
    done, status = os.waitpid(pid, os.WUNTRACED | os.WNOHANG)
    if done and os.WIFSTOPPED(status):
        state = {"stopped": os.WSTOPSIG(status)}
    elif done:
        state = {"status": os.waitstatus_to_exitcode(status)}
    elif time.time() > deadline:
        state = {"hung": True}
    else:
        time.sleep(0.01)
if "status" not in state:
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
with open(result, "w") as f:
    json.dump(state, f)
"""


JOB_CONTROL_HELPER = r"""
import fcntl, json, os, signal, sys, termios, time
result, resumed, then, argv = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
# A shell with job control, reduced to its moves: the run is started as
# the foreground job, stopped by Ctrl-Z (SIGTSTP to its group), then
# continued in the background (bg) or in the foreground (fg).
os.setsid()
fcntl.ioctl(0, termios.TIOCSCTTY, 0)
for s in (signal.SIGTTOU, signal.SIGTTIN, signal.SIGTSTP):
    signal.signal(s, signal.SIG_IGN)
go_r, go_w = os.pipe()
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    for s in (signal.SIGTTOU, signal.SIGTTIN, signal.SIGTSTP):
        signal.signal(s, signal.SIG_DFL)
    os.close(go_w)
    os.read(go_r, 1)
    os.execv(argv[0], argv)
os.setpgid(pid, pid)
os.tcsetpgrp(0, pid)
os.write(go_w, b"x")
shell_mode = termios.tcgetattr(0)
log = {}
def is_raw():
    return not termios.tcgetattr(0)[3] & termios.ICANON
deadline = time.time() + 10
while not is_raw() and time.time() < deadline:
    time.sleep(0.01)
log["raw while running"] = is_raw()
os.killpg(pid, signal.SIGTSTP)
_, status = os.waitpid(pid, os.WUNTRACED)
log["stopped by Ctrl-Z"] = os.WIFSTOPPED(status)
os.tcsetpgrp(0, os.getpgrp())
log["mode given back at the stop"] = termios.tcgetattr(0) == shell_mode
if then == "fg":
    os.tcsetpgrp(0, pid)
os.killpg(pid, signal.SIGCONT)
time.sleep(0.3)
log["raw after continuing"] = is_raw()
open(resumed, "w").close()
deadline = time.time() + 30
while True:
    done, status = os.waitpid(pid, os.WUNTRACED | os.WNOHANG)
    if done and os.WIFSTOPPED(status):
        log["stopped again by"] = os.WSTOPSIG(status)
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        break
    if done:
        log["status"] = os.waitstatus_to_exitcode(status)
        break
    if time.time() > deadline:
        log["hung"] = True
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        break
    time.sleep(0.01)
os.tcsetpgrp(0, os.getpgrp())
log["mode at the end"] = termios.tcgetattr(0) == shell_mode
with open(result, "w") as f:
    json.dump(log, f)
"""


class JobControl(Case):
    """Ctrl-Z during a run gives the terminal back; the run then goes on
    in the foreground (raw mode again) or in the background (terminal left
    alone, never stopped again)."""

    def stop_and_continue(self, then):
        import json
        fifo = self.path("in.fifo")
        os.mkfifo(fifo)
        feeder = Feeder(fifo, count=5)
        feeder.start()
        pty = Pty()
        try:
            result, resumed = self.path("result.json"), self.path("resumed")
            env = dict(os.environ, TERM="xterm")
            proc = subprocess.Popen(
                [sys.executable, "-c", JOB_CONTROL_HELPER, result, resumed, then, SIFTONE,
                 "in.fifo", "out.txt", "/COL", "1", "13"],
                cwd=self.dir, env=env, stdin=pty.slave, stdout=pty.slave,
                stderr=subprocess.PIPE)
            wait_for(lambda: os.path.exists(resumed), timeout=60, what="the continue")
            feeder.release.set()  # the input ends: the run can finish
            _, err = proc.communicate(timeout=120)
            with open(result) as f:
                log = json.load(f)
        finally:
            feeder.release.set()
            pty.close()
        self.assertNoSanitizerReport(err)
        return log

    def test_continued_in_the_foreground(self):
        log = self.stop_and_continue("fg")
        self.assertEqual(log, {"raw while running": True, "stopped by Ctrl-Z": True,
                               "mode given back at the stop": True,
                               "raw after continuing": True, "status": 0,
                               "mode at the end": True})
        self.assertEqual(read(self.path("out.txt")), numbered_lines(5))

    def test_continued_in_the_background(self):
        # Continued in the background, the run must not touch the terminal
        # again, even at its very end (SIGTTOU would stop it).
        log = self.stop_and_continue("bg")
        self.assertEqual(log, {"raw while running": True, "stopped by Ctrl-Z": True,
                               "mode given back at the stop": True,
                               "raw after continuing": False, "status": 0,
                               "mode at the end": True})
        self.assertEqual(read(self.path("out.txt")), numbered_lines(5))


class BackgroundJob(Case):
    """Standard input is the terminal, but the run is in the background:
    the terminal is not ours to change. The run reads no keys from it,
    leaves its mode alone, and is never stopped for touching it."""

    def run_in_background(self, args):
        import json
        pty = Pty()
        try:
            before = pty.mode()
            result = self.path("result.json")
            env = dict(os.environ, TERM="xterm")
            proc = subprocess.run(
                [sys.executable, "-c", BACKGROUND_HELPER, result, SIFTONE] + args,
                cwd=self.dir, env=env, stdin=pty.slave, stdout=pty.slave,
                stderr=subprocess.PIPE, timeout=120)
            with open(result) as f:
                state = json.load(f)
            self.assertEqual(pty.mode(), before)
            return state, proc.stderr, bytes(pty.output)
        finally:
            pty.close()

    def test_a_whole_run(self):
        write(self.path("in.txt"), numbered_lines(20000))
        state, err, _ = self.run_in_background(["in.txt", "out.txt"])
        self.assertEqual(state, {"status": 0})
        self.assertEqual(read(self.path("out.txt")), numbered_lines(20000))
        self.assertNoSanitizerReport(err)

    def test_a_question_that_cannot_be_answered(self):
        # No key can come: the overwrite prompt ends the run as when
        # redirected input has ended, and the file is left as it was.
        write(self.path("in.txt"), crlf("new"))
        write(self.path("out.txt"), crlf("old"))
        state, err, _ = self.run_in_background(["in.txt", "out.txt"])
        self.assertEqual(state, {"status": 2})
        self.assertEqual(read(self.path("out.txt")), crlf("old"))
        self.assertNoSanitizerReport(err)

    def test_a_fatal_report(self):
        write(self.path("in.txt"), crlf("a"))
        state, err, out = self.run_in_background(["in.txt", "/dev/full", "/OVERWRITE"])
        self.assertEqual(state, {"status": 1})
        self.assertIn(b"Disk full in module SIFTONE", out)
        self.assertNoSanitizerReport(err)


if __name__ == "__main__":
    unittest.main()
