"""The screen of a run in a real terminal: the cleared screen, the title on
the top row, the progress row with its final counts, the empty row and the
Done line; the progress row at the bottom of the screen, where every
refresh scrolls; Esc during a long run."""
import os
import time
import unittest

import harness
from tmuxpane import (ESCAPE_MESSAGE, TITLE, FifoFeeder, PaneTest, ScreenModel,
                      begin_row, progress, untimed)


def pairs(count):
    """`count` CR LF lines in which every line repeats the one before it
    once: after k records, ceil(k/2) are written and floor(k/2) are dups."""
    return b"".join(b"%07d\r\n" % (i // 2) for i in range(count))


def counts(k):
    return k, k // 2, k - k // 2


def expected_screen(height, records, quiet=False):
    """The screen of `siftone in.txt out.txt` over pairs(records) when every
    progress refresh is written."""
    screen = ScreenModel(height)
    for line in (TITLE, "Input file name:  IN.TXT", "Output file name: OUT.TXT",
                 "Writing out UNIQUE", "hh:mm:ss: Begin:"):
        screen.line(line)
    screen.save_cursor()
    if not quiet:
        for k in range(1, records + 1):
            screen.progress_line(progress(*counts(k)))
    screen.progress_line(progress(*counts(records)))
    screen.line()
    screen.line("hh:mm:ss: Done")
    return screen.rows


# Lines printed before the program starts, to show that the screen is
# cleared.
FILL_SCREEN = "i=0; while [ $i -lt 40 ]; do echo OLD TEXT $i; i=$((i+1)); done"


class RunScreenTest(PaneTest):
    def test_final_screen_is_every_refresh_written(self):
        # (pane height, records, /Q): on 25 rows the progress row stays put;
        # on 6 rows it is the bottom row and every refresh scrolls the
        # screen; on 7 rows only the closing lines scroll.
        cases = [(25, 3, False), (25, 300000, False), (25, 300000, True),
                 (6, 3, False), (6, 300000, False), (7, 300000, False),
                 (6, 300000, True)]
        for height, records, quiet in cases:
            with self.subTest(height=height, records=records, quiet=quiet):
                data = pairs(records)
                self.write("in.txt", data)
                if os.path.exists(self.path("out.txt")):
                    os.remove(self.path("out.txt"))
                pane = self.pane(height=height)
                pane.start(["in.txt", "out.txt"] + (["/Q"] if quiet else []),
                           self.dir, before=FILL_SCREEN)
                self.assertEqual(pane.wait_exit(), 0)
                rows = [untimed(row) for row in pane.screen()]
                self.assertEqual(rows, expected_screen(height, records, quiet))
                self.assertEqual(self.read("out.txt"), b"".join(
                    b"%07d\r\n" % i for i in range((records + 1) // 2)))
                self.assertModesRestored(pane)
                pane.close()


class EscapeTest(PaneTest):
    def run_until_escape(self, args):
        """Starts a run fed through a pipe, presses Esc in the middle of it
        and feeds it until it ends. Returns the pane, the rows from the Begin
        line on and the feeder."""
        feeder = FifoFeeder(self.path("in.txt"))
        self.addCleanup(feeder.close)
        pane = self.pane()
        pane.start(["in.txt", "out.txt"] + args, self.dir)
        feeder.connect()
        pane.wait_text("Begin:")
        feeder.send(3000)
        if "/Q" not in args:
            pane.wait_text(progress(3000, 0, 3000))
        pane.keys("Escape")
        # Feed well beyond the point at which the key is seen.
        deadline = time.monotonic() + harness.scaled(20)
        while pane.status() is None and time.monotonic() < deadline:
            if not feeder.send(2000):
                break
            time.sleep(0.02)
        self.assertEqual(pane.wait_exit(), 3)
        self.assertModesRestored(pane)
        rows = pane.screen()
        return pane, rows[begin_row(rows):], feeder

    def test_escape_below_the_progress_row(self):
        pane, rows, feeder = self.run_until_escape([])
        shown = rows[1]
        self.assertRegex(shown, r"^Records in +(\d+)   Dups +0   Written +(\d+)$")
        written = int(shown.split()[-1])
        self.assertGreaterEqual(written, 3000)
        # Seen at the latest while the run waits for more input: every line
        # sent before may have been taken.
        self.assertLessEqual(written, feeder.sent)
        self.assertEqual(rows[1], progress(written, 0, written))
        self.assertEqual(rows[2], ESCAPE_MESSAGE)
        self.assertEqual(untimed(rows[3]), "hh:mm:ss: Done")
        self.assertEqual(rows[4:], [""] * len(rows[4:]))
        # Every line counted before Esc is in the output file.
        self.assertEqual(self.read("out.txt"), feeder.lines(written))

    def test_escape_on_the_first_record(self):
        feeder = FifoFeeder(self.path("in.txt"))
        self.addCleanup(feeder.close)
        pane = self.pane()
        pane.start(["in.txt", "out.txt"], self.dir)
        feeder.connect()
        pane.wait_text("Begin:")
        # The run waits for its first line; the key ends that wait.
        pane.keys("Escape")
        self.assertEqual(pane.wait_exit(), 3)
        rows = pane.screen()
        rows = rows[begin_row(rows):]
        self.assertEqual(rows[1], ESCAPE_MESSAGE)
        self.assertEqual(untimed(rows[2]), "hh:mm:ss: Done")
        self.assertEqual(rows[3:], [""] * len(rows[3:]))
        self.assertEqual(self.read("out.txt"), b"")
        self.assertModesRestored(pane)

    def test_escape_on_the_progress_row_with_quiet(self):
        pane, rows, feeder = self.run_until_escape(["/Q"])
        self.assertEqual(rows[1], ESCAPE_MESSAGE)
        self.assertEqual(untimed(rows[2]), "hh:mm:ss: Done")
        self.assertEqual(rows[3:], [""] * len(rows[3:]))
        out = self.read("out.txt")
        written = out.count(b"\r\n")
        self.assertLessEqual(written, feeder.sent)
        self.assertEqual(out, feeder.lines(written))


if __name__ == "__main__":
    unittest.main()
