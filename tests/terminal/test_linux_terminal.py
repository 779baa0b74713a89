"""The terminal as Linux users have it, in tmux: Alt keys in a run, at the
pager and at the overwrite prompt; small windows (80x20, 40x10, 20x5): the
pager stops every screenful and the progress line keeps its row; resizes
during a run; Ctrl-Z, then fg or bg, during a run and at each prompt, in
an interactive shell with job control."""
import fcntl
import os
import shlex
import shutil
import struct
import subprocess
import termios
import threading
import time
import unittest

import harness
from tmuxpane import (ESCAPE_MESSAGE, HELP_PAGES, MORE_PROMPT, OVERWRITE_QUESTION,
                      SIFTONE, TITLE, TMUX, FifoFeeder, PaneTest, begin_row,
                      progress, require_tmux, untimed)

BRIGHT_WHITE, BLACK = 97, 40


def pages():
    return [[line.rstrip() for line in page] for page in HELP_PAGES]


class WrappingScreen:
    """What a terminal of `width` x `height` shows when text is written
    with line ends and auto-wrap: a character written past the last column
    goes to the next row, and a line end or a wrap on the bottom row
    scrolls the screen. The cursor can be saved once and the progress line
    written at the saved row (cut to the width, or whole for the last)."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.rows = [""] * height
        self.row = self.column = self.saved = 0

    def _down(self):
        if self.row == self.height - 1:  # the saved row stays where it is
            del self.rows[0]
            self.rows.append("")
        else:
            self.row += 1

    def text(self, text):
        for char in text:
            if self.column == self.width:  # the pending wrap
                self._down()
                self.column = 0
            row = self.rows[self.row].ljust(self.column)
            self.rows[self.row] = row[:self.column] + char + row[self.column + 1:]
            self.column += 1

    def line(self, text=""):
        self.text(text)
        self._down()
        self.column = 0

    def save_cursor(self):
        self.saved = self.row

    def progress_line(self, text, whole=False):
        self.row, self.column = self.saved, 0
        self.line(text if whole else text[:self.width])

    def shown(self):
        return [row.rstrip() for row in self.rows]


def wrapped(lines, width):
    """The rows that `lines` take at `width`."""
    rows = []
    for line in lines:
        rows += [line[i:i + width] for i in range(0, max(len(line), 1), width)]
    return [row.rstrip() for row in rows]


class AltKeysTest(PaneTest):
    def test_alt_keys_do_not_end_a_run(self):
        feeder = FifoFeeder(self.path("in.txt"))
        self.addCleanup(feeder.close)
        pane = self.pane()
        pane.start(["in.txt", "out.txt"], self.dir)
        feeder.connect()
        pane.wait_text("Begin:")
        feeder.send(1000)
        pane.wait_text(progress(1000, 0, 1000))
        for key in ["M-q", "M-x", "M-1", "M-[", "M-O", "F11", "F12"]:
            pane.keys(key)
            time.sleep(0.05)
            feeder.send(1000)
        while pane.pending_input():
            feeder.send(100)
        feeder.send(1000)
        sent = feeder.sent
        feeder.close()
        self.assertEqual(pane.wait_exit(), 0)
        rows = pane.screen()
        rows = rows[begin_row(rows):]
        self.assertEqual([untimed(row) for row in rows[1:4]],
                         [progress(sent, 0, sent), "", "hh:mm:ss: Done"])
        self.assertEqual(self.read("out.txt"), feeder.lines(sent))
        self.assertModesRestored(pane)

    def test_alt_keys_go_on_at_the_pager(self):
        first = [TITLE] + pages()[0] + [MORE_PROMPT]
        second = pages()[1] + [MORE_PROMPT]
        for key in ["M-x", "M-q", "M-1", "F12"]:
            with self.subTest(key=key):
                pane = self.pane()
                pane.start(["/?"], self.dir)
                pane.wait_for(lambda rows: rows[:len(first)] == first, what="first stop")
                pane.keys(key)
                pane.wait_for(lambda rows: rows[:len(second)] == second, what="page 2")
                pane.keys(key)
                self.assertEqual(pane.wait_exit(), 0)
                self.assertEqual(pane.screen()[:len(pages()[2])], pages()[2])
                self.assertModesRestored(pane)
                pane.close()

    def test_alt_keys_ask_again_at_the_prompt(self):
        # Alt+Q and Alt+A are no answers (NUL and scan codes 16 and 30);
        # F11 is scan code 133, not a printable character.
        echoes = [("M-q", " ^P"), ("M-a", " ^^"), ("M-n", " 1"), ("F11", " ?"), ("o", "o")]
        self.write("in.txt", b"alpha\r\nbeta\r\n")
        self.write("out.txt", b"old\r\n")
        pane = self.pane(height=30)
        pane.start(["in.txt", "out.txt"], self.dir)
        asked = OVERWRITE_QUESTION.rstrip()
        for count, (key, _) in enumerate(echoes, 1):
            pane.wait_for(lambda rows: sum(row.startswith(asked) for row in rows) == count,
                          what="question %d" % count)
            pane.keys(key)
        self.assertEqual(pane.wait_exit(), 0)
        rows = pane.screen()
        echoed = [row[len(OVERWRITE_QUESTION):] for row in rows if row.startswith(asked)]
        self.assertEqual(echoed, [echo for _, echo in echoes])
        self.assertEqual(self.read("out.txt"), b"alpha\r\nbeta\r\n")
        self.assertModesRestored(pane)


class SmallWindowTest(PaneTest):
    SIZES = [(80, 20), (40, 10), (20, 5)]

    def test_pager_stops_every_screenful(self):
        message = [TITLE, "Input file name:  NOTHERE.TXT", "Input data file not found"]
        for width, height in self.SIZES:
            with self.subTest(size="%dx%d" % (width, height)):
                prompt = wrapped([MORE_PROMPT], width)
                room = height - len(prompt)
                contents = [wrapped(message + pages()[0], width), wrapped(pages()[1], width),
                            wrapped(pages()[2], width)]
                # Whether every line fits above the prompt on its own.
                fits = all(len(wrapped([line], width)) <= room
                           for line in message + sum(pages(), []))
                pane = self.pane(width, height)
                pane.start(["nothere.txt", "out.txt"], self.dir)
                page, seen, stops = 0, 0, 0
                message_seen = False
                while True:
                    rows = pane.wait_for(
                        lambda rows: pane.status() is not None or any(
                            rows[i:i + len(prompt)] == prompt for i in range(height)),
                        what="a stop")
                    if pane.status() is not None:
                        break
                    stops += 1
                    at = next(i for i in range(height) if rows[i:i + len(prompt)] == prompt)
                    self.assertEqual(rows[at + len(prompt):], [""] * (height - at - len(prompt)))
                    above = rows[:at]
                    shown = wrapped(["Input data file not found"], width)
                    message_seen |= any(above[i:i + len(shown)] == shown
                                        for i in range(len(above)))
                    content = contents[page]
                    if fits:
                        # The rows above the prompt continue the page from
                        # where the last stop left it, or from its start.
                        ends = [end for end in range(len(above), len(content) + 1)
                                if content[end - len(above):end] == above
                                and end - len(above) <= seen]
                        self.assertTrue(ends, "rows above stop %d:\n%s" % (stops, "\n".join(rows)))
                        seen = ends[0]
                        if seen == len(content):
                            page, seen = page + 1, 0
                    pane.keys("Enter")
                    pane.wait_for(lambda shown: shown != rows or pane.status() is not None,
                                  what="the key taken")
                    time.sleep(0.1)  # the next stop's rows written whole
                self.assertEqual(pane.wait_exit(), 2)
                self.assertTrue(message_seen)
                self.assertGreater(stops, 2)
                # The page's last rows, then the line on standard error.
                final = pane.screen()
                line = wrapped(["siftone: nothere.txt: No such file or directory"], width)
                last = (contents[2] + line)[-(height - 1):]
                self.assertEqual(final[:len(last)], last)
                self.assertModesRestored(pane)
                pane.close()

    def test_progress_keeps_its_row(self):
        # Also where the progress row is just above the bottom: a line that
        # wrapped would scroll the screen under the saved row.
        records = 3000
        data = b"".join(b"%07d\r\n" % i for i in range(records))
        for width, height in self.SIZES + [(40, 8), (20, 12)]:
            with self.subTest(size="%dx%d" % (width, height)):
                self.write("in.txt", data)
                if os.path.exists(self.path("out.txt")):
                    os.remove(self.path("out.txt"))
                pane = self.pane(width, height)
                pane.start(["in.txt", "out.txt"], self.dir)
                self.assertEqual(pane.wait_exit(), 0)
                screen = WrappingScreen(width, height)
                for line in [TITLE, "Input file name:  IN.TXT", "Output file name: OUT.TXT",
                             "Writing out UNIQUE", "hh:mm:ss: Begin:"]:
                    screen.line(line)
                screen.save_cursor()
                for k in range(1, records + 1):
                    screen.progress_line(progress(k, 0, k))
                screen.progress_line(progress(records, 0, records), whole=True)
                screen.line()
                screen.line("hh:mm:ss: Done")
                self.assertEqual([untimed(row) for row in pane.screen()], screen.shown())
                self.assertModesRestored(pane)
                pane.close()


class ResizeTest(PaneTest):
    def run_with_resizes(self, sizes, args=()):
        feeder = FifoFeeder(self.path("in.txt"))
        self.addCleanup(feeder.close)
        pane = self.pane(80, 25)
        pane.start(["in.txt", "out.txt", "/OVERWRITE"] + list(args), self.dir)
        feeder.connect()
        pane.wait_text("Begin:")
        for width, height in sizes:
            feeder.send(200000)
            if "/Q" not in args:
                pane.wait_text("Records in %6d" % feeder.sent)
            pane._tmux("resize-window", "-t", "siftone", "-x", str(width), "-y", str(height))
            time.sleep(0.2)
        feeder.send(1000000)
        sent = feeder.sent
        feeder.close()
        self.assertEqual(pane.wait_exit(), 0)
        self.assertModesRestored(pane)
        return pane, sent

    def test_final_screen_shows_only_the_right_counts(self):
        # (sizes during the run, /Q)
        cases = [([(40, 25), (132, 25)], False),
                 ([(30, 25), (20, 25), (60, 25)], False),
                 ([(80, 10), (132, 43)], False),
                 ([(40, 25), (132, 25)], True)]
        for sizes, quiet in cases:
            with self.subTest(sizes=sizes, quiet=quiet):
                pane, sent = self.run_with_resizes(sizes, ["/Q"] if quiet else [])
                rows = [untimed(row) for row in pane.screen()]
                begin = begin_row(rows)
                self.assertEqual(rows[begin + 1:begin + 4],
                                 ["Records in %%%d   Dups       0   Written %%%d" % (sent, sent),
                                  "", "hh:mm:ss: Done"])
                self.assertEqual(rows[begin + 4:], [""] * (len(rows) - begin - 4))
                # Nothing of an earlier refresh is left anywhere.
                for index, row in enumerate(rows):
                    if index != begin + 1:
                        for stale in ["Records", "Dups", "Written", "%"]:
                            self.assertNotIn(stale, row, "row %d" % index)
                self.assertEqual(rows[begin - 1], "Writing out UNIQUE")
                pane.close()
                os.remove(self.path("in.txt"))


class ResizeInFullFlowTest(PaneTest):
    """Resizes while the data come as fast as they can be read: refreshes
    written for the old width may reach the terminal after it has
    rewrapped its lines. However the resize falls against the refreshes,
    the final screen holds one progress line, with the right counts."""

    def pty_size(self, pane):
        """The size the pane's pseudo-terminal reports (tmux may set it some
        time after its own screen has taken the new size)."""
        fd = os.open(pane.tty(), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            rows, columns = struct.unpack("HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ,
                                                              b"\0" * 8))[:2]
        finally:
            os.close(fd)
        return columns, rows

    def run_resized(self, sizes, name):
        fifo = self.path(name)
        os.mkfifo(fifo)
        self.addCleanup(os.remove, fifo)
        pane = self.pane(80, 25)
        pane.start([name, "/dev/null"], self.dir)
        fd = os.open(fifo, os.O_WRONLY)
        chunk = b"".join(b"%07d\r\n" % i for i in range(10000))
        stop = threading.Event()
        sent = [0]

        def feed():
            # A write may take only part of the chunk (a signal that comes
            # meanwhile): the rest follows before the chunk's lines count.
            try:
                while not stop.is_set():
                    rest = memoryview(chunk)
                    while rest:
                        rest = rest[os.write(fd, rest):]
                    sent[0] += 10000
            except BrokenPipeError:
                pass
            os.close(fd)

        feeder = threading.Thread(target=feed)
        feeder.start()
        try:
            pane.wait_text("Records in", timeout=20)
            for width, height in sizes:
                # Refreshes keep coming between the resizes.
                seen = sent[0]
                deadline = time.monotonic() + harness.scaled(20)
                while sent[0] < seen + 200000 and time.monotonic() < deadline:
                    time.sleep(0.01)
                pane._tmux("resize-window", "-t", "siftone", "-x", str(width), "-y", str(height))
            # The run goes on until it has been told of the last size: a
            # refresh comes after that.
            deadline = time.monotonic() + harness.scaled(20)
            while self.pty_size(pane) != sizes[-1] and time.monotonic() < deadline:
                time.sleep(0.01)
            seen = sent[0]
            deadline = time.monotonic() + harness.scaled(20)
            while sent[0] < seen + 500000 and time.monotonic() < deadline:
                time.sleep(0.01)
        finally:
            stop.set()
            feeder.join(30)
        self.assertEqual(pane.wait_exit(), 0)
        self.assertModesRestored(pane)
        return pane, sent[0]

    def test_one_progress_line_at_the_end(self):
        cases = [[(40, 25)], [(40, 25), (132, 25)], [(30, 25), (80, 10)], [(60, 25), (30, 25)],
                 [(40, 25), (40, 12), (80, 25)]]
        for number, sizes in enumerate(cases):
            with self.subTest(sizes=sizes):
                pane, sent = self.run_resized(sizes, "in%d.txt" % number)
                width = sizes[-1][0]
                rows = [untimed(row) for row in pane.screen()]
                begin = begin_row(rows)
                # A count wider than its field of 6 is shown whole after "%".
                count = "%%%d" % sent if sent > 999999 else "%6d" % sent
                last = "Records in %s   Dups       0   Written %s" % (count, count)
                shown = wrapped([last], width)
                self.assertEqual(rows[begin + 1:begin + 1 + len(shown) + 2],
                                 shown + ["", "hh:mm:ss: Done"], "\n".join(rows))
                after = begin + 1 + len(shown) + 2
                self.assertEqual(rows[after:], [""] * (len(rows) - after))
                for index, row in enumerate(rows):
                    if not begin < index <= begin + len(shown):
                        for stale in ["Records", "Dups", "Written", "%"]:
                            self.assertNotIn(stale, row, "row %d:\n%s" % (index, "\n".join(rows)))
                self.assertEqual(rows[begin - 1], "Writing out UNIQUE")
                pane.close()


class ShellPane:
    """An interactive bash with job control in a tmux window of its own.

    Every command is typed at the shell's prompt: type() first waits until
    the shell has come back to its prompt since the last command (bash
    notes each prompt in a control file) and its line editor has the
    terminal, so that nothing typed is read, echoed or dropped by the
    program that ran before."""

    def __init__(self, cwd, width=80, height=25):
        require_tmux()
        self.socket = "siftone-job-%d-%d" % (os.getpid(), id(self))
        self.width, self.height = width, height
        self.control = harness.make_tempdir("siftone-shell-")
        self.prompts_file = os.path.join(self.control, "prompts")
        self.prompts_seen = 0
        env = dict(os.environ)
        env.pop("TMUX", None)
        self.env = env
        # The prompt is "$ "; showing it notes it in the control file (a
        # PROMPT_COMMAND would do it too, but bash then loses PIPESTATUS).
        prompt = "$(echo >> %s)$ " % shlex.quote(self.prompts_file)
        self.tmux("start-server", ";", "set-option", "-g", "status", "off", ";",
                  "set-option", "-g", "history-limit", "0", ";",
                  "new-session", "-d", "-s", "job", "-x", str(width), "-y", str(height),
                  "-c", cwd, "env PS1=%s bash --norc --noprofile -i" % shlex.quote(prompt))
        self.wait_for(lambda rows: rows[0] == "$", "the shell")

    def tmux(self, *args):
        return subprocess.run([TMUX, "-L", self.socket, "-f", os.devnull] + list(args),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=self.env, timeout=30,
                              universal_newlines=True).stdout

    def prompts(self):
        """How many prompts the shell has shown."""
        try:
            with open(self.prompts_file) as f:
                return f.read().count("\n")
        except FileNotFoundError:
            return 0

    def line_editor_has_terminal(self):
        """The terminal is in the line editor's mode (not canonical)."""
        fd = os.open(self.tmux("display-message", "-p", "-t", "job", "#{pane_tty}").strip(),
                     os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return not termios.tcgetattr(fd)[3] & termios.ICANON
        finally:
            os.close(fd)

    def wait_for_prompt(self):
        """Waits until the shell has shown a prompt since the last command
        was typed, and its line editor has set the terminal's mode; a
        program that ended in the background may have put the canonical
        mode back under it, so that wait is short."""
        self.wait_for(lambda rows: self.prompts() > self.prompts_seen, "the shell's prompt")
        deadline = time.monotonic() + harness.scaled(2)
        while not self.line_editor_has_terminal() and time.monotonic() < deadline:
            time.sleep(0.01)
        self.prompts_seen = self.prompts()

    def type(self, line):
        """Types `line` and Enter at the shell's prompt. Words that hold a
        character the shell gives a meaning to are quoted by the caller,
        as a user types them ('/?')."""
        self.wait_for_prompt()
        self.tmux("send-keys", "-t", "job", "-l", line)
        self.tmux("send-keys", "-t", "job", "Enter")

    def keys(self, *names):
        self.tmux("send-keys", "-t", "job", *names)

    def screen(self):
        rows = [row.rstrip() for row in self.tmux("capture-pane", "-p", "-t", "job").split("\n")]
        rows = rows[:self.height]
        return rows + [""] * (self.height - len(rows))

    def cells_of(self, text):
        """The attributes of the cells of the last row that shows `text`."""
        from tmuxpane import parse_sgr_rows
        rows = parse_sgr_rows(self.tmux("capture-pane", "-p", "-e", "-t", "job"))
        found = None
        for row in rows:
            line = "".join(cell[0] for cell in row)
            if text in line:
                start = line.index(text)
                found = {cell[1:] for cell in row[start:start + len(text)]}
        return found

    def wait_for(self, predicate, what, timeout=10.0):
        deadline = time.monotonic() + harness.scaled(timeout)
        while True:
            rows = self.screen()
            if predicate(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s"
                                     % (what, "\n".join(rows)))
            time.sleep(0.02)

    def wait_rows(self, count, text, what=None):
        """Waits until `count` rows equal `text`."""
        return self.wait_for(lambda rows: rows.count(text) >= count, what or repr(text))

    def close(self):
        self.tmux("kill-server")
        shutil.rmtree(self.control, ignore_errors=True)


class JobControlTest(harness.TestCase):
    COMMAND = shlex.quote(SIFTONE)
    # Typed as a user types it: unquoted, the shell would take /? for a
    # pattern and give the names of one character at the root instead.
    HELP = COMMAND + " " + shlex.quote("/?")

    def setUp(self):
        require_tmux()
        self.shell = ShellPane(self.dir)
        self.addCleanup(self.shell.close)
        self.shell.type("stty -g > before")
        self.shell.wait_for(lambda rows: rows[1] == "$", "the prompt")

    def finish(self, status=0):
        """After the program has ended: its status, and the terminal's mode
        as it was before."""
        self.shell.type("s=$?; stty -g > after; echo status=$s")
        self.shell.wait_for(lambda rows: "status=%d" % status in rows, "the status")
        with open(self.path("before")) as before, open(self.path("after")) as after:
            self.assertEqual(before.read(), after.read(), "terminal mode not restored")

    def stop(self):
        self.shell.keys("C-z")
        return self.shell.wait_for(lambda rows: any(row.startswith("[1]+  Stopped")
                                                    for row in rows), "the stop")

    def start_run(self):
        feeder = FifoFeeder(self.path("in.txt"))
        self.addCleanup(feeder.close)
        self.shell.type(self.COMMAND + " in.txt out.txt")
        feeder.connect()
        self.shell.wait_for(lambda rows: any(untimed(r) == "hh:mm:ss: Begin:" for r in rows),
                            "Begin")
        feeder.send(1000)
        self.shell.wait_rows(1, progress(1000, 0, 1000))
        return feeder

    def test_run_stopped_then_fg(self):
        feeder = self.start_run()
        self.stop()
        self.shell.type("fg")
        self.shell.wait_rows(1, self.COMMAND + " in.txt out.txt")
        feeder.send(1000)
        feeder.close()
        rows = self.shell.wait_for(lambda rows: any(untimed(r) == "hh:mm:ss: Done" for r in rows),
                                   "Done")
        # Below the shell's lines: the progress row anchored again, then the
        # closing lines; the progress row of before the stop keeps its counts.
        at = rows.index(self.COMMAND + " in.txt out.txt")
        self.assertEqual([untimed(row) for row in rows[at + 1:at + 4]],
                         [progress(2000, 0, 2000), "", "hh:mm:ss: Done"])
        self.assertEqual(rows[begin_row(rows) + 1], progress(1000, 0, 1000))
        self.assertTrue(rows[begin_row(rows) + 3].startswith("[1]+  Stopped"))
        self.assertEqual(sum("Records in" in row for row in rows), 2)
        self.finish()
        self.assertEqual(self.read_out(), feeder.lines(2000))

    def read_out(self):
        return self.read("out.txt")

    def test_run_stopped_then_bg(self):
        feeder = self.start_run()
        self.stop()
        self.shell.type("bg")
        self.shell.wait_for(lambda rows: any(row.startswith("[1]+ ") and row.endswith("&")
                                             for row in rows), "bg")
        for _ in range(5):
            feeder.send(1000)
            time.sleep(0.05)
        self.shell.type("echo typed at the shell")
        rows = self.shell.wait_rows(1, "typed at the shell")
        # No refresh while in the background: what the user typed stays
        # where it was typed, and the only counts are those of before.
        self.assertEqual(sum("Records in" in row for row in rows), 1)
        self.assertIn("$ echo typed at the shell", rows)
        self.shell.type("fg")
        self.shell.wait_rows(1, self.COMMAND + " in.txt out.txt")
        feeder.send(1000)
        self.shell.wait_rows(1, progress(7000, 0, 7000))
        # Back in the foreground without a continue, the keys are read
        # again: Esc ends the run.
        self.shell.keys("Escape")
        deadline = time.monotonic() + harness.scaled(20)
        while time.monotonic() < deadline and not any(ESCAPE_MESSAGE in row
                                                      for row in self.shell.screen()):
            if not feeder.send(100):
                break
            time.sleep(0.02)
        rows = self.shell.wait_for(lambda rows: any(untimed(r) == "hh:mm:ss: Done" for r in rows),
                                   "Done")
        at = rows.index(self.COMMAND + " in.txt out.txt")
        written = int(rows[at + 1].split()[-1])
        self.assertGreaterEqual(written, 7000)
        self.assertEqual([untimed(row) for row in rows[at + 1:at + 4]],
                         [progress(written, 0, written), ESCAPE_MESSAGE, "hh:mm:ss: Done"])
        self.assertEqual(rows.index("typed at the shell"), rows.index("$ echo typed at the shell") + 1)
        self.finish(3)
        self.assertEqual(self.read_out(), feeder.lines(written))

    def test_run_ends_in_the_background(self):
        feeder = self.start_run()
        self.stop()
        self.shell.type("bg")
        self.shell.wait_rows(1, "$")
        feeder.send(2000)
        feeder.close()
        rows = self.shell.wait_for(lambda rows: any(untimed(r) == "hh:mm:ss: Done" for r in rows),
                                   "Done")
        # The closing lines come where the cursor is, like any background
        # job's output; no refresh went to the row of before.
        self.assertEqual(rows[begin_row(rows) + 1], progress(1000, 0, 1000))
        done = [untimed(row) for row in rows].index("hh:mm:ss: Done")
        self.assertEqual(rows[done - 2:done], ["$ " + progress(3000, 0, 3000), ""])
        self.shell.type("wait")
        self.finish()

    def at_pager(self):
        self.shell.type(self.HELP)
        self.shell.wait_rows(1, MORE_PROMPT)

    def at_prompt(self):
        self.write("in.txt", b"alpha\r\n")
        self.write("out.txt", b"old\r\n")
        self.shell.type(self.COMMAND + " in.txt out.txt")
        self.shell.wait_rows(1, OVERWRITE_QUESTION.rstrip())

    def back_to_foreground(self, how):
        """Ctrl-Z, then fg, or bg and (once the job has stopped again at its
        prompt, as a background reader of the terminal) fg."""
        self.stop()
        if how == "bg":
            self.shell.type("bg")
            self.shell.wait_for(lambda rows: any(row.startswith("[1]+ ") and row.endswith("&")
                                                 for row in rows), "bg")
            time.sleep(0.3)
            self.shell.type("jobs")
            self.shell.wait_for(lambda rows: sum(row.startswith("[1]+  Stopped")
                                                 for row in rows) >= 2, "stopped again")
        self.shell.type("fg")

    def test_pager_prompt_shown_again(self):
        for how in ["fg", "bg"]:
            with self.subTest(how=how):
                self.at_pager()
                self.back_to_foreground(how)
                rows = self.shell.wait_rows(2, MORE_PROMPT, "the prompt again")
                self.assertEqual(rows[rows.index(self.HELP) + 1], MORE_PROMPT)
                self.assertEqual(self.shell.cells_of(MORE_PROMPT), {(BRIGHT_WHITE, BLACK, False)})
                self.shell.keys("Enter")
                second = pages()[1] + [MORE_PROMPT]
                self.shell.wait_for(lambda rows: rows[:len(second)] == second, "page 2")
                self.shell.keys("Escape")
                self.shell.wait_rows(1, ESCAPE_MESSAGE)
                self.finish()
                self.shell.type("clear")
                self.shell.wait_for(lambda rows: rows[0] == "$", "cleared")

    def test_overwrite_prompt_shown_again(self):
        for how, key, out in [("fg", "o", b"alpha\r\n"), ("bg", "q", b"old\r\n")]:
            with self.subTest(how=how):
                self.at_prompt()
                self.back_to_foreground(how)
                rows = self.shell.wait_rows(2, OVERWRITE_QUESTION.rstrip(), "the question again")
                at = rows.index(self.COMMAND + " in.txt out.txt")
                self.assertEqual(rows[at + 1:at + 3], ["Output file OUT.TXT already exists.",
                                                       OVERWRITE_QUESTION.rstrip()])
                self.shell.keys(key)
                if key == "o":
                    self.shell.wait_for(lambda rows: any(untimed(r) == "hh:mm:ss: Done"
                                                         for r in rows), "Done")
                else:
                    self.shell.wait_rows(1, OVERWRITE_QUESTION + key)
                self.finish(0 if key == "o" else 2)
                self.assertEqual(self.read_out(), out)
                self.shell.type("clear")
                self.shell.wait_for(lambda rows: rows[0] == "$", "cleared")

    def test_hit_any_key_shown_again(self):
        hit = "Hit any key to return to system"
        self.write("in.txt", b"alpha\r\n")
        self.shell.type(self.COMMAND + " in.txt in.txt /OVERWRITE")
        self.shell.wait_rows(1, hit)
        time.sleep(0.5)  # past the pause in which typed keys are dropped
        self.back_to_foreground("fg")
        rows = self.shell.wait_rows(2, hit, "the prompt again")
        self.assertEqual(rows[rows.index(self.COMMAND + " in.txt in.txt /OVERWRITE") + 1], hit)
        self.shell.keys("x")
        self.finish(1)
        self.assertEqual(self.read("in.txt"), b"alpha\r\n")


if __name__ == "__main__":
    unittest.main()
