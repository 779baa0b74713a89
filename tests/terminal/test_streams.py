"""The standard streams in a real terminal: with the data redirected
(`siftone - - /LF < in > out`) the console is drawn on the terminal through
standard error and the keys are the terminal's."""
import os
import time
import unittest

import harness
from tmuxpane import (ESCAPE_MESSAGE, TITLE, FifoFeeder, PaneTest, ScreenModel, begin_row,
                      progress, untimed)


class StreamsOnATerminalTest(PaneTest):
    def test_the_console_is_the_terminal_and_the_data_go_to_the_file(self):
        self.write("in.txt", b"a\na\nb\r\nc\n")
        pane = self.pane()
        # /-SILENT: the console of a run whose output is standard output.
        pane.start(["-", "-", "/LF", "/-SILENT"], self.dir, redirect="<in.txt >out.txt")
        self.assertEqual(pane.wait_exit(), 0)
        self.assertModesRestored(pane)
        screen = ScreenModel(25)
        for line in (TITLE, "Input file name:  -", "Output file name: -", "Writing out UNIQUE",
                     "hh:mm:ss: Begin:"):
            screen.line(line)
        screen.save_cursor()
        for counts in [(1, 0, 1), (2, 1, 1), (3, 1, 2), (4, 1, 3), (4, 1, 3)]:
            screen.progress_line(progress(*counts))
        screen.line()
        screen.line("hh:mm:ss: Done")
        self.assertEqual([untimed(row) for row in pane.screen()], screen.rows)
        self.assertEqual(self.read("out.txt"), b"a\nb\nc\n")

    def test_escape_from_the_terminal_while_the_data_come_through_a_pipe(self):
        feeder = FifoFeeder(self.path("in.fifo"))
        self.addCleanup(feeder.close)
        pane = self.pane()
        pane.start(["-", "out.txt"], self.dir, redirect="<in.fifo")
        feeder.connect()
        pane.wait_text("Begin:")
        feeder.send(3000)
        pane.wait_text(progress(3000, 0, 3000))
        pane.keys("Escape")
        deadline = time.monotonic() + harness.scaled(20)
        while pane.status() is None and time.monotonic() < deadline:
            if not feeder.send(2000):
                break
            time.sleep(0.02)
        self.assertEqual(pane.wait_exit(), 3)
        self.assertModesRestored(pane)
        rows = pane.screen()
        rows = rows[begin_row(rows):]
        self.assertEqual(rows[2], ESCAPE_MESSAGE)
        self.assertEqual(untimed(rows[3]), "hh:mm:ss: Done")
        written = self.read("out.txt").count(b"\r\n")
        # The stream never ends while the run lasts, so only Esc ended it (the
        # message above says so). Esc is a key only once its escape window
        # has passed, and batches that came meanwhile may all be written
        # before it is taken: every line sent may be in the output.
        self.assertGreaterEqual(written, 3000)
        self.assertLessEqual(written, feeder.sent)
        self.assertEqual(self.read("out.txt"), feeder.lines(written))

    def test_escape_in_the_middle_of_a_spill(self):
        # /UNSORTED past its memory limit: every line after the first goes
        # to the temporary files, none is written while the stream lasts.
        # Esc ends the read; the lines read so far are decided and written
        # (all keys differ: every one of them), and no file is left.
        tmp = self.path("tmp")
        os.mkdir(tmp)
        feeder = FifoFeeder(self.path("in.fifo"))
        self.addCleanup(feeder.close)
        pane = self.pane()
        pane.start(["-", "out.txt", "/UNSORTED", "/MEMORY=1K"], self.dir,
                   before="export TMPDIR=%s" % tmp, redirect="<in.fifo")
        feeder.connect()
        pane.wait_text("Begin:")
        feeder.send(3000)
        pane.wait_text(progress(3000, 0, 0))
        pane.keys("Escape")
        deadline = time.monotonic() + harness.scaled(20)
        while pane.status() is None and time.monotonic() < deadline:
            if not feeder.send(2000):
                break
            time.sleep(0.02)
        self.assertEqual(pane.wait_exit(), 3)
        self.assertModesRestored(pane)
        rows = pane.screen()
        rows = rows[begin_row(rows):]
        self.assertEqual(rows[2], ESCAPE_MESSAGE)
        written = self.read("out.txt").count(b"\r\n")
        self.assertGreaterEqual(written, 3000)
        self.assertLessEqual(written, feeder.sent)
        self.assertEqual(self.read("out.txt"), feeder.lines(written))
        self.assertEqual(rows[1], progress(written, 0, written))
        self.assertEqual(os.listdir(tmp), [])


if __name__ == "__main__":
    unittest.main()
