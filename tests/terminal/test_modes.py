"""The terminal's mode and attributes in a real terminal: raw for the run,
restored after every ending (compared with `stty -g` in the same pane);
Ctrl-C; the fatal report's pause for a key."""
import os
import re
import signal
import subprocess
import time
import unittest

import harness
from tmuxpane import (MORE_PROMPT, OVERWRITE_QUESTION, TITLE, FifoFeeder,
                      PaneTest, begin_row, progress)

HIT_ANY_KEY = "Hit any key to return to system"
SAME_FILE_REPORT = re.compile(
    r"^File already open in module SIFTONE  at address [0-9A-F]{4}:[0-9A-F]{4}$")
SAME_FILE_LINE = "siftone: in.txt: File already open (the input is the output)"


def terminal_flags(tty):
    """The local mode flags of `tty` as `stty -a` names them."""
    with open(tty) as terminal:
        text = subprocess.run(["stty", "-a"], stdin=terminal,
                              stdout=subprocess.PIPE, check=True,
                              universal_newlines=True).stdout
    return set(text.split())


class TerminalModeTest(PaneTest):
    def test_raw_while_waiting_and_restored_after(self):
        self.write("in.txt", b"a\r\n")
        self.write("out.txt", b"old\r\n")
        pane = self.pane()
        pane.start(["in.txt", "out.txt"], self.dir)
        pane.wait_text(OVERWRITE_QUESTION.rstrip())
        during = terminal_flags(pane.tty())
        # Non-canonical, no echo, and Ctrl-C still interrupts.
        self.assertLessEqual({"-icanon", "-echo", "isig"}, during)
        pane.keys("q")
        self.assertEqual(pane.wait_exit(), 2)
        self.assertModesRestored(pane)
        after = terminal_flags(pane.tty())
        self.assertLessEqual({"icanon", "echo", "isig"}, after)

    def test_ctrl_z_gives_the_terminal_back_while_stopped(self):
        self.write("in.txt", b"a\r\n")
        self.write("out.txt", b"old\r\n")
        pane = self.pane()
        pane.start(["in.txt", "out.txt"], self.dir)
        pane.wait_text(OVERWRITE_QUESTION.rstrip())
        pane.keys("C-z")  # stops the wrapper and the program
        deadline = time.monotonic() + harness.scaled(10)
        while "icanon" not in terminal_flags(pane.tty()):
            self.assertLess(time.monotonic(), deadline, "mode not given back")
            time.sleep(0.02)
        self.assertLessEqual({"icanon", "echo"}, terminal_flags(pane.tty()))
        os.killpg(pane.process_group(), signal.SIGCONT)
        while "-icanon" not in terminal_flags(pane.tty()):
            self.assertLess(time.monotonic(), deadline, "raw mode not taken again")
            time.sleep(0.02)
        pane.keys("o")
        self.assertEqual(pane.wait_exit(), 0)
        self.assertModesRestored(pane)
        self.assertEqual(self.read("out.txt"), b"a\r\n")

    def test_ctrl_c(self):
        # Ctrl-C in the record loop, at the pager and at the overwrite
        # prompt: status 130, the terminal's mode and attributes restored.
        for where in ["run", "pager", "prompt"]:
            with self.subTest(where=where):
                pane = self.pane()
                after = "echo AFTER THE RUN"
                if where == "run":
                    feeder = FifoFeeder(self.path("pipe.txt"))
                    self.addCleanup(feeder.close)
                    pane.start(["pipe.txt", "run.txt"], self.dir, after=after)
                    feeder.connect()
                    pane.wait_text("Begin:")
                    feeder.send(5000)
                    pane.wait_text(progress(5000, 0, 5000))
                elif where == "pager":
                    pane.start(["/?"], self.dir, after=after)
                    pane.wait_text(MORE_PROMPT)
                else:
                    self.write("in.txt", b"a\r\n")
                    self.write("out.txt", b"old\r\n")
                    pane.start(["in.txt", "out.txt"], self.dir, after=after)
                    pane.wait_text(OVERWRITE_QUESTION.rstrip())
                pane.keys("C-c")
                self.assertEqual(pane.wait_exit(), 130)
                self.assertModesRestored(pane)
                pane.wait_text("AFTER THE RUN")
                for row in pane.cells():
                    text = "".join(cell[0] for cell in row)
                    if "AFTER THE RUN" in text:
                        start = text.index("AFTER")
                        self.assertEqual(
                            {cell[1:] for cell in row[start:start + 13]},
                            {(None, None, False)}, "attributes not reset")
                if where == "run":
                    # What was written before the interrupt is in the file.
                    self.assertEqual(self.read("run.txt"), feeder.lines(5000))
                    rows = pane.screen()
                    self.assertEqual(rows[begin_row(rows) + 1],
                                     progress(5000, 0, 5000))
                elif where == "prompt":
                    self.assertEqual(self.read("out.txt"), b"old\r\n")
                pane.close()


class FatalReportTest(PaneTest):
    def test_hit_any_key_when_both_are_the_terminal(self):
        self.write("in.txt", b"a\r\n")
        pane = self.pane()
        pane.start(["in.txt", "in.txt", "/OVERWRITE"], self.dir)
        rows = pane.wait_text(HIT_ANY_KEY)
        self.assertEqual(rows[:4], [TITLE, "Input file name:  IN.TXT",
                                    "Output file name: IN.TXT", ""])
        self.assertRegex(rows[4], SAME_FILE_REPORT)
        self.assertEqual(rows[5:8], ["", HIT_ANY_KEY, ""])
        time.sleep(0.5)
        self.assertIsNone(pane.status(), "did not wait for a key")
        # Keys typed during the short pause are discarded: press until one
        # is taken.
        deadline = time.monotonic() + harness.scaled(10)
        while pane.status() is None and time.monotonic() < deadline:
            pane.type("x")
            time.sleep(0.2)
        self.assertEqual(pane.wait_exit(), 1)
        # After the key, the line on standard error.
        self.assertEqual(pane.screen()[6:8], [HIT_ANY_KEY, SAME_FILE_LINE])
        self.assertModesRestored(pane)
        self.assertEqual(self.read("in.txt"), b"a\r\n")

    def test_no_pause_when_either_is_redirected(self):
        for redirect in ["</dev/null", ">report.txt"]:
            with self.subTest(redirect=redirect):
                self.write("in.txt", b"a\r\n")
                pane = self.pane()
                pane.start(["in.txt", "in.txt", "/OVERWRITE"], self.dir,
                           redirect=redirect)
                self.assertEqual(pane.wait_exit(), 1)
                self.assertModesRestored(pane)
                if redirect == ">report.txt":
                    report = self.read("report.txt").decode().split("\n")
                    self.assertNotIn("\x1b", "".join(report))
                else:
                    report = pane.screen()
                self.assertRegex(report[4], SAME_FILE_REPORT)
                # Then the line on standard error, which is the terminal.
                self.assertEqual([row for row in report[5:] if row],
                                 [] if redirect == ">report.txt" else [SAME_FILE_LINE])
                self.assertEqual(self.read("in.txt"), b"a\r\n")
                pane.close()


if __name__ == "__main__":
    unittest.main()
