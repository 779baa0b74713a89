"""Drives the real siftone binary on a pseudo-terminal of its own, with pyte
(Debian: python3-pyte) as the terminal emulator: a second emulator beside
tmux, which shows what tmux cannot (its character sets, title, cursor and
attributes are plain attributes of the pyte screen).

The emulator can be an 8-bit terminal (`utf8=False`): then a byte 0x9B is
a control sequence introducer, as on a VT220, so a C1 control that reaches
it has an effect that the test can see.
"""
import copy
import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time
import unittest

try:
    import pyte
except ImportError:  # the tests that need it are skipped
    pyte = None

from tmuxpane import SIFTONE


def require_pyte():
    if pyte is None:
        raise unittest.SkipTest("pyte is not installed (Debian: python3-pyte)")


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

    def __init__(self, args, cwd, width=80, height=25, utf8=True, term="xterm"):
        require_pyte()
        self.screen = VTScreen(width, height)
        self.stream = pyte.ByteStream(self.screen)
        self.stream.use_utf8 = utf8
        self.output = b""
        self.status = None
        env = dict(os.environ, TERM=term)
        pid, fd = pty.fork()
        if pid == 0:  # the child: the pseudo-terminal is its terminal
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ,
                            struct.pack("HHHH", height, width, 0, 0))
                os.chdir(cwd)
                os.execve(SIFTONE, [SIFTONE] + list(args), env)
            finally:
                os._exit(127)
        self.pid = pid
        self.fd = fd

    def _pump(self, timeout):
        """Feeds what the program wrote within `timeout` seconds to pyte;
        False at the end of its output."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # EIO: the program has ended and closed the terminal
            data = b""
        if not data:
            return False
        self.output += data
        self.stream.feed(data)
        return True

    def send(self, data):
        os.write(self.fd, data)

    def rows(self):
        return [row.rstrip() for row in self.screen.display]

    def wait_for(self, predicate, timeout=10.0, what="the screen"):
        """Feeds the program's output to pyte until predicate(rows)."""
        deadline = time.monotonic() + timeout
        while not predicate(self.rows()):
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s"
                                     % (what, "\n".join(self.rows())))
            if not self._pump(0.05):
                break
        return self.rows()

    def wait_text(self, text, timeout=10.0):
        return self.wait_for(lambda rows: any(text in row for row in rows),
                             timeout, repr(text))

    def wait_exit(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while self._pump(0.05):
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end; screen:\n%s"
                                     % "\n".join(self.rows()))
        _, status = os.waitpid(self.pid, 0)
        self.status = os.waitstatus_to_exitcode(status)
        return self.status

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        os.close(self.fd)

    # -- the terminal's state ----------------------------------------------------

    def state(self):
        """What a crafted text could have changed: the character sets in
        use, the title, the cursor's visibility and the attributes that
        text written now would get."""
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
            "attributes": ("default", "default", False, False, False, False,
                           False),
        }

    def cells_with_attributes(self):
        """(row, column, char) of every cell whose attributes are not the
        default ones."""
        marked = []
        for y in range(self.screen.lines):
            line = self.screen.buffer[y]
            for x in range(self.screen.columns):
                c = line[x]
                if (c.fg, c.bg, c.bold, c.reverse, c.underscore) != (
                        "default", "default", False, False, False):
                    marked.append((y, x, c.data))
        return marked
