"""SIFTONE among other programs of a shell's pipeline, in tmux with an
interactive bash: less at the end of the pipeline reads the same terminal
(its keys are never waited for by SIFTONE, whose reads of the terminal
never block), and the data written to the terminal itself (no row is
redrawn over them, the shell's prompt comes after the last line)."""
import re
import shlex
import unittest

from tmuxpane import TITLE, SIFTONE, harness, require_tmux, untimed
from test_linux_terminal import ShellPane

COMMAND = shlex.quote(SIFTONE)
STATUS_ROW = re.compile(r"status=\d+( \d+)*$")


def typed(args):
    """The command line for `args`, each word quoted as a user would."""
    return " ".join([COMMAND] + [shlex.quote(arg) for arg in args])


def numbered(count):
    return b"".join(b"%07d\n" % i for i in range(count))


class ShellTest(harness.TestCase):
    """An interactive bash in tmux, its terminal's mode noted first."""

    def setUp(self):
        require_tmux()
        self.shell = ShellPane(self.dir)
        self.addCleanup(self.shell.close)
        self.shell.type("stty -g > before")
        self.shell.wait_for(lambda rows: rows[1] == "$", "the prompt")

    def finish(self):
        """The last command's status is 0 and the terminal's mode is as before."""
        self.shell.type("s=$?; stty -g > after; echo status=$s")
        self.shell.wait_for(lambda rows: "status=0" in rows, "the status")
        with open(self.path("before")) as before, open(self.path("after")) as after:
            self.assertEqual(before.read(), after.read(), "terminal mode not restored")


class PagerAtTheEndTest(ShellTest):
    """less shows the data, G takes it to their end (SIFTONE must go on
    writing meanwhile), q ends the pipeline and the shell's prompt returns."""

    def run_through_less(self, command, last_row, exact=True, shared_mode=False):
        """The status line; `last_row` is the data's last line, which less
        shows above its "(END)" (the rows above it too when `exact`).
        `shared_mode`: both programs set the terminal's mode, in an order
        the test cannot choose (see below)."""
        self.shell.type(command + '; echo "status=${PIPESTATUS[*]}"')
        self.shell.wait_for(lambda rows: "0000000" in rows, "the data in less")
        self.shell.keys("G")
        last = int(last_row)
        expected = ["%07d" % i for i in range(last - 23, last + 1)] + ["(END)"]
        self.shell.wait_for(lambda rows: rows == expected if exact else
                            rows[-1] == "(END)" and last_row in rows, "the end of the data",
                            timeout=30)
        self.shell.keys("q")
        # The printed statuses, never the echo of the typed command (which
        # holds "status=${PIPESTATUS[*]}", maybe wrapped onto a row of its
        # own): digits only after "status=".
        ended = lambda rows: any(STATUS_ROW.match(row) for row in rows)
        if shared_mode:
            # When less set its mode before SIFTONE set its own, less went on
            # in SIFTONE's, which SIFTONE puts back as it found it at its end:
            # less then reads whole lines (the q shows after "(END)").
            rows = self.shell.wait_for(lambda rows: ended(rows) or "(END)q" in rows, "q taken",
                                       timeout=30)
            if not ended(rows):
                self.shell.keys("Enter")
        rows = self.shell.wait_for(ended, "the prompt", timeout=30)
        return next(row for row in rows if STATUS_ROW.match(row))

    def test_a_filter_to_standard_output_shows_nothing_over_less(self):
        # ... | siftone - - --lf --quiet | less: with its output standard
        # output SIFTONE is quiet as a filter is: less's rows are the data
        # alone, nothing of the console lands over them.
        self.write("words.txt", b"".join(b"%07d\n" % (i // 2) for i in range(20000)))
        status = self.run_through_less(
            "cat words.txt | %s - - --lf --quiet | less" % COMMAND, "0009999")
        self.assertEqual(status, "status=0 0 0")
        self.finish()

    def test_data_on_standard_input_console_redirected(self):
        # The README's pipeline: the console goes to /dev/null, so the keys
        # are not taken from the terminal, which is less's alone.
        self.write("words.txt", b"".join(b"%07d\n" % (i // 2) for i in range(600000, 0, -1)))
        status = self.run_through_less(
            "sort words.txt | %s - - /LF /Q 2>/dev/null | less" % COMMAND, "0300000")
        self.assertEqual(status, "status=0 0 0")
        self.finish()

    def test_keys_from_the_terminal_shared_with_less(self):
        # The console is on the terminal, and so are the keys: SIFTONE and
        # less both read it. A read that finds nothing is no key, never a
        # wait: the data keep coming while less has the terminal's mode.
        self.write("big.txt", numbered(300000))
        # SIFTONE's console shares the screen with less: only less's last
        # rows are looked at. Both set the terminal's mode; which one it is
        # left in depends on which came first, so it is not looked at.
        status = self.run_through_less("%s big.txt - /LF | less" % COMMAND, "0299999",
                                       exact=False, shared_mode=True)
        self.assertEqual(status, "status=0 0")


class DataOnTheTerminalTest(ShellTest):
    """`siftone words.txt - /LF /-SILENT` at the prompt: the data and the
    console's lines on the same terminal, in order, nothing redrawn, the
    prompt after the last line. (Without /-SILENT a run whose output is
    standard output shows no console.)"""

    def run_at_the_prompt(self, args):
        self.shell.type(typed(args))
        rows = self.shell.wait_for(lambda rows: rows.count("$") >= 1 and any(
            untimed(row) == "hh:mm:ss: Done" for row in rows), "the prompt")
        self.finish()
        return [untimed(row) for row in rows]

    def header(self, name):
        return [TITLE, "Input file name:  " + name, "Output file name: -", "Writing out UNIQUE",
                "hh:mm:ss: Begin:"]

    def test_all_lines_in_order(self):
        self.write("words.txt", b"apple\napple\nbanana\ncherry\ncherry\ncherry\ndate\n")
        self.write("words.dos", b"apple\r\napple\r\nbanana\r\n")
        # (arguments, name shown, data lines, counts)
        cases = [
            (["words.txt", "-", "/LF", "/-SILENT"], "WORDS.TXT",
             ["apple", "banana", "cherry", "date"], (7, 3, 4)),
            (["words.txt", "-", "/LF", "/Q", "/-SILENT"], "WORDS.TXT",
             ["apple", "banana", "cherry", "date"], (7, 3, 4)),
            (["words.dos", "-", "/-SILENT"], "WORDS.DOS", ["apple", "banana"], (3, 1, 2)),
            (["words.txt", "-", "/LF", "/DUP", "/-SILENT"], "WORDS.TXT",
             ["apple", "cherry", "cherry"], (7, 3, 3)),
        ]
        for args, name, data, counts in cases:
            with self.subTest(args=args):
                self.shell.type("clear")
                self.shell.wait_for(lambda rows: rows[0] == "$" and rows[1] == "", "a clear screen")
                rows = self.run_at_the_prompt(args)
                header = self.header(name)
                if "/DUP" in args:
                    header[3] = "Writing out DUPLICATES"
                expected = (["$ " + typed(args)] + header + data +
                            ["Records in %6d   Dups %7d   Written %6d" % counts, "",
                             "hh:mm:ss: Done", "$"])
                self.assertEqual(rows[:len(expected)], expected)

    def test_more_lines_than_the_screen(self):
        # The screen scrolls; the last rows are the last lines, the closing
        # counts, the Done line and the prompt, and no row of the data is a
        # progress row.
        self.write("many.txt", numbered(200))
        self.shell.type("%s many.txt - /LF /-SILENT" % COMMAND)
        rows = self.shell.wait_for(lambda rows: any(untimed(row) == "hh:mm:ss: Done"
                                                    for row in rows) and rows[-1] == "$",
                                   "the prompt")
        rows = [untimed(row) for row in rows]
        done = rows.index("hh:mm:ss: Done")
        self.assertEqual(rows[done - 2:done + 2],
                         ["Records in    200   Dups       0   Written    200", "",
                          "hh:mm:ss: Done", "$"])
        self.assertEqual(rows[:done - 2], ["%07d" % i for i in range(200 - (done - 2), 200)])
        self.finish()


if __name__ == "__main__":
    unittest.main()
