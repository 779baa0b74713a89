"""Runs the real siftone binary on the harness's pseudo-terminal with pyte
(Debian: python3-pyte) as the terminal emulator: a second emulator beside
tmux, which shows what tmux cannot (its character sets, title, cursor and
attributes are plain attributes of the pyte screen).

The emulator can be an 8-bit terminal (`utf8=False`): then a byte 0x9B is
a control sequence introducer, as on a VT220, so a C1 control that reaches
it has an effect that the test can see.
"""
import copy
import time
import unittest

import harness

try:
    import pyte
except ImportError:  # the tests that need it are skipped
    pyte = None


def require_pyte():
    harness.skip_unless(pyte is not None, "pyte (Debian: python3-pyte)")


if pyte is not None:
    class VTScreen(pyte.Screen):
        """pyte's screen, but restoring the saved cursor (ESC 8) keeps it
        saved, as on a VT100 and in xterm: pyte forgets it after one
        restore."""

        def restore_cursor(self):
            if self.savepoints:
                last = self.savepoints[-1]
                self.savepoints.append(last._replace(cursor=copy.copy(last.cursor)))
            super().restore_cursor()


class PyteTerminal:
    """`siftone args` in `cwd` on a pseudo-terminal of `width` x `height`,
    its output fed to a pyte screen."""

    def __init__(self, args, cwd, width=80, height=25, utf8=True):
        require_pyte()
        self.screen = VTScreen(width, height)
        self.stream = pyte.ByteStream(self.screen)
        self.stream.use_utf8 = utf8
        self.fed = 0
        self.pty = harness.Pty(height, width)
        self.running = harness.start(args, cwd=cwd, terminal=self.pty)

    def _feed(self):
        data = bytes(self.pty.output[self.fed:])
        self.fed += len(data)
        self.stream.feed(data)

    def send(self, data):
        self.pty.type(data)

    def rows(self):
        self._feed()
        return [row.rstrip() for row in self.screen.display]

    def wait_for(self, predicate, timeout=10.0, what="the screen"):
        """Feeds the program's output to pyte until predicate(rows)."""
        deadline = time.monotonic() + harness.scaled(timeout)
        while not predicate(self.rows()):
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s"
                                     % (what, "\n".join(self.rows())))
            time.sleep(0.02)
        return self.rows()

    def wait_text(self, text, timeout=10.0):
        return self.wait_for(lambda rows: any(text in row for row in rows),
                             timeout, repr(text))

    def wait_exit(self, timeout=20.0):
        status = self.running.wait(timeout).status
        self._feed()
        return status

    def close(self):
        self.running.stop()
        self.pty.close()

    # -- the terminal's state ----------------------------------------------------

    def state(self):
        """What a crafted text could have changed: the character sets in
        use, the title, the cursor's visibility and the attributes that
        text written now would get."""
        self._feed()
        s = self.screen
        a = s.cursor.attrs
        return {
            "g0": s.g0_charset is pyte.charsets.LAT1_MAP,
            "shifted out": s.charset != 0,
            "title": s.title,
            "cursor hidden": s.cursor.hidden,
            "attributes": (a.fg, a.bg, a.bold, a.italics, a.underscore,
                           a.strikethrough, a.reverse),
        }

    @staticmethod
    def untouched_state():
        return {
            "g0": True,
            "shifted out": False,
            "title": "",
            "cursor hidden": False,
            "attributes": ("default", "default", False, False, False, False, False),
        }

    def cells_with_attributes(self):
        """(row, column, char) of every cell whose attributes are not the
        default ones."""
        self._feed()
        marked = []
        for y in range(self.screen.lines):
            line = self.screen.buffer[y]
            for x in range(self.screen.columns):
                c = line[x]
                if (c.fg, c.bg, c.bold, c.reverse, c.underscore) != (
                        "default", "default", False, False, False):
                    marked.append((y, x, c.data))
        return marked
