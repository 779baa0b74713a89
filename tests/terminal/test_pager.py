"""The help pager in a real terminal: the prompt in bright white on black,
each page on the top row of a cleared screen, the keys that continue, Esc
at the first stop, and keys typed ahead of the first stop."""
import time
import unittest

from tmuxpane import (ESCAPE_MESSAGE, HELP_PAGES, MORE_PROMPT, TITLE, PaneTest)

HEIGHT = 25
BRIGHT_WHITE, BLACK = 97, 40


def page(number):
    return [line.rstrip() for line in HELP_PAGES[number]]


def screen_of(*rows):
    return list(rows) + [""] * (HEIGHT - len(rows))


FIRST_STOP = screen_of(TITLE, *page(0), MORE_PROMPT)
SECOND_STOP = screen_of(*page(1), MORE_PROMPT)
LAST_PAGE = screen_of(*page(2))


class PagerTest(PaneTest):
    def start_help(self, args=("/?",), **kwargs):
        pane = self.pane(height=HEIGHT)
        pane.start(list(args), self.dir, **kwargs)
        return pane

    def wait_screen(self, pane, rows, what):
        return pane.wait_for(lambda shown: shown == rows, what=what)

    def assertPromptColours(self, pane, prompt_row):
        """The prompt is bright white on black; nothing else on the screen
        has a colour or attribute of its own."""
        for index, row in enumerate(pane.cells()):
            text = "".join(cell[0] for cell in row).rstrip()
            for char, fg, bg, bold in row[:len(text)]:
                if index == prompt_row:
                    self.assertEqual((fg, bg), (BRIGHT_WHITE, BLACK), text)
                else:
                    self.assertEqual((fg, bg, bold), (None, None, False),
                                     "row %d: %s" % (index + 1, text))

    def test_pages_and_prompt_colours(self):
        pane = self.start_help()
        self.wait_screen(pane, FIRST_STOP, "the first stop")
        self.assertPromptColours(pane, 22)
        pane.keys("Enter")
        self.wait_screen(pane, SECOND_STOP, "page 2 on a cleared screen")
        self.assertPromptColours(pane, 12)
        pane.keys("Enter")
        self.assertEqual(pane.wait_exit(), 0)
        self.assertEqual(pane.screen(), LAST_PAGE)
        self.assertPromptColours(pane, None)
        self.assertModesRestored(pane)

    def test_keys_that_continue(self):
        for key in ["Enter", "x", "Space", "Up", "Right", "F1", "F5", "F10",
                    "PageDown", "Home", "Delete"]:
            with self.subTest(key=key):
                pane = self.start_help()
                self.wait_screen(pane, FIRST_STOP, "the first stop")
                pane.keys(key)
                self.wait_screen(pane, SECOND_STOP, "page 2")
                pane.keys(key)
                self.assertEqual(pane.wait_exit(), 0)
                self.assertEqual(pane.screen(), LAST_PAGE)
                self.assertModesRestored(pane)
                pane.close()

    def test_escape_at_the_first_stop(self):
        # (arguments, rows above the help, exit status, the line on standard
        # error after the console): after an error message the help keeps
        # the error's status.
        cases = [(["/?"], [TITLE], 0, []),
                 (["in", "out", "extra"],
                  [TITLE, 'Unexpected parameter "extra"'], 2,
                  ["siftone: unexpected parameter \"extra\"; try 'siftone --help'"])]
        for args, above, status, after in cases:
            with self.subTest(args=args):
                pane = self.start_help(args)
                self.wait_screen(pane, screen_of(*above, *page(0), MORE_PROMPT),
                                 "the first stop")
                pane.keys("Escape")
                self.assertEqual(pane.wait_exit(), status)
                # The message stands on the prompt's row; no more pages.
                # A line on standard error ends on a row of its own.
                shown = [*above, *page(0), ESCAPE_MESSAGE] + (after + [""] if after else [])
                self.assertEqual(pane.screen(), screen_of(*shown[max(0, len(shown) - HEIGHT):]))
                self.assertPromptColours(pane, None)
                self.assertModesRestored(pane)
                pane.close()

    def test_keys_typed_ahead_do_not_pass_the_first_stop(self):
        # The keys are typed before the program starts and wait in the
        # terminal's queue while page 1 is printed; the prompt discards
        # them. (Typing while page 1 itself is printed cannot be timed: the
        # page takes well under a millisecond.) An Esc among them would end
        # the help at the second stop if they were kept.
        pane = self.start_help(hold=True)
        pane.wait_text("HOLDING")
        pane.type("x")
        pane.keys("Escape")
        pane.type("y")
        pane.keys("Enter")
        pane.wait_text("x^[y")  # the terminal has them (and echoed them)
        pane.release()
        self.wait_screen(pane, FIRST_STOP, "the first stop")
        time.sleep(0.5)  # a key that was kept would have been read by now
        self.assertEqual(pane.screen(), FIRST_STOP)
        self.assertIsNone(pane.status())
        pane.keys("Enter")
        self.wait_screen(pane, SECOND_STOP, "page 2")
        pane.keys("Enter")
        self.assertEqual(pane.wait_exit(), 0)
        self.assertModesRestored(pane)


if __name__ == "__main__":
    unittest.main()
