"""Drives the real siftone binary inside tmux, a real terminal emulator.

Each Pane is a private tmux server (its own socket) with one window of a
fixed size and no status line. The program runs under a small shell
wrapper in that window's pseudo-terminal, so standard input and standard
output are the terminal, as when a user types the command. The wrapper
records `stty -g` before and after the run and the exit status in a
control directory, then sleeps so that the final screen can still be read.

tmux makes its own pseudo-terminal: the tests need no terminal of their own
and run with standard input from /dev/null and TERM unset.
"""
import errno
import fcntl
import itertools
import os
import re
import shlex
import shutil
import subprocess
import sys
import termios
import time
import unittest

# The shared harness: the binary's path, the help pages, the directory
# fixture and the recording of runs.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "blackbox"))
import harness  # noqa: E402

SIFTONE = harness.SIFTONE
TMUX = shutil.which("tmux")

TITLE = "SIFTONE         Last revised 03/22/93      Press Esc to abort early"
ESCAPE_MESSAGE = "Escape pressed.  Aborting..."
MORE_PROMPT = "-- more -- -- press any key, Esc to abort"
OVERWRITE_QUESTION = "Overwrite, Append to, or Quit (O,A,Q)? "

TIME_RE = re.compile(r"^\d\d:\d\d:\d\d: (Begin:|Done)")

# The help pages, shared with the black-box tests.
HELP_PAGES = [page.decode("latin-1").split("\n")[:-1]
              for page in (harness.HELP_PAGE1, harness.HELP_PAGE2,
                           harness.HELP_PAGE3)]

_counter = itertools.count()


def require_tmux():
    harness.skip_unless(TMUX is not None, "tmux")


def progress(records, dups, written):
    """The progress line for three counts (each narrow enough for its field)."""
    return "Records in %6d   Dups %7d   Written %6d" % (records, dups, written)


def untimed(row):
    """The row with the time of day of a Begin or Done line as hh:mm:ss."""
    return TIME_RE.sub(r"hh:mm:ss: \1", row)


def begin_row(rows):
    """The index of the Begin line."""
    return next(i for i, row in enumerate(rows)
                if untimed(row) == "hh:mm:ss: Begin:")


class ScreenModel:
    """What a terminal shows when text is written with line ends, the cursor
    is saved once (ESC 7) and every progress line is written at the saved
    position (ESC 8) followed by a line end; the bottom row's line end
    scrolls the screen up by one row. Trailing blanks are not kept."""

    def __init__(self, height):
        self.height = height
        self.rows = [""] * height
        self.row = 0
        self.saved = 0

    def _line_end(self):
        if self.row == self.height - 1:
            del self.rows[0]
            self.rows.append("")
        else:
            self.row += 1

    def line(self, text=""):
        # The text overwrites the row from column 1; the rest of it stays.
        self.rows[self.row] = text + self.rows[self.row][len(text):]
        self._line_end()

    def save_cursor(self):
        self.saved = self.row

    def progress_line(self, text):
        self.row = self.saved
        self.line(text)


class Pane:
    """One tmux server with one window of `width` x `height` cells."""

    def __init__(self, width=80, height=25):
        require_tmux()
        self.width = width
        self.height = height
        self.socket = "siftone-%d-%d" % (os.getpid(), next(_counter))
        self.control = harness.make_tempdir("siftone-tmux-")
        self.started = False
        self.run_args = None
        self.run_cwd = None
        self.typed = []  # what keys() and type() sent, for the record
        self.recorded = False

    # -- the tmux server ---------------------------------------------------

    def _tmux(self, *args, check=True):
        env = dict(os.environ)
        env.pop("TMUX", None)  # never talk to a tmux the tests run inside
        proc = subprocess.run(
            [TMUX, "-L", self.socket, "-f", os.devnull] + list(args),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=env, timeout=30)
        if check and proc.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (
                args[0], proc.stderr.decode(errors="replace")))
        return proc.stdout.decode("utf-8", errors="replace")

    def start(self, args, cwd, before="", hold=False, after="", redirect=""):
        """Runs siftone with `args` (a list of str) in `cwd`.

        `redirect` is put after the command (for example "</dev/null").
        `before` and `after` are shell commands run in the pane before and
        after the program; with `hold` the wrapper waits until release() is
        called before starting the program, so that keys can be typed ahead.
        """
        ctl = self.control
        lines = [
            "trap : INT",  # Ctrl-C must end the program, not the wrapper
            "stty -g > %s/before" % ctl,
            before,
        ]
        if hold:
            lines += [
                "echo HOLDING",
                "while [ ! -e %s/go ]; do sleep 0.02; done" % ctl,
            ]
        lines += [
            " ".join(shlex.quote(word) for word in [SIFTONE] + list(args))
            + " " + redirect,
            "status=$?",
            "stty -g > %s/after" % ctl,
            "echo $status > %s/status.tmp" % ctl,
            "mv %s/status.tmp %s/status" % (ctl, ctl),
            after,
            "exec sleep 600",
        ]
        script = os.path.join(ctl, "run.sh")
        with open(script, "w") as f:
            f.write("\n".join(line for line in lines if line) + "\n")
        self._tmux("start-server", ";",
                   "set-option", "-g", "status", "off", ";",
                   "set-option", "-g", "history-limit", "0", ";",
                   "new-session", "-d", "-s", "siftone",
                   "-x", str(self.width), "-y", str(self.height),
                   "-c", cwd, "/bin/sh " + shlex.quote(script))
        self.started = True
        self.run_args = list(args)
        self.run_cwd = cwd

    def tty(self):
        """The pane's terminal device."""
        return self._tmux("display-message", "-p", "-t", "siftone",
                          "#{pane_tty}").strip()

    def pending_input(self):
        """The bytes typed into the pane's terminal that nobody has read."""
        fd = os.open(self.tty(), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            count = fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0")
        finally:
            os.close(fd)
        return int.from_bytes(count, sys.byteorder)

    def process_group(self):
        """The process group of the wrapper and the program (the pane's
        process leads it)."""
        return int(self._tmux("display-message", "-p", "-t", "siftone",
                              "#{pane_pid}"))

    def release(self):
        """Lets a wrapper started with `hold` run the program."""
        open(os.path.join(self.control, "go"), "w").close()

    def close(self):
        if self.started:
            self._tmux("kill-server", check=False)
            self.started = False
        shutil.rmtree(self.control, ignore_errors=True)

    # -- keys ----------------------------------------------------------------

    def keys(self, *names):
        """Sends tmux key names (Enter, Escape, Up, F5, C-c, ...)."""
        self.typed.append(["keys"] + list(names))
        self._tmux("send-keys", "-t", "siftone", *names)

    def type(self, text):
        """Sends `text` as typed characters."""
        self.typed.append(["type", text])
        self._tmux("send-keys", "-t", "siftone", "-l", text)

    # -- the screen ------------------------------------------------------------

    def screen(self):
        """The visible rows, trailing blanks removed, exactly `height` of them."""
        text = self._tmux("capture-pane", "-p", "-t", "siftone")
        rows = [row.rstrip() for row in text.split("\n")][:self.height]
        return rows + [""] * (self.height - len(rows))

    def cells(self):
        """The visible rows as lists of (character, foreground, background,
        bold): colours are SGR numbers (None for the terminal's default)."""
        text = self._tmux("capture-pane", "-p", "-e", "-t", "siftone")
        return parse_sgr_rows(text)[:self.height]

    def wait_for(self, predicate, timeout=10.0, what=None):
        """Polls the screen until predicate(rows) is true; returns the rows."""
        deadline = time.monotonic() + harness.scaled(timeout)
        while True:
            rows = self.screen()
            if predicate(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s" % (
                    what or "the screen", "\n".join(rows)))
            time.sleep(0.02)

    def wait_text(self, text, timeout=10.0):
        """Waits until some row contains `text`; returns the rows."""
        return self.wait_for(lambda rows: any(text in row for row in rows),
                             timeout, repr(text))

    # -- the ending --------------------------------------------------------------

    def status(self):
        """The exit status, or None while the program runs."""
        try:
            with open(os.path.join(self.control, "status")) as f:
                return int(f.read())
        except FileNotFoundError:
            return None

    def wait_exit(self, timeout=20.0):
        """Waits for the program to end; returns its exit status."""
        deadline = time.monotonic() + harness.scaled(timeout)
        while self.status() is None:
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end; screen:\n%s"
                                     % "\n".join(self.screen()))
            time.sleep(0.02)
        if not self.recorded:
            self.recorded = True
            harness.record_terminal_run(
                self.run_args, {}, list(self.typed), self.status(),
                "\n".join(untimed(row) for row in self.screen()), self.run_cwd)
        return self.status()

    def modes(self):
        """`stty -g` before and after the run, in this pane's terminal."""
        with open(os.path.join(self.control, "before")) as f:
            before = f.read()
        with open(os.path.join(self.control, "after")) as f:
            after = f.read()
        return before, after


class FifoFeeder:
    """Feeds the input file through a named pipe, so that a run lasts as
    long as the test wants. Lines are "%07d" CR LF, all different."""

    def __init__(self, path):
        self.path = path
        self.fd = None
        self.sent = 0
        os.mkfifo(path)

    def connect(self, timeout=10.0):
        """Opens the writing end once the program has opened the reading
        end (or waits in its open)."""
        deadline = time.monotonic() + harness.scaled(timeout)
        while True:
            try:
                self.fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError as error:
                if error.errno != errno.ENXIO or time.monotonic() > deadline:
                    raise
                time.sleep(0.01)
        flags = fcntl.fcntl(self.fd, fcntl.F_GETFL)
        fcntl.fcntl(self.fd, fcntl.F_SETFL, flags & ~os.O_NONBLOCK)

    def send(self, count):
        """Writes `count` more lines; False once the program has gone."""
        data = b"".join(b"%07d\r\n" % i
                        for i in range(self.sent, self.sent + count))
        while data:
            try:
                data = data[os.write(self.fd, data):]
            except BrokenPipeError:
                return False
        self.sent += count
        return True

    def lines(self, count):
        return b"".join(b"%07d\r\n" % i for i in range(count))

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


_SGR_RE = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_sgr_rows(text):
    """Turns capture-pane -e output into rows of cells. The attribute state
    carries over from row to row, as tmux writes only the changes."""
    fg = bg = None
    bold = False
    rows = []
    for line in text.split("\n"):
        row = []
        pos = 0
        for match in _SGR_RE.finditer(line):
            row += [(c, fg, bg, bold) for c in line[pos:match.start()]]
            pos = match.end()
            params = [int(p) if p else 0 for p in re.split("[;:]", match.group(1))]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg = bg = None
                    bold = False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg = p
                elif p == 39:
                    fg = None
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    bg = p
                elif p == 49:
                    bg = None
                elif p in (38, 48) and i + 1 < len(params):
                    # 38;5;n or 38;2;r;g;b
                    value = ("%d;5;%d" % (p, params[i + 2])
                             if params[i + 1] == 5 and i + 2 < len(params)
                             else "%d;2" % p)
                    if p == 38:
                        fg = value
                    else:
                        bg = value
                    i += 2 if params[i + 1] == 5 else 4
                i += 1
        row += [(c, fg, bg, bold) for c in line[pos:]]
        rows.append(row)
    return rows


class PaneTest(harness.TestCase):
    """A test case with a fresh working directory (self.dir, from the
    harness) and panes that are torn down after each test."""

    def setUp(self):
        require_tmux()

    def pane(self, width=80, height=25):
        pane = Pane(width, height)
        self.addCleanup(pane.close)
        return pane

    def assertModesRestored(self, pane):
        before, after = pane.modes()
        self.assertEqual(before, after, "terminal mode not restored")
