"""Strange input through the real binary: every byte value in lines, keys
and search words; NUL and Ctrl-Z anywhere; line ends across the reader's
block boundaries; lines from empty to ten million characters.

Expected output files come from a plain byte-by-byte model of the input
rules, written here independently of the program.
"""
import os
import unittest

import harness
from harness import TestCase, crlf


def model_lines(data):
    """The records of an input file: a line ends at CR (a LF right after it
    belongs to the line end); a CR right after an ordinary LF is ordinary;
    NULs are dropped; Ctrl-Z ends the file; a last line needs no end."""
    cut = data.find(b"\x1a")
    if cut >= 0:
        data = data[:cut]
    data = data.replace(b"\x00", b"")
    lines, line, i = [], bytearray(), 0
    while i < len(data):
        c = data[i]
        if c == 13 and not (line and line[-1] == 10):
            lines.append(bytes(line))
            line = bytearray()
            if i + 1 < len(data) and data[i + 1] == 10:
                i += 1
        else:
            line.append(c)
        i += 1
    if line:
        lines.append(bytes(line))
    return lines


def written(lines):
    """The output file of a run that writes every one of `lines`."""
    return b"".join(line.rstrip(b" ") + b"\r\n" for line in lines)


def end_mark_hint(name, offset, after):
    """The line on standard error after DOS text that a Ctrl-Z at `offset`
    ended with `after` bytes of a regular file after it."""
    text = "the 1 byte after it was not read" if after == 1 else \
        "the %d bytes after it were not read" % after
    return ("siftone: %s holds a Ctrl-Z at offset %d, which ends DOS text: %s "
            "(under /LF a Ctrl-Z is an ordinary byte)\n" % (name, offset, text)).encode()


class Case(TestCase):
    def run_siftone(self, args, data=None, stdin=None, timeout=300):
        """(status, console) of a run on in.txt holding `data` (or as it is),
        read as DOS text (/-LF) unless the words give /LF. Standard error
        holds only the hints of DOS text: a Ctrl-Z that ends it before the
        input's end, a Linux text file read as one record."""
        files = None if data is None else {"in.txt": data}
        if "/LF" not in args:
            args = list(args) + ["/-LF"]
        result = harness.run(args, stdin=stdin, cwd=self.dir, files=files, timeout=timeout)
        if data is not None and b"\x1a" in data[:-1] and "/LF" not in args:
            mark = data.index(b"\x1a")
            self.assertEqual(result.stderr, end_mark_hint("in.txt", mark, len(data) - mark - 1))
        else:
            self.assertNoSanitizerReport(result.stderr)
        return result.status, result.raw

    def output(self):
        with open(self.path("out.txt"), "rb") as f:
            return f.read()


# Every byte value that can stand inside a line: all but NUL, CR, Ctrl-Z.
LINE_BYTES = bytes(b for b in range(256) if b not in (0, 13, 26))


class ByteValues(Case):
    def test_every_byte_value_in_lines(self):
        # One line per leading byte (so every key differs), each holding the
        # other byte values in order; it ends in a byte that is not a blank
        # or a line feed (before which a CR would be ordinary).
        lines = [bytes([b]) + LINE_BYTES for b in LINE_BYTES if b not in (10, 32)]
        data = b"".join(line + b"\r\n" for line in lines)
        self.assertEqual(model_lines(data), lines)
        status, _ = self.run_siftone(["in.txt", "out.txt", "/Q", "/COL", "1", "300"], data)
        self.assertEqual(status, 0)
        self.assertEqual(self.output(), data)

    def test_nul_and_ctrl_z_anywhere(self):
        base = crlf("alpha", "beta", "gamma", "delta")
        cases = {
            "NUL in every gap": bytes(b for c in base for b in (0, c)),
            "NULs alone on a line": b"\x00\x00\r\n" + base,
            "NUL between CR and LF": base.replace(b"\r\n", b"\r\x00\n"),
            "Ctrl-Z in the middle": base[:14] + b"\x1a" + base[14:],
            "Ctrl-Z first": b"\x1a" + base,
            "Ctrl-Z after a CR": base[:7] + b"\x1a" + base[7:],
            "only NULs": b"\x00" * 1000,
        }
        for label, data in cases.items():
            with self.subTest(label):
                status, console = self.run_siftone(["in.txt", "out.txt", "/OVERWRITE"], data)
                self.assertEqual(status, 0)
                expected = model_lines(data)
                self.assertEqual(self.output(), written(expected))
                self.assertIn(b"Records in %6d" % len(expected), console)

    def test_ctrl_z_first_leaves_an_appended_file_alone(self):
        old = crlf("kept") + b"\x1a\x1a"
        with open(self.path("out.txt"), "wb") as f:
            f.write(old)
        status, console = self.run_siftone(["in.txt", "out.txt", "/APPEND"], b"\x1aabc\r\n")
        self.assertEqual(status, 0)
        self.assertIn(b"Records in      0   Dups       0   Written      0\n\n", console)
        self.assertEqual(self.output(), old)

    def test_every_byte_value_as_a_key(self):
        # Typed ahead on the terminal, one key per record. The terminal's
        # signal characters (Ctrl-C, Ctrl-\\, Ctrl-Z) are signals there, not
        # keys.
        data = b"".join(b"%04d\r\n" % i for i in range(300))
        signals = (3, 26, 28)
        # All the other byte values but Esc: none stops the run.
        keys = bytes(b for b in range(256) if b != 27 and b not in signals)
        self.write("in.txt", data)
        result = harness.run_typed(["in.txt", "out.txt", "/Q"], keys=keys, cwd=self.dir)
        self.assertEqual(result.status, 0)
        self.assertEqual(self.output(), data)
        self.assertTrue(result.console.endswith(b": Done\n"))
        # In order, Esc comes at the 26th poll (bytes 0 to 26 less the two
        # signal characters before it): 25 records are done.
        keys = bytes(b for b in range(256) if b not in signals)
        result = harness.run_typed(["in.txt", "out.txt", "/Q", "/OVERWRITE"], keys=keys,
                                   cwd=self.dir)
        self.assertEqual(result.status, 3)
        self.assertEqual(self.output(), data[:25 * 6])
        self.assertIn(b"Escape pressed.  Aborting...\n", result.console)
        # Redirected, standard input is never read as keys.
        status, console = self.run_siftone(["in.txt", "out.txt", "/Q", "/OVERWRITE"],
                                           stdin=bytes(range(256)))
        self.assertEqual(status, 0)
        self.assertEqual(self.output(), data)

    def test_every_byte_value_in_a_search_word(self):
        # A word "x?y" for each byte value ? that an argument can hold; the
        # input holds one such line for each (but Ctrl-Z, which no line can
        # hold), and the word selects exactly its own. (A carriage return
        # changes how the whole command line is read; it is tested with the
        # command lines.)
        values = [b for b in range(1, 256) if b != 13]
        data = b"".join(b"x" + bytes([b]) + b"y\r\n" for b in values if b != 26)
        with open(self.path("in.txt"), "wb") as f:
            f.write(data)
        for b in values:
            with self.subTest(byte=b):
                word = b"x" + bytes([b]) + b"y"
                status, console = self.run_siftone(["in.txt", "out.txt", "/OVERWRITE", "/Q",
                                                    "/IN", os.fsdecode(word)])
                self.assertEqual(status, 0, console[-400:])
                self.assertEqual(self.output(), b"" if b == 26 else word + b"\r\n")


class BlockBoundaries(Case):
    """The reader takes the file in blocks; every multiple of 4 KiB is a
    boundary for block sizes of 4 KiB and above, so the line ends are put
    across them."""

    BLOCK = 4096
    COUNT = 1024  # 4 MiB

    def body(self, i, size):
        text = b"%08d:" % i
        return text + b"." * (size - len(text))

    def test_cr_at_the_end_of_a_block_and_lf_after_it(self):
        # A one-byte head puts each CR on the last byte of a block.
        lines = [b"h" + self.body(0, self.BLOCK - 2)]
        lines += [self.body(i, self.BLOCK - 2) for i in range(1, self.COUNT)]
        data = b"".join(line + b"\r\n" for line in lines)
        for k in range(1, self.COUNT):
            self.assertEqual(data[k * self.BLOCK - 1:k * self.BLOCK + 1], b"\r\n")
        status, _ = self.run_siftone(["in.txt", "out.txt", "/Q"], data)
        self.assertEqual(status, 0)
        self.assertEqual(self.output(), data)

    def test_ordinary_cr_after_lf_across_a_block(self):
        # Boundaries alternate: LF on the last byte of a block and CR on the
        # first of the next (an ordinary CR: the line goes on), then CR on
        # the last byte and LF on the first (a line end).
        blocks = []
        for k in range(self.COUNT):
            head = b"" if k == 0 else (b"\r" if k % 2 == 1 else b"\n")
            tail = b"\n" if k % 2 == 0 else b"\r"
            blocks.append(head + self.body(k, self.BLOCK - len(head) - len(tail)) + tail)
        self.assertEqual({len(block) for block in blocks}, {self.BLOCK})
        data = b"".join(blocks)
        expected = model_lines(data)
        self.assertEqual(len(expected), self.COUNT // 2)
        status, _ = self.run_siftone(["in.txt", "out.txt", "/Q"], data)
        self.assertEqual(status, 0)
        self.assertEqual(self.output(), written(expected))

    def test_nul_and_ctrl_z_on_block_boundaries(self):
        lines = [self.body(i, 100) for i in range(3 * self.COUNT)]
        data = bytearray(b"".join(line + b"\r\n" for line in lines))
        for k in range(1, len(data) // self.BLOCK):
            data[k * self.BLOCK - 1] = 0  # replaces a byte of the text
        data = bytes(data)
        cut = 600 * self.BLOCK
        for label, sample in (("NULs", data), ("Ctrl-Z at a block", data[:cut] + b"\x1a" +
                                               data[cut:])):
            with self.subTest(label):
                status, _ = self.run_siftone(["in.txt", "out.txt", "/Q", "/OVERWRITE"], sample)
                self.assertEqual(status, 0)
                self.assertEqual(self.output(), written(model_lines(sample)))


class LineLengths(Case):
    LENGTHS = (0, 1, 255, 256, 32767, 32768, 10_000_000)

    def test_lines_of_every_length(self):
        # Each line begins with its own letter, so no two share a key.
        lines = [b""] + [bytes([65 + i]) + b"x" * (n - 1)
                         for i, n in enumerate(self.LENGTHS) if n > 0]
        data = b"".join(line + b"\r\n" for line in lines)
        status, console = self.run_siftone(["in.txt", "out.txt", "/Q"], data)
        self.assertEqual(status, 0)
        self.assertEqual(self.output(), data)
        self.assertIn(b"Records in      7   Dups       0   Written      7", console)

    def test_keys_past_the_first_32767_columns(self):
        # Two long lines that differ only in their last column: equal
        # under the default key (columns 1 to 100), different keyed on the
        # whole line.
        a = b"k" * 9_999_999 + b"a"
        b = b"k" * 9_999_999 + b"b"
        data = a + b"\r\n" + b + b"\r\n"
        status, _ = self.run_siftone(["in.txt", "out.txt", "/Q"], data)
        self.assertEqual(self.output(), a + b"\r\n")
        status, _ = self.run_siftone(["in.txt", "out.txt", "/Q", "/OVERWRITE",
                                      "/COL", "1-10000000"])
        self.assertEqual(status, 0)
        self.assertEqual(self.output(), data)

    def test_one_line_without_a_line_end(self):
        for label, data in (("short", b"abc"), ("long", b"z" * 10_000_000),
                            ("trailing blanks", b"abc   ")):
            with self.subTest(label):
                status, console = self.run_siftone(["in.txt", "out.txt", "/Q", "/OVERWRITE"],
                                                   data)
                self.assertEqual(status, 0)
                self.assertEqual(self.output(), data.rstrip(b" ") + b"\r\n")
                self.assertIn(b"Records in      1", console)

    def test_a_multi_megabyte_line_through_a_search(self):
        line = b"q" * 5_000_000 + b"needle" + b"q" * 5_000_000
        data = crlf("needle first") + line + b"\r\n" + crlf("none")
        status, _ = self.run_siftone(["in.txt", "out.txt", "/Q", "/IN", "needle"], data)
        self.assertEqual(status, 0)
        self.assertEqual(self.output(), crlf("needle first") + line + b"\r\n")


if __name__ == "__main__":
    unittest.main()
