"""Names, words and keys with control bytes, C1 controls and invalid UTF-8,
in two real terminal emulators (tmux, and pyte as an 8-bit terminal on
which a byte 0x9B is a control sequence): the screen shows them in their
printable form, row by row, and the terminal's state is untouched after
the run (character set, title, cursor visible, attributes). Redirected,
every byte is kept."""
import os
import unittest

import harness
from ptyscreen import PyteTerminal, require_pyte
from tmuxpane import (ESCAPE_MESSAGE, HELP_PAGES, MORE_PROMPT, OVERWRITE_QUESTION,
                      TITLE, PaneTest, progress, untimed)

NAMES = b"alpha\r\nbeta\r\n"
TITLE_BEFORE = "before the run"
# What the shell prints after the program: in a line-drawing character set
# it would show as box glyphs, and in colour or blinking if attributes leaked.
AFTER = "qqqq xxxx after"


def shell_words(words):
    """`words` (bytes) as the shell reads them: printf turns each back into
    its bytes."""
    return " ".join("\"$(printf '%s')\"" % "".join("\\%03o" % b for b in word)
                    for word in words)


def run_rows(name_shown):
    """The screen of a run over NAMES into o.txt, input echoed as shown."""
    return [TITLE, "Input file name:  " + name_shown, "Output file name: O.TXT",
            "Writing out UNIQUE", "hh:mm:ss: Begin:", progress(2, 0, 2), "",
            "hh:mm:ss: Done"]


def page1():
    return [line.rstrip() for line in HELP_PAGES[0]]


WORD = b"\x1b[?25l\x1b]2;owned\x07\x1b[5;31mX\x0e"

# (name, input file made, the program's arguments, the key at the first
# pager stop, exit status, the screen's rows from the top, bytes of the
# transcript when redirected).
CASES = [
    ("line drawing in an input name", b"g\x1b(0x.txt",
     [b"g\x1b(0x.txt", b"o.txt", b"/OVERWRITE"], None, 0, run_rows("G^[(0X.TXT"),
     b"Input file name:  G\x1b(0X.TXT\n"),
    ("cursor, title, blink, colour and shift-out in a word", None,
     [b"names.txt", b"o.txt", WORD], b"\x1b", 2,
     [TITLE, 'Unexpected parameter "^[[?25l^[]2;owned^G^[[5;31mX^N"'] + page1()
     + [ESCAPE_MESSAGE,
        # The line on standard error, printable too, wrapped at 80 columns.
        "siftone: unexpected parameter \"^[[?25l^[]2;owned^G^[[5;31mX^N\"; try 'siftone --h",
        "elp'"],
     b'Unexpected parameter "' + WORD + b'"\n'),
    ("delete lines in an input name", b"x\x1b[31mred.txt",
     [b"x\x1b[31mred.txt", b"o.txt", b"/OVERWRITE"], None, 0, run_rows("X^[[31MRED.TXT"),
     b"Input file name:  X\x1b[31MRED.TXT\n"),
    ("a raw C1 control and a Latin-1 byte in an input name", b"caf\xe9\x9b2J.txt",
     [b"caf\xe9\x9b2J.txt", b"o.txt", b"/OVERWRITE"], None, 0, run_rows("CAF??2J.TXT"),
     b"Input file name:  CAF\xe9\x9b2J.TXT\n"),
    ("a C1 control as UTF-8 in an input name", b"\xc2\x9b2J.txt",
     [b"\xc2\x9b2J.txt", b"o.txt", b"/OVERWRITE"], None, 0, run_rows("??2J.TXT"),
     b"Input file name:  \xc2\x9b2J.TXT\n"),
]
# Valid UTF-8 reaches the terminal as it is (tmux shows it; the 8-bit pyte
# terminal would show its bytes as two Latin-1 characters).
UTF8_CASE = ("valid UTF-8 in an input name", "gr\u00fcn.txt".encode(),
             ["gr\u00fcn.txt".encode(), b"o.txt", b"/OVERWRITE"], None, 0,
             run_rows("GR\u00fcN.TXT"), "Input file name:  GR\u00fcN.TXT\n".encode())


class HostileBytesTest(PaneTest):
    def prepare(self, made):
        self.write("names.txt", NAMES)
        if made is not None:
            with open(os.path.join(os.fsencode(self.dir), made), "wb") as f:
                f.write(NAMES)

    def start(self, tail, height=25, words=()):
        pane = self.pane(height=height)
        pane.start(list(words), self.dir, redirect=tail,
                   before="printf '\\033]2;%s\\007'" % TITLE_BEFORE,
                   after="echo " + AFTER)
        return pane

    def assertStateUntouched(self, pane, rows):
        self.assertEqual(pane._tmux("display-message", "-p", "-t", "siftone",
                                    "#{pane_title}|#{cursor_flag}").strip(),
                         TITLE_BEFORE + "|1")
        self.assertIn(AFTER, rows)
        for row in pane.cells():
            text = "".join(cell[0] for cell in row)
            self.assertNotIn("\u2500", text)  # no line-drawing glyph anywhere
            if AFTER in text:
                start = text.index(AFTER)
                self.assertEqual({cell[1:] for cell in row[start:start + len(AFTER)]},
                                 {(None, None, False)}, "attributes leaked")

    def test_screen_and_state(self):
        for name, made, words, key, status, expected, _ in CASES + [UTF8_CASE]:
            with self.subTest(name):
                self.prepare(made)
                pane = self.start(shell_words(words), height=30)
                if key:
                    pane.wait_text(MORE_PROMPT)
                    pane.keys("Escape")
                self.assertEqual(pane.wait_exit(), status)
                rows = pane.wait_text(AFTER)
                self.assertEqual([untimed(row) for row in rows[:len(expected)]], expected)
                self.assertEqual(rows[len(expected)], AFTER)
                self.assertStateUntouched(pane, rows)
                self.assertModesRestored(pane)
                pane.close()

    def test_debug_lines_and_listing(self):
        # The word is the 10th: four of the options block, then /DEBUG,
        # the names, /OVERWRITE and /IN; the lines start after /DEBUG.
        self.prepare(None)
        pane = self.start(shell_words([b"/DEBUG", b"names.txt", b"o.txt", b"/OVERWRITE",
                                       b"/IN", b"\x1b(0q", b"OR", b"b"]), height=30)
        self.assertEqual(pane.wait_exit(), 0)
        rows = pane.wait_text(AFTER)
        self.assertEqual(rows[5:12], [
            "Parm 10       ^[(0q",
            "Parm 11       OR",
            "Parm 12       b",
            "Debug results:",
            "^[(0q" + " " * 14 + "  Len= 4 Pos= 0 Op1= 0 Op2= 0 Cond= 0",
            "b" + " " * 17 + "  Len= 1 Pos= 0 Op1= 0 Op2= 0 Cond= 0",
            " " * 18 + "  Len= 0 Pos= 0 Op1= 1 Op2= 2 Cond= 4"])
        self.assertStateUntouched(pane, rows)

    def test_keys_echoed_at_the_overwrite_prompt(self):
        # (tmux key, echo): Esc, Ctrl-G (a bell), Ctrl-H (back one column),
        # Ctrl-N (the other character set), Alt+O; Enter ends the line.
        echoes = [("Escape", "^["), ("C-g", "^G"), ("C-h", "^H"), ("C-n", "^N"),
                  ("M-o", " ^X"), ("Enter", ""), ("q", "q")]
        self.write("in.txt", NAMES)
        self.write("out.txt", b"old\r\n")
        pane = self.start("", height=30, words=["in.txt", "out.txt"])
        asked = OVERWRITE_QUESTION.rstrip()
        for count, (key, _) in enumerate(echoes, 1):
            pane.wait_for(lambda rows: sum(row.startswith(asked) for row in rows) == count,
                          what="question %d" % count)
            pane.keys(key)
        self.assertEqual(pane.wait_exit(), 2)
        rows = pane.wait_text(AFTER)
        expected = [TITLE, "Input file name:  IN.TXT", "Output file name: OUT.TXT"]
        for _, echo in echoes:
            expected += ["Output file OUT.TXT already exists.",
                         (OVERWRITE_QUESTION + echo).rstrip()]
        self.assertEqual(rows[:len(expected) + 1], expected + [AFTER])
        self.assertStateUntouched(pane, rows)
        self.assertModesRestored(pane)
        self.assertEqual(self.read("out.txt"), b"old\r\n")


class HostileBytesInPyteTest(harness.TestCase):
    """The same names and words on an 8-bit terminal, where a C1 control
    that reached it would act."""

    def setUp(self):
        require_pyte()

    def test_screen_and_state(self):
        for name, made, words, key, status, expected, _ in CASES:
            with self.subTest(name):
                for file_name in [b"names.txt"] + ([made] if made else []):
                    with open(os.path.join(os.fsencode(self.dir), file_name), "wb") as f:
                        f.write(NAMES)
                terminal = PyteTerminal(words, self.dir, height=30, utf8=False)
                self.addCleanup(terminal.close)
                if key is not None:
                    terminal.wait_text(MORE_PROMPT)
                    terminal.send(key)
                self.assertEqual(terminal.wait_exit(), status)
                rows = terminal.rows()
                # Standard error is not this terminal here: the line the
                # tmux case shows after the console is not on this screen.
                if ESCAPE_MESSAGE in expected:
                    expected = expected[:expected.index(ESCAPE_MESSAGE) + 1]
                self.assertEqual([untimed(row) for row in rows[:len(expected)]], expected)
                self.assertEqual(terminal.state(), PyteTerminal.untouched_state())
                self.assertEqual(terminal.cells_with_attributes(), [])

    def test_keys_echoed_at_the_overwrite_prompt(self):
        self.write("in.txt", NAMES)
        self.write("out.txt", b"old\r\n")
        terminal = PyteTerminal([b"in.txt", b"out.txt"], self.dir, height=30, utf8=False)
        self.addCleanup(terminal.close)
        keys = [b"\x1b", b"\x0e", b"\x9b", b"\x1bo", b"q"]
        asked = OVERWRITE_QUESTION.rstrip()
        for count, key in enumerate(keys, 1):
            terminal.wait_for(lambda rows: sum(row.startswith(asked) for row in rows) == count)
            terminal.send(key)
        self.assertEqual(terminal.wait_exit(), 2)  # Quit
        rows = terminal.rows()
        echoed = [row[len(OVERWRITE_QUESTION):] for row in rows
                  if row.startswith(OVERWRITE_QUESTION.rstrip())]
        self.assertEqual(echoed, ["^[", "^N", "?", " ^X", "q"])
        self.assertEqual(terminal.state(), PyteTerminal.untouched_state())


class RedirectedBytesTest(harness.TestCase):
    """Written to a pipe, names, words and keys keep every byte."""

    def test_transcripts_keep_the_bytes(self):
        for name, made, words, key, status, _, transcript in CASES + [UTF8_CASE]:
            with self.subTest(name):
                cwd = self.tempdir()
                if made is not None:
                    with open(os.path.join(os.fsencode(cwd), made), "wb") as f:
                        f.write(NAMES)
                result = harness.run(words, stdin=key or b"", cwd=cwd,
                                     files={"names.txt": NAMES})
                self.assertEqual(result.status, status)
                self.assertIn(transcript, result.console)

    def test_keys_at_the_prompt_keep_their_bytes(self):
        # Each line of a redirected standard input is one answer.
        result = harness.run(["in.txt", "out.txt"], stdin=b"\x1b\n\x07\n\x0e\nq\n",
                             files={"in.txt": NAMES, "out.txt": b"old\r\n"})
        self.assertEqual(result.status, 2)
        question = OVERWRITE_QUESTION.encode()
        for echo in [b"\x1b", b"\x07", b"\x0e", b"q"]:
            self.assertIn(question + echo + b"\n", result.console)


if __name__ == "__main__":
    unittest.main()
