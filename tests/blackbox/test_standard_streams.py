"""The standard streams as the files of a run, through the real binary: "-"
and the other names of standard input and output in pipelines, standard
output redirected to a file, outputs that hold nothing to overwrite (a FIFO,
/dev/null), and the keys from the terminal (a pseudo-terminal) while the
data come through a pipe, or no keys at all without a terminal."""
import fcntl
import os
import select
import subprocess
import termios
import threading
import time
import unittest

import harness
from harness import SIFTONE, TITLE, TestCase, crlf, wait_for

QUESTION = b"Output file OUT.TXT already exists.\nOverwrite, Append to, or Quit (O,A,Q)? "


def lf(*lines):
    return b"".join((line.encode("latin-1") if isinstance(line, str) else line) + b"\n"
                    for line in lines)


def numbered(count, start=0):
    return b"".join(b"line %07d\n" % i for i in range(start, start + count))


def environment():
    env = dict(os.environ)
    env.pop("TERM", None)
    return env


class Case(TestCase):
    def run_siftone(self, args, stdin=None, stdout=None, wrapper=None):
        """A run without a controlling terminal (a session of its own);
        `stdin` is bytes or None for /dev/null, `stdout` a file to hand it.
        Returns (status, standard output, standard error), the times of day
        as hh:mm:ss."""
        result = harness.run(args, stdin=stdin, cwd=self.dir, stdout=stdout, preexec=os.setsid,
                             wrapper=wrapper, timeout=120)
        return (result.status, result.console,
                harness.TIME_RE.sub(rb"hh:mm:ss: \1", result.stderr))


def console(name_in, name_out, records, dups, written):
    """A redirected console of a run under /Q to its normal end."""
    shown = (TITLE + b"Input file name:  %s\nOutput file name: %s\n" % (name_in, name_out) +
             b"Writing out UNIQUE\nhh:mm:ss: Begin: \n")
    final = b"Records in %6d   Dups %7d   Written %6d\n" % (records, dups, written)
    return shown + final + b"\nhh:mm:ss: Done\n"


class Pipelines(Case):
    DATA = lf("a", "b", "b", "\x1b", "c")  # a byte 27 would be Esc if read as a key
    # Byte 27 sorts below "b": the run after it came back.
    BACK = harness.came_back(b"standard input", 1)

    def test_dash_as_the_input(self):
        status, out, err = self.run_siftone(["-", "out.txt", "/LF", "/Q"], stdin=self.DATA)
        self.assertEqual(status, 0, out)
        self.assertEqual(self.read("out.txt"), lf("a", "b", "\x1b", "c"))
        self.assertEqual(out, console(b"-", b"OUT.TXT", 5, 1, 4))
        self.assertEqual(err, self.BACK)

    def test_dash_as_the_output(self):
        self.write("in.txt", self.DATA)
        # /-SILENT: the console of a run whose output is standard output.
        status, out, err = self.run_siftone(["in.txt", "-", "/LF", "/Q", "/-SILENT"])
        self.assertEqual(status, 0, err)
        self.assertEqual(out, lf("a", "b", "\x1b", "c"))
        self.assertEqual(err, console(b"IN.TXT", b"-", 5, 1, 4) + harness.came_back(b"in.txt", 1))

    def test_both(self):
        status, out, err = self.run_siftone(["-", "-", "/LF", "/Q", "/-SILENT"], stdin=self.DATA)
        self.assertEqual(status, 0, err)
        self.assertEqual(out, lf("a", "b", "\x1b", "c"))
        self.assertEqual(err, console(b"-", b"-", 5, 1, 4) + self.BACK)

    def test_dos_text_through_a_pipeline(self):
        status, out, err = self.run_siftone(["-", "-", "/-SILENT"], stdin=crlf("a", "a", "b"))
        self.assertEqual(status, 0, err)
        self.assertEqual(out, crlf("a", "b"))
        self.assertIn(b"Input file name:  -\nOutput file name: -\n", err)

    def test_other_names_of_the_streams(self):
        # The names are shown as given; nothing of the data is taken as keys.
        data = numbered(3000) + self.DATA
        expected = numbered(3000) + lf("a", "b", "\x1b", "c")
        for name_in, name_out in [("/dev/stdin", "-"), ("-", "/dev/stdout"),
                                  ("/proc/self/fd/0", "/proc/self/fd/1"),
                                  ("/dev/stdin", "/dev/stdout")]:
            with self.subTest(name_in=name_in, name_out=name_out):
                status, out, err = self.run_siftone([name_in, name_out, "/LF", "/Q", "/-SILENT"],
                                                    stdin=data)
                self.assertEqual(status, 0, err)
                self.assertEqual(out, expected)
                # "a" after the numbered lines, and byte 27 after "b", came back.
                name = b"standard input" if name_in == "-" else name_in.encode()
                self.assertEqual(err, console(name_in.upper().encode(), name_out.upper().encode(),
                                              3005, 1, 3004) + harness.came_back(name, 2))

    def test_a_long_pipeline(self):
        data = b"".join(b"%05d\n" % (i // 3) for i in range(30000))
        producer = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        first = subprocess.Popen([SIFTONE, "-", "-", "/LF", "/Q", "/DUP"], stdin=producer.stdout,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 env=environment(), start_new_session=True)
        second = subprocess.Popen([SIFTONE, "-", "-", "/LF", "/Q"], stdin=first.stdout,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  env=environment(), start_new_session=True)
        producer.stdout.close()
        first.stdout.close()
        feeder = threading.Thread(target=lambda: (producer.stdin.write(data),
                                                  producer.stdin.close()), daemon=True)
        feeder.start()
        out = second.communicate(timeout=60)[0]
        self.assertEqual([producer.wait(60), first.wait(60), second.returncode], [0, 0, 0])
        self.assertEqual(out, b"".join(b"%05d\n" % i for i in range(10000)))

    def test_lines_arrive_as_they_come(self):
        # A writer that waits for the lines it wrote to come out of the run
        # before it writes more, as a reader of `tail -f | siftone - -` does:
        # a run that held them until more input came would never end.
        for args, output in ((["/LF"], "pipe"), (["/LF", "/COUNT"], "pipe"),
                             (["/NUL"], "file"), ([], "pipe"), (["/LF", "/THREADS=3"], "pipe"),
                             (["/NUL", "/THREADS=2"], "file")):
            with self.subTest(args=args, output=output):
                end = b"\0" if "/NUL" in args else b"\n" if "/LF" in args else b"\r\n"
                out_path = os.path.join(self.dir, "out.txt")
                sink = open(out_path, "wb") if output == "file" else subprocess.PIPE
                run = subprocess.Popen([SIFTONE, "-", "-", "/Q"] + args, stdin=subprocess.PIPE,
                                       stdout=sink, stderr=subprocess.DEVNULL, env=environment(),
                                       start_new_session=True)
                self.addCleanup(run.kill)
                got = b""
                kept = []
                for word in (b"one", b"one", b"two", b"three"):
                    run.stdin.write(word + end)
                    run.stdin.flush()
                    if "/COUNT" in args:
                        continue  # a run's line waits for the run's end
                    if word not in kept:
                        kept.append(word)
                    expected = b"".join(w + end for w in kept)
                    if output == "pipe":
                        while len(got) < len(expected):
                            ready, _, _ = select.select([run.stdout], [], [], 20)
                            self.assertTrue(ready, f"{expected!r} not written while the input waits")
                            chunk = os.read(run.stdout.fileno(), 4096)
                            self.assertTrue(chunk, "the run ended early")
                            got += chunk
                        self.assertEqual(got, expected)
                    else:
                        wait_for(lambda: open(out_path, "rb").read() == expected,
                                 what="the lines written so far")
                run.stdin.close()
                rest = run.stdout.read() if output == "pipe" else b""
                self.assertEqual(run.wait(60), 0)
                if output == "file":
                    sink.close()
                    got = open(out_path, "rb").read()
                if "/COUNT" in args:
                    self.assertEqual(got + rest, b"      2 one\n      1 two\n      1 three\n")
                else:
                    self.assertEqual(got + rest, b"one" + end + b"two" + end + b"three" + end)


class StandardOutputToAFile(Case):
    def test_data_and_console_unmixed(self):
        # The shell's file, opened for writing from the start or for
        # appending: the data go where standard output stands, after what
        # was there, and the console goes to standard error.
        self.write("in.txt", lf("a", "a", "b"))
        for name in ["/dev/stdout", "-", "/proc/self/fd/1", "result.txt"]:
            for append in (False, True):
                with self.subTest(name=name, append=append):
                    self.write("result.txt", b"header\n")
                    with open(self.path("result.txt"), "ab" if append else "r+b") as f:
                        if not append:
                            f.truncate(0)
                        status, _, err = self.run_siftone(["in.txt", name, "/LF", "/-SILENT"],
                                                          stdout=f)
                    self.assertEqual(status, 0, err)
                    self.assertEqual(self.read("result.txt"),
                                     (b"header\n" if append else b"") + lf("a", "b"))
                    self.assertTrue(err.startswith(TITLE), err)
                    self.assertIn(b"Output file name: %s\n" % name.upper().encode(), err)
                    self.assertNotIn(b"already exists", err)

    def test_the_input_as_standard_output(self):
        # Appending the output to the input would feed it: refused before
        # anything is written.
        data = lf("a", "b")
        self.write("in.txt", data)
        for name in ["-", "/dev/stdout"]:
            with self.subTest(name=name):
                with open(self.path("in.txt"), "ab") as f:
                    status, _, err = self.run_siftone(["in.txt", name, "/LF", "/-SILENT"],
                                                      stdout=f)
                self.assertEqual(status, 1)
                self.assertRegex(err, rb"\nFile already open in module SIFTONE  at address ")
                self.assertEqual(self.read("in.txt"), data)

    def test_standard_input_as_the_output(self):
        data = lf("a", "b")
        self.write("in.txt", data)
        status, out, _ = self.run_siftone(["-", "in.txt", "/LF", "/OVERWRITE"],
                                          wrapper=["sh", "-c", 'exec "$@" <in.txt', "sh"])
        self.assertEqual(status, 1)
        self.assertIn(b"\nFile already open in module SIFTONE  at address ", out)
        self.assertEqual(self.read("in.txt"), data)


class NothingToOverwrite(Case):
    SWITCHES = [[], ["/OVERASK"], ["/-OVERWRITE"], ["/OVERWRITE"], ["/APPEND"]]

    def test_a_fifo_is_written_without_a_question(self):
        self.write("in.txt", lf("a", "a", "b"))
        os.mkfifo(self.path("out.fifo"))
        for switches in self.SWITCHES:
            with self.subTest(switches=switches):
                got = []

                def read_fifo():
                    with open(self.path("out.fifo"), "rb") as fifo:
                        got.append(fifo.read())

                reader = threading.Thread(target=read_fifo, daemon=True)
                reader.start()
                # No keys: a question would end the run with status 2.
                status, out, _ = self.run_siftone(["in.txt", "out.fifo", "/LF", "/Q"] + switches)
                reader.join(30)
                self.assertEqual(status, 0, out)
                self.assertEqual(got, [lf("a", "b")])
                self.assertEqual(out, console(b"IN.TXT", b"OUT.FIFO", 3, 1, 2))

    def test_dev_null_without_a_question(self):
        self.write("in.txt", crlf("a"))
        for switches in self.SWITCHES:
            with self.subTest(switches=switches):
                status, out, _ = self.run_siftone(["in.txt", "/dev/null", "/Q"] + switches)
                self.assertEqual(status, 0, out)
                self.assertEqual(out, console(b"IN.TXT", b"/DEV/NULL", 1, 0, 1))

    def test_a_regular_file_still_asks(self):
        self.write("in.txt", lf("a"))
        self.write("out.txt", b"old\n")
        status, out, _ = self.run_siftone(["in.txt", "out.txt", "/LF"])
        self.assertEqual(status, 2)
        self.assertTrue(out.endswith(QUESTION), out)
        status, out, _ = self.run_siftone(["in.txt", "out.txt", "/LF", "/-OVERWRITE"])
        self.assertEqual(status, 2)
        self.assertTrue(out.endswith(b"Output file already exists.  Specify /OVERWRITE next "
                                     b"time\n"), out)
        self.assertEqual(self.read("out.txt"), b"old\n")


def controlling(pty):
    """For preexec: a session of its own with the Pty as its controlling
    terminal, while standard input and output stay what they are."""
    name = os.ttyname(pty.slave)

    def take():
        os.setsid()
        fd = os.open(name, os.O_RDWR)
        fcntl.ioctl(fd, termios.TIOCSCTTY, 0)
        os.close(fd)

    return take


class KeysFromTheTerminal(Case):
    def start(self, args, pty, **options):
        """Starts a run whose data come through a pipe (Running.send) and
        whose controlling terminal is the Pty."""
        running = harness.start(args, stdin=harness.PIPE, cwd=self.dir,
                                preexec=controlling(pty), **options)
        self.addCleanup(running.stop)
        return running

    # The console (standard output here) shown on the terminal.
    ON_THE_TERMINAL = ["sh", "-c", 'exec "$@" >/dev/tty', "sh"]

    def test_the_prompt_is_answered_at_the_terminal(self):
        # The data come through a pipe; the question waits for a key, which
        # comes from the terminal, not from the data.
        for key, expected, status in [(b"o", lf("a", "b"), 0),
                                      (b"a", b"old\n" + lf("a", "b"), 0),
                                      (b"q", b"old\n", 2)]:
            with self.subTest(key=key), harness.Pty() as pty:
                self.write("out.txt", b"old\n")
                before = pty.mode()
                running = self.start(["-", "out.txt", "/LF", "/Q"], pty,
                                     wrapper=self.ON_THE_TERMINAL)
                running.send(lf("a", "b"))
                running.close_input()
                shown = QUESTION.replace(b"\n", b"\r\n")
                wait_for(lambda: shown in bytes(pty.output), what="the question")
                pty.type(key)
                result = running.wait(30)
                pty.settle()
                self.assertEqual(result.status, status)
                self.assertIn(shown + key + b"\r\n", bytes(pty.output))
                self.assertEqual(self.read("out.txt"), expected)
                self.assertEqual(pty.mode(), before)  # the terminal given back

    def test_no_keys_while_the_console_is_elsewhere(self):
        # The console captured (standard output, or standard error beside
        # the data on standard output): nobody sees the question, and the
        # terminal may belong to another program of the pipeline. No key
        # is read there and its mode is left alone; the question ends as at
        # the end of redirected input.
        for args, wrapper in [(["-", "out.txt", "/LF"], None),
                              (["-", "-", "/LF"], ["sh", "-c", 'exec "$@" 2>err.txt', "sh"])]:
            with self.subTest(args=args), harness.Pty() as pty:
                self.write("out.txt", b"old\n")
                before = pty.mode()
                running = self.start(args, pty, wrapper=wrapper)
                try:  # the question, with no key to answer it, may end the run first
                    running.send(lf("a", "b"))
                    running.close_input()
                except BrokenPipeError:
                    pass
                result = running.wait(30)
                pty.type(b"x")
                self.assertEqual(pty.mode(), before)
                if args[1] == "-":
                    self.assertEqual(result.status, 0)
                    self.assertEqual(result.raw, lf("a", "b"))
                else:
                    self.assertEqual(result.status, 2)
                    self.assertTrue(result.console.endswith(QUESTION), result.console)
                    self.assertEqual(self.read("out.txt"), b"old\n")

    def test_escape_at_the_terminal_stops_the_run(self):
        # Keys are looked at between records: the data keep coming until the
        # run has seen the Esc.
        with harness.Pty() as pty:
            running = self.start(["-", "out.txt", "/LF"], pty, wrapper=self.ON_THE_TERMINAL)
            running.send(numbered(10))
            wait_for(lambda: b"Records in     10" in bytes(pty.output), what="ten records")
            pty.type(b"\x1b")
            sent = 10
            try:
                while running.proc.poll() is None and sent < 2000000:
                    running.send(numbered(1000, sent))
                    sent += 1000
            except BrokenPipeError:
                pass
            try:
                running.close_input()
            except BrokenPipeError:
                pass
            result = running.wait(60)
            pty.settle()
        self.assertEqual(result.status, 3)
        self.assertIn(b"Escape pressed.  Aborting...\r\n", bytes(pty.output))
        written = self.read("out.txt")
        self.assertTrue(written.startswith(numbered(10)))
        # The data never ended while the run lasted (the message says Esc
        # ended it); every line sent may have been taken before the key was.
        self.assertLessEqual(len(written), len(numbered(sent)))
        self.assertEqual(written, numbered(written.count(b"\n")))

    def test_escape_with_the_data_on_the_terminal(self):
        # Standard output and standard error are the terminal that gives
        # the keys: the output is closed before the closing lines, so that
        # no data line comes after them, on either pass. (pass, arguments;
        # the one pass reads the data from a pipe, the keys from the
        # controlling terminal; the parallel pass a regular file, the keys
        # from standard input, the terminal.)
        self.write("big.txt", numbered(1_000_000))  # 16 MB: longer than the Esc takes
        both_on_the_terminal = ["sh", "-c", 'exec "$@" >/dev/tty 2>&1', "sh"]
        # (/-SILENT: the console of a run whose output is standard output.)
        for label, args in [("one pass", ["-", "-", "/LF", "/Q", "/-SILENT"]),
                            ("parallel pass", ["big.txt", "-", "/LF", "/Q", "/-SILENT"])]:
            with self.subTest(label), harness.Pty() as pty:
                piped = args[0] == "-"
                if piped:
                    running = self.start(args, pty, wrapper=both_on_the_terminal)
                else:
                    running = harness.start(args, cwd=self.dir, terminal=pty,
                                            wrapper=both_on_the_terminal)
                    self.addCleanup(running.stop)
                sent = 0
                try:
                    while True:
                        if piped:
                            running.send(numbered(1000, sent))
                            sent += 1000
                        if b"line 0000999\r\n" in bytes(pty.output):
                            break
                        self.assertLess(sent, 2000000, "no data on the terminal")
                        time.sleep(0 if piped else 0.01)
                    pty.type(b"\x1b")
                    while piped and running.proc.poll() is None and sent < 2000000:
                        running.send(numbered(1000, sent))
                        sent += 1000
                    if piped:
                        running.close_input()
                except BrokenPipeError:
                    pass
                result = running.wait(60)
                pty.settle()
                shown = bytes(pty.output)
                self.assertEqual(result.status, 3)
                escape = shown.index(b"Escape pressed.  Aborting...\r\n")
                self.assertRegex(shown[escape:],
                                 rb"^Escape pressed\.  Aborting\.\.\.\r\n\d\d:\d\d:\d\d: Done\r\n$")
                # Before the message: the data, their last line whole.
                self.assertRegex(shown[escape - 40:escape], rb"\r\nline \d{7}\r\n$")

    def test_data_typed_at_the_terminal(self):
        # Standard input is the terminal and carries the data: its lines are
        # not taken as keys, and Ctrl-D ends them.
        with harness.Pty() as pty:
            running = harness.start(["-", "out.txt", "/LF"], cwd=self.dir, terminal=pty)
            self.addCleanup(running.stop)
            wait_for(lambda: b"Begin:" in running.output, what="the Begin line")
            pty.type(b"a\na\nb\n\x1b\n")
            wait_for(lambda: b"Records in      4" in running.output, what="four records")
            pty.type(b"\x04")
            self.assertEqual(running.wait(30).status, 0)
        self.assertEqual(self.read("out.txt"), lf("a", "b", "\x1b"))

    def test_the_console_on_a_terminal_and_the_data_on_standard_output(self):
        # Standard error is the terminal (the wrapper points it there).
        with harness.Pty() as pty:
            running = self.start(["-", "-", "/LF", "/-SILENT"], pty, env={"TERM": "xterm"},
                                 wrapper=["sh", "-c", 'exec "$@" 2>/dev/tty', "sh"])
            running.send(lf("a", "a", "b"))
            running.close_input()
            result = running.wait(30)
            pty.settle()
            shown = bytes(pty.output)
        self.assertEqual(result.status, 0)
        self.assertEqual(result.raw, lf("a", "b"))
        self.assertEqual(result.stderr, b"")
        self.assertTrue(shown.startswith(b"\x1b[H\x1b[2J" + TITLE.replace(b"\n", b"\r\n")),
                        shown)
        self.assertIn(b": Done", shown)


class NoTerminal(Case):
    def test_no_keys(self):
        # The data come through a pipe and there is no terminal: the run
        # goes on, and the question ends as at the end of redirected input.
        self.write("out.txt", b"old\n")
        status, out, _ = self.run_siftone(["-", "out.txt", "/LF"], stdin=lf("a"))
        self.assertEqual(status, 2)
        self.assertTrue(out.endswith(QUESTION), out)
        self.assertEqual(self.read("out.txt"), b"old\n")
        data = numbered(5000) + lf("\x1b")
        status, out, err = self.run_siftone(["-", "-", "/LF"], stdin=data)
        self.assertEqual(status, 0, err)
        self.assertEqual(out, data)

    def test_the_help_is_written_whole(self):
        # No terminal: no one to press a key, so no stop.
        status, out, err = self.run_siftone(["-", "out.txt", "/HELP"], stdin=b"xxxx")
        self.assertEqual(status, 0)
        self.assertEqual(out, TITLE + harness.HELP_PAGE1 + harness.HELP_PAGE2 +
                         harness.HELP_PAGE3)


if __name__ == "__main__":
    unittest.main()
