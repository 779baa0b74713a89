"""A reader that goes away on standard output, at a terminal: the run ends
at once, as a filter killed by SIGPIPE ends (status 141), with no fatal
report and no "Hit any key" pause on the terminal that shows the console."""
import os
import unittest

from tmuxpane import PaneTest


class ReaderGoneAtATerminalTest(PaneTest):
    def test_no_report_and_no_pause(self):
        data = b"".join(b"line %d\n" % i for i in range(400000))
        self.write("in.txt", data)
        os.mkfifo(os.path.join(self.dir, "out.fifo"))
        pane = self.pane()
        # Standard output is the FIFO that head reads: the run's output is
        # "-", the console the terminal (standard error), the keys its own.
        pane.start(["in.txt", "-", "/LF", "/Q"], self.dir,
                   before="head -2 out.fifo > head.txt &", redirect="> out.fifo")
        self.assertEqual(pane.wait_exit(), 141)
        self.assertModesRestored(pane)
        screen = "\n".join(pane.screen())
        self.assertNotIn("Hit any key", screen)
        self.assertNotIn("in module SIFTONE", screen)
        self.assertEqual(self.read("head.txt"), b"line 0\nline 1\n")


if __name__ == "__main__":
    unittest.main()
