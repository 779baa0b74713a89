"""The overwrite prompt answered by real keys in a real terminal."""
import unittest

from tmuxpane import OVERWRITE_QUESTION, TITLE, PaneTest, progress, untimed

INPUT = b"alpha\r\nbeta\r\nbeta\r\n"
OLD = b"old line\r\n"
EXISTS = "Output file OUT.TXT already exists."
ASKED = OVERWRITE_QUESTION.rstrip()  # as the screen shows it before a key


class OverwritePromptTest(PaneTest):
    def start(self, height=25):
        self.write("in.txt", INPUT)
        self.write("out.txt", OLD)
        pane = self.pane(height=height)
        pane.start(["in.txt", "out.txt"], self.dir)
        return pane

    def answer(self, pane, keys):
        """Presses each key (tmux key names) once its question is on the
        screen; returns the rows."""
        for asked, key in enumerate(keys, 1):
            pane.wait_for(lambda rows: sum(row.startswith(ASKED)
                                           for row in rows) == asked,
                          what="question %d" % asked)
            pane.keys(key)
        self.assertIsNotNone(pane.wait_exit())
        self.assertModesRestored(pane)
        return [untimed(row) for row in pane.screen()]

    def test_answers(self):
        # (key, output file, run goes on): the key is echoed after the
        # question; Quit and "N" end the run at once with status 2.
        cases = [
            ("o", b"alpha\r\nbeta\r\n", True),
            ("O", b"alpha\r\nbeta\r\n", True),
            ("a", OLD + b"alpha\r\nbeta\r\n", True),
            ("A", OLD + b"alpha\r\nbeta\r\n", True),
            ("q", OLD, False),
            ("Q", OLD, False),
            ("n", OLD, False),
            ("N", OLD, False),
        ]
        for key, out, goes_on in cases:
            with self.subTest(key=key):
                pane = self.start()
                rows = self.answer(pane, [key])
                self.assertEqual(pane.status(), 0 if goes_on else 2)
                self.assertEqual(self.read("out.txt"), out)
                head = [TITLE, "Input file name:  IN.TXT",
                        "Output file name: OUT.TXT", EXISTS,
                        OVERWRITE_QUESTION + key]
                tail = (["Writing out UNIQUE", "hh:mm:ss: Begin:",
                         progress(3, 1, 2), "", "hh:mm:ss: Done"]
                        if goes_on else [])
                self.assertEqual(rows, head + tail +
                                 [""] * (25 - len(head) - len(tail)))
                pane.close()

    def test_other_keys_repeat_the_question(self):
        # (tmux key, echo after the question): an extended key echoes its
        # NUL as a blank, then the scan code's character.
        repeats = [("x", "x"), ("7", "7"), ("Space", " "), ("Enter", ""),
                   ("Up", " H"), ("Left", " K"), ("F1", " ;"),
                   ("F10", " D"), ("Delete", " S"), ("PageDown", " Q")]
        pane = self.start(height=40)  # the whole exchange stays in view
        rows = self.answer(pane, [key for key, _ in repeats] + ["o"])
        self.assertEqual(pane.status(), 0)
        expected = [TITLE, "Input file name:  IN.TXT", "Output file name: OUT.TXT"]
        for _, echo in repeats + [("o", "o")]:
            expected += [EXISTS, (OVERWRITE_QUESTION + echo).rstrip()]
        expected += ["Writing out UNIQUE", "hh:mm:ss: Begin:", progress(3, 1, 2),
                     "", "hh:mm:ss: Done"]
        self.assertEqual(rows, expected + [""] * (40 - len(expected)))
        self.assertEqual(self.read("out.txt"), b"alpha\r\nbeta\r\n")


if __name__ == "__main__":
    unittest.main()
