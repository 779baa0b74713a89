"""Faults the run must survive: a full disk, missing or read-only places,
unreadable input, the output being the input under another name, no memory
for a line, terminating signals (redirected and on a terminal), closed or
broken standard descriptors, and a terminal that is not ours.

Each test checks what happened to the data: the output file (or the input
file it must not touch), the console's last words and the exit status.
"""
import os
import re
import resource
import signal
import sys
import threading
import unittest

import harness
from harness import Pty, TestCase, crlf, raw_mode, sanitized_build, wait_for

FATAL_RE = re.compile(rb"\n([^\n]*) in module SIFTONE  at address [0-9A-F]{4}:[0-9A-F]{4}\n")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def numbered_lines(count, start=0):
    return b"".join(b"line %08d\r\n" % i for i in range(start, start + count))


class Case(TestCase):
    def siftone(self, args, stdin=None, timeout=120, **kwargs):
        """A run in the test's directory, standard input /dev/null unless
        given."""
        return harness.run(args, cwd=self.dir, stdin=stdin, timeout=timeout, **kwargs)

    def start(self, args, **kwargs):
        kwargs.setdefault("stdin", None)
        running = harness.start(args, cwd=self.dir, **kwargs)
        self.addCleanup(running.stop)
        return running

    def assertFatal(self, console, cause):
        found = FATAL_RE.findall(console)
        self.assertEqual(found, [cause], console.decode("latin-1"))


class FullDisk(Case):
    def test_stops_at_the_first_failed_write(self):
        # The input is a FIFO that stays open: a program that read the whole
        # input before giving up would wait here for ever.
        fifo = self.path("in.fifo")
        os.mkfifo(fifo)
        running = self.start(["in.fifo", "/dev/full", "/OVERWRITE", "/Q"])
        with open(fifo, "wb") as writer:
            try:
                writer.write(numbered_lines(100000))  # 1.5 MB, more than any buffer
                writer.flush()
            except BrokenPipeError:
                pass
            result = running.wait(30, "the run went on reading after the disk was full")
        self.assertEqual(result.status, 1)
        self.assertFatal(result.raw, b"Disk full")
        self.assertNotIn(b": Done", result.raw)
        self.assertNoSanitizerReport(result.stderr)

    def test_failure_at_the_final_flush(self):
        write(self.path("in.txt"), crlf("a", "b", "c"))
        result = self.siftone(["in.txt", "/dev/full", "/OVERWRITE"])
        self.assertEqual(result.status, 1)
        self.assertFatal(result.raw, b"Disk full")
        # The failure surfaced at the close: no final progress line, no Done.
        self.assertNotIn(b": Done", result.raw)
        # Redirected, the console shows no progress before the closing counts.
        self.assertRegex(result.raw, rb"Begin: \n\nDisk full in module SIFTONE  at address "
                              rb"[0-9A-F]{4}:[0-9A-F]{4}\n$")
        self.assertNoSanitizerReport(result.stderr)


class Places(Case):
    def test_output_in_a_missing_directory(self):
        write(self.path("in.txt"), crlf("a"))
        result = self.siftone(["in.txt", "nodir/out.txt"])
        self.assertEqual(result.status, 1)
        self.assertFatal(result.raw, b"Path not found")
        self.assertFalse(os.path.exists(self.path("nodir")))
        self.assertNoSanitizerReport(result.stderr)

    def test_read_only_output_file(self):
        user = self.unprivileged_user()
        old = crlf("keep me") + b"\x1a"
        for switch in ("/OVERWRITE", "/APPEND"):
            with self.subTest(switch=switch):
                write(self.path("in.txt"), crlf("new"))
                write(self.path("out.txt"), old)
                os.chmod(self.path("out.txt"), 0o444)
                result = self.siftone(["in.txt", "out.txt", switch], user=user)
                self.assertEqual(result.status, 1)
                self.assertFatal(result.raw, b"Permission denied")
                self.assertEqual(read(self.path("out.txt")), old)
                self.assertNoSanitizerReport(result.stderr)

    def test_output_in_a_read_only_directory(self):
        user = self.unprivileged_user()
        write(self.path("in.txt"), crlf("a"))
        os.mkdir(self.path("locked"))
        os.chmod(self.path("locked"), 0o555)
        result = self.siftone(["in.txt", "locked/out.txt"], user=user)
        self.assertEqual(result.status, 1)
        self.assertFatal(result.raw, b"Permission denied")
        self.assertEqual(os.listdir(self.path("locked")), [])
        self.assertNoSanitizerReport(result.stderr)

    def test_unreadable_input(self):
        user = self.unprivileged_user()
        write(self.path("in.txt"), crlf("secret"))
        os.chmod(self.path("in.txt"), 0o000)
        result = self.siftone(["in.txt", "out.txt"], user=user)
        self.assertEqual(result.status, 2)
        self.assertIn(b"Input file name:  IN.TXT\nInput data file not found\n", result.raw)
        self.assertFalse(os.path.exists(self.path("out.txt")))
        self.assertNoSanitizerReport(result.stderr)

    def test_input_that_fails_to_read(self):
        # Reading a process's memory from offset 0 fails with EIO: a read
        # error of the input after it was opened. Nothing was written, so
        # the appended file keeps its end-of-file mark.
        old = crlf("old") + b"\x1a"
        write(self.path("out.txt"), old)
        result = self.siftone(["/proc/self/mem", "out.txt", "/APPEND"])
        self.assertEqual(result.status, 1)
        self.assertFatal(result.raw, b"Device I/O error")
        self.assertEqual(read(self.path("out.txt")), old)
        self.assertNoSanitizerReport(result.stderr)

    def test_input_that_is_a_directory(self):
        os.mkdir(self.path("dir"))
        result = self.siftone(["dir", "out.txt"])
        self.assertEqual(result.status, 2)
        self.assertIn(b"Input data file not found\n", result.raw)
        self.assertNoSanitizerReport(result.stderr)

    def test_output_that_is_a_directory(self):
        write(self.path("in.txt"), crlf("a"))
        os.mkdir(self.path("dir"))
        result = self.siftone(["in.txt", "dir", "/OVERWRITE"])
        self.assertEqual(result.status, 1)
        self.assertEqual(len(FATAL_RE.findall(result.raw)), 1, result.raw)
        self.assertEqual(os.listdir(self.path("dir")), [])
        self.assertNoSanitizerReport(result.stderr)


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
                    result = self.siftone(args, stdin=keys)
                    self.assertEqual(result.status, 1, result.raw)
                    self.assertFatal(result.raw, b"File already open")
                    self.assertEqual(read(self.path("in.txt")), self.INPUT)
                    self.assertNoSanitizerReport(result.stderr)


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

        result = self.siftone(["in.txt", "out.txt", "/Q"], preexec=low_memory)
        os.unlink(self.path("in.txt"))
        self.assertEqual(result.status, 1)
        self.assertFatal(result.raw, b"Out of string space")
        self.assertEqual(read(self.path("out.txt")), crlf("first", "second"))
        self.assertNoSanitizerReport(result.stderr)


# ---------------------------------------------------------------- signals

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


class Signals(Case):
    SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    def test_redirected_while_waiting_for_input(self):
        # Eight lines arrive, then the input trickles no more; every one of
        # them is processed before the signal, and every selected one must
        # be in the output file: also the first line of the run of equal
        # lines that is still open when the signal comes.
        for sig in self.SIGNALS:
            with self.subTest(signal=sig.name):
                fifo = self.fresh_fifo()
                # The console on a terminal of plain lines shows each record
                # as it is done.
                pty = harness.plain_pty()
                self.addCleanup(pty.close)
                running = self.start(["in.fifo", "out.txt", "/OVERWRITE", "/COL", "1", "13"],
                                     terminal=pty, env={"TERM": "dumb"})
                feeder = Feeder(fifo, data=numbered_lines(5) + crlf("run", "run", "run"))
                feeder.start()
                wait_for(lambda: b"Records in      8" in running.output, what="eight records")
                running.send_signal(sig)
                result = running.wait(30, "the signal did not end the run")
                feeder.release.set()
                feeder.join(5)
                self.assertEqual(result.status, 128 + sig)
                self.assertEqual(read(self.path("out.txt")), numbered_lines(5) + crlf("run"))
                self.assertNotIn(b": Done", result.raw)
                self.assertNoSanitizerReport(result.stderr)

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
                running = self.start(["in.fifo", "out.txt", "/Q"])
                feeder = Feeder(fifo)
                feeder.start()
                wait_for(lambda: os.path.exists(self.path("out.txt")) and
                         os.path.getsize(self.path("out.txt")) > 2_000_000,
                         what="the output to grow")
                running.send_signal(sig)
                result = running.wait(30, "the signal did not end the run")
                feeder.release.set()
                feeder.join(5)
                self.assertEqual(result.status, 128 + sig)
                self.assertCompletePrefix(read(self.path("out.txt")))
                self.assertNoSanitizerReport(result.stderr)

    def test_on_a_terminal(self):
        # Ctrl-C is typed on the terminal (its driver sends SIGINT to the
        # foreground job); SIGTERM and SIGHUP come from outside.
        for sig in self.SIGNALS:
            with self.subTest(signal=sig.name):
                fifo = self.fresh_fifo()
                with Pty() as pty:
                    before = pty.mode()
                    running = self.start(["in.fifo", "out.txt", "/OVERWRITE", "/COL", "1", "13"],
                                         terminal=pty)
                    feeder = Feeder(fifo, count=5)
                    feeder.start()
                    wait_for(lambda: b"Records in      5" in pty.output, what="five records")
                    self.assertTrue(raw_mode(pty.mode()), "the run did not take the terminal")
                    if sig == signal.SIGINT:
                        pty.type(b"\x03")
                    else:
                        running.send_signal(sig)
                    result = running.wait(30, "the signal did not end the run")
                    feeder.release.set()
                    feeder.join(5)
                    self.assertEqual(result.status, 128 + sig)
                    self.assertEqual(pty.mode(), before)
                    self.assertEqual(read(self.path("out.txt")), numbered_lines(5))
                    self.assertNoSanitizerReport(result.stderr)

    def test_on_a_terminal_in_full_flow(self):
        # The input never ends (a FIFO fed without end), so the run is still
        # in full flow when Ctrl-C comes, however fast or loaded the machine.
        with Pty() as pty:
            before = pty.mode()
            fifo = self.fresh_fifo()
            running = self.start(["in.fifo", "out.txt", "/OVERWRITE"], terminal=pty)
            feeder = Feeder(fifo)
            feeder.start()
            wait_for(lambda: os.path.exists(self.path("out.txt")) and
                     os.path.getsize(self.path("out.txt")) > 1_000_000, what="the output")
            pty.type(b"\x03")
            result = running.wait(30)
            feeder.release.set()
            feeder.join(5)
            self.assertEqual(result.status, 128 + signal.SIGINT)
            self.assertEqual(pty.mode(), before)
            self.assertCompletePrefix(read(self.path("out.txt")))
            self.assertNoSanitizerReport(result.stderr)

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
                    with Pty() as pty:
                        before = pty.mode()
                        running = self.start(args, terminal=pty)
                        wait_for(lambda: prompt in pty.output, what=repr(prompt))
                        if sig == signal.SIGINT:
                            pty.type(b"\x03")
                        else:
                            running.send_signal(sig)
                        result = running.wait(30)
                        self.assertEqual(result.status, 128 + sig)
                        self.assertEqual(pty.mode(), before)
                        self.assertEqual(read(self.path("out.txt")), crlf("old"))
                        self.assertNoSanitizerReport(result.stderr)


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
                result = self.siftone(["in.txt", "out.txt"], preexec=self.closing(*fds))
                self.assertEqual(result.status, 0, result.raw[-300:])
                self.assertEqual(read(self.path("out.txt")), self.input)
                if 1 not in fds:
                    self.assertTrue(result.raw.endswith(b": Done\n"))
                if 2 not in fds:
                    self.assertNoSanitizerReport(result.stderr)

    def test_reader_of_standard_output_gone(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = self.siftone(["in.txt", "out.txt"], stdout=write_end)
        finally:
            os.close(write_end)
        # Not killed by SIGPIPE; the data is whole, so the run counts as done.
        self.assertEqual(result.status, 0)
        self.assertEqual(read(self.path("out.txt")), self.input)
        self.assertNoSanitizerReport(result.stderr)

    def test_reader_goes_away_halfway(self):
        read_end, write_end = os.pipe()
        try:
            running = self.start(["in.txt", "out.txt"], stdout=write_end)
        finally:
            os.close(write_end)
        got = b""
        while len(got) < 4096:
            chunk = os.read(read_end, 4096 - len(got))
            if not chunk:
                break
            got += chunk
        os.close(read_end)
        result = running.wait(120)
        self.assertEqual(result.status, 0)
        self.assertEqual(read(self.path("out.txt")), self.input)
        self.assertNoSanitizerReport(result.stderr)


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
        with Pty() as pty:
            try:
                result, resumed = self.path("result.json"), self.path("resumed")
                running = self.start(
                    ["in.fifo", "out.txt", "/COL", "1", "13"], terminal=pty, controlling=False,
                    wrapper=[sys.executable, "-c", JOB_CONTROL_HELPER, result, resumed, then])
                wait_for(lambda: os.path.exists(resumed), timeout=60, what="the continue")
                feeder.release.set()  # the input ends: the run can finish
                err = running.wait(120).stderr
                with open(result) as f:
                    log = json.load(f)
            finally:
                feeder.release.set()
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
        with Pty() as pty:
            before = pty.mode()
            result = self.path("result.json")
            run = self.siftone(args, terminal=pty, controlling=False,
                               wrapper=[sys.executable, "-c", BACKGROUND_HELPER, result])
            with open(result) as f:
                state = json.load(f)
            self.assertEqual(pty.mode(), before)
            return state, run.stderr, run.raw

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
