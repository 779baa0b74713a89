"""Output files byte for byte through the real binary: the line format of
the input and the output, the selection of lines, columns and lines ranges,
appending at the end-of-file mark, the output disposition, and the mends
that keep files safe (same file, no early truncation, names as typed)."""
import os

import harness
from harness import crlf

Z = b"\x1a"


def run(args, data, stdin=None, files=None, **kwargs):
    """Runs siftone IN.TXT OUT.TXT /Q `args` on the input bytes `data`, as
    DOS text (/-LF) unless `args` give /LF or /NUL."""
    given = {"IN.TXT": data}
    given.update(files or {})
    if "/LF" not in args and "/NUL" not in args:
        args = list(args) + ["/-LF"]
    return harness.run(["IN.TXT", "OUT.TXT", "/Q"] + list(args), stdin=stdin,
                       files=given, **kwargs)


def output(args, data, **kwargs):
    result = run(args, data, **kwargs)
    assert result.status == 0, result.console
    return result.file("OUT.TXT")


class LineFormat(harness.TestCase):
    def test_input_bytes_to_output_bytes(self):
        cases = [
            (b"a\r\nb\r\n", crlf("a", "b")),
            (b"a\rb\r", crlf("a", "b")),
            (b"a\r\nb", crlf("a", "b")),                  # last line without a line end
            (b"a\r\n\r\n", crlf("a", "")),                # one more, empty, record
            (b"a\r\n\r\n\r\n", crlf("a", "")),            # empty lines are duplicates
            (b"x  \r\n  \r\n\t \r\n", crlf("x", "", "\t")),  # trailing blanks go
            (b"x\r\nx   \r\n", crlf("x")),                # and then the keys agree
            (b"one\ntwo\nthree\n", b"one\ntwo\nthree\n\r\n"),  # LF alone: one record
            (b"a\nb\r\nc\r\n", b"a\nb\r\nc\r\n"),
            (b"a\n\rb\r\n", b"a\n\rb\r\n"),               # CR right after LF is ordinary
            (b"a\0b\r\n\0\r\n", crlf("ab", "")),          # NUL never reaches the output
            (b"a\r\n" + Z + b"b\r\n", crlf("a")),          # nothing after Ctrl-Z is read
            (b"a" + Z, crlf("a")),
            (b"\xe4\xf6\xfc\x80\xff\r\n", b"\xe4\xf6\xfc\x80\xff\r\n"),
            (b"", b""),
            (Z + b"a\r\n", b""),
        ]
        for data, expected in cases:
            with self.subTest(data=data):
                self.assertEqual(output([], data), expected)

    def test_a_long_line_is_written_whole(self):
        line = b"x" * 1000000 + b"y"
        self.assertEqual(output([], line + b"\r\n" + line), line + b"\r\n")


class Selection(harness.TestCase):
    AAABCC = crlf("A1", "A2", "A3", "B1", "C1", "C2")

    def test_unique_duplicates_and_group(self):
        cases = [
            ([], ["A1", "B1", "C1"]),
            (["/UNIQUE"], ["A1", "B1", "C1"]),
            (["/DUP"], ["A2", "A3", "C2"]),
            (["/GROUP=2"], ["A1", "A2", "B1", "C1", "C2"]),
            (["/DUPLICATES", "/GROUP=2"], ["A3"]),
            (["/GROUP=9"], ["A1", "A2", "A3", "B1", "C1", "C2"]),
            (["/DUP", "/GROUP=9"], []),
        ]
        for args, lines in cases:
            with self.subTest(args=args):
                result = run(["/COL", "1-1"] + args, self.AAABCC)
                self.assertEqual(result.file("OUT.TXT"), crlf(*lines))
                self.assertIn(b"Dups       3   Written ", result.console)

    def test_keys_from_columns(self):
        cases = [
            # Without /COLUMNS the key is columns 1 to 100.
            ([], ["k" * 100 + "1", "k" * 100 + "2", "abc", "abcd"],
             ["k" * 100 + "1", "abc", "abcd"]),
            (["/COL", "5", "3"], ["xxxxABCy", "yyyyABCz", "zzzzABD"],
             ["xxxxABCy", "zzzzABD"]),
            (["/COL", "1-2", "/COL", "5-6"], ["abXXcd", "abYYcd", "abZZce"],
             ["abXXcd", "abZZce"]),
            (["/COL", "1-2", "5-6"], None, None),  # 5-6 is a third plain word
            (["/COL", "5-4"], ["a", "b"], ["a"]),  # a key of nothing
            (["/COL", "10-12"], ["short", "other"], ["short"]),
            (["/COL", "1-3"], ["abc1", "ABC2"], ["abc1", "ABC2"]),  # case counts
            (["/I", "/COL", "1-3"], ["abc1", "ABC2"], ["abc1", "ABC2"]),
            (["/COL", "1-1"], ["A", "B", "A"], ["A", "B", "A"]),  # unsorted
            # /C takes the second number as a length: columns 5 to 14.
            (["/C", "/COL", "5-10"], ["....0123456789a", "....0123456789b",
                                      "....012345678Xb"],
             ["....0123456789a", "....012345678Xb"]),
            # /C lets odd ranges through; the part inside the line counts.
            (["/C", "/COL", "0-3"], ["abX", "abY", "aZ"], ["abX", "aZ"]),
            (["/C", "/COL", "2", "-3"], ["abc", "xyz"], ["abc"]),
        ]
        for args, lines, written in cases:
            with self.subTest(args=args):
                result = run(args, crlf(*(lines or ["x"])))
                if lines is None:
                    self.assertEqual(result.status, 2)
                    self.assertIn(b'Unexpected parameter "5-6"', result.console)
                    continue
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(result.file("OUT.TXT"), crlf(*written))

    def test_the_whole_line_is_written(self):
        self.assertEqual(output(["/COL", "1-1"], crlf("a  b  ", "a c")),
                         crlf("a  b"))

    def test_lines_restrict_the_records_that_are_tested_keyed_and_written(self):
        lines = ["a", "a", "b", "b", "c", "c", "d"]
        cases = [
            (["/LINES", "2-4"], ["a", "b"], 1),
            (["/LINES", "2", "3"], ["a", "b"], 1),   # last = first + count - 1
            (["/LINES", "1-1", "/LINES", "6-7"], ["a", "c", "d"], 0),
            (["/LINES", "5-9999999"], ["c", "d"], 1),
            (["/LINES", "1-40000"], ["a", "b", "c", "d"], 3),
            (["/LINES", "8-9"], [], 0),
            (["/DUP", "/LINES", "2-4"], ["b"], 1),
        ]
        for args, written, dups in cases:
            with self.subTest(args=args):
                result = run(args, crlf(*lines))
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(result.file("OUT.TXT"), crlf(*written))
                # Every record is read and counted.
                self.assertIn(b"Records in      7   Dups %7d" % dups,
                              result.console)

    def test_a_run_of_forty_thousand_lines(self):
        data = crlf(*["same"] * 40001)
        cases = [
            (["/GROUP=2"], 2),
            (["/DUP", "/GROUP=2"], 39999),
            (["/GROUP=40000"], 40000),
            (["/DUP", "/GROUP=40000"], 1),
        ]
        for args, count in cases:
            with self.subTest(args=args):
                self.assertEqual(output(args, data), crlf(*["same"] * count))


class Disposition(harness.TestCase):
    OLD = b"old 1\r\nold 2\r\n"

    def test_switches(self):
        cases = [
            (["/OVERWRITE"], self.OLD, 0, crlf("new")),
            (["/APPEND"], self.OLD, 0, self.OLD + crlf("new")),
            (["/APPEND"], self.OLD + Z, 0, self.OLD + crlf("new")),
            (["/APPEND"], b"old" + Z + b"junk" + Z, 0, b"old" + crlf("new")),
            (["/APPEND"], Z + b"x" * 200, 0, Z + b"x" * 200 + crlf("new")),
            (["/APPEND"], None, 0, crlf("new")),
            (["/-OVERWRITE"], self.OLD, 2, self.OLD),
            (["/-OVERWRITE"], None, 0, crlf("new")),
            (["/OVERWRITE"], None, 0, crlf("new")),
            (["/APPEND", "/OVERWRITE"], self.OLD, 0, crlf("new")),
            (["/OVERWRITE", "/APPEND"], self.OLD, 0, self.OLD + crlf("new")),
            (["/OVERWRITE", "/OVERASK"], self.OLD, 0, crlf("new")),  # asked: o
        ]
        for args, before, status, after in cases:
            with self.subTest(args=args, before=before):
                files = {} if before is None else {"OUT.TXT": before}
                result = run(args, crlf("new"), stdin=b"o", files=files)
                self.assertEqual(result.status, status, result.console)
                self.assertEqual(result.file("OUT.TXT"), after)

    def test_append_writing_nothing_leaves_the_file_as_it_was(self):
        before = b"old" + Z + b"junk"
        result = run(["/APPEND"], b"", files={"OUT.TXT": before})
        self.assertEqual(result.file("OUT.TXT"), before)
        # Esc on the first record, typed on the terminal.
        result = harness.run_typed(["IN.TXT", "OUT.TXT", "/Q", "/APPEND"], keys=b"\x1b",
                                   files={"IN.TXT": crlf("a", "b"), "OUT.TXT": before})
        self.assertEqual(result.status, 3)
        self.assertEqual(result.file("OUT.TXT"), before)

    def test_overwrite_prompt_answers(self):
        cases = [
            (b"o", crlf("new")),
            (b"O", crlf("new")),
            (b"a", self.OLD + crlf("new")),
            (b"A", self.OLD + crlf("new")),
            (b"q", self.OLD),
            (b"Q", self.OLD),
            (b"n", self.OLD),
            (b"N", self.OLD),
            (b"x\n\n5 \na", self.OLD + crlf("new")),  # other answers ask again
            (b"", self.OLD),
        ]
        for keys, after in cases:
            with self.subTest(keys=keys):
                # Each line of a redirected standard input is one answer.
                result = run([], crlf("new"), stdin=keys,
                             files={"OUT.TXT": self.OLD})
                self.assertEqual(result.file("OUT.TXT"), after)
                if after == self.OLD:
                    self.assertNotIn(b"Writing out", result.console)

    def test_no_question_for_an_absent_output(self):
        result = run([], crlf("new"), stdin=b"")
        self.assertEqual(result.status, 0)
        self.assertNotIn(b"already exists", result.console)
        self.assertEqual(result.file("OUT.TXT"), crlf("new"))


class Mends(harness.TestCase):
    def test_same_file_is_refused_and_the_input_is_unchanged(self):
        data = crlf("keep", "keep", "me")
        cases = [
            ("same name", "IN.TXT", None),
            ("another spelling", "./IN.TXT", None),
            ("a path through a directory", "sub/../IN.TXT", None),
            ("a hard link", "HARD.TXT", os.link),
            ("a symbolic link", "SOFT.TXT", os.symlink),
        ]
        for what, name, make in cases:
            for how, stdin in ((["/OVERWRITE"], None), (["/APPEND"], None),
                               ([], b"o"), ([], b"a")):
                with self.subTest(what, how=how, stdin=stdin):
                    cwd = self.tempdir()
                    os.mkdir(os.path.join(cwd, "sub"))
                    with open(os.path.join(cwd, "IN.TXT"), "wb") as f:
                        f.write(data)
                    if make:
                        make(os.path.join(cwd, "IN.TXT"), os.path.join(cwd, name))
                    result = harness.run(["IN.TXT", name] + how, stdin=stdin,
                                         cwd=cwd)
                    self.assertEqual(result.status, 1, result.console)
                    self.assertIn(b"\n\nFile already open in module SIFTONE  "
                                  b"at address ", result.console)
                    self.assertEqual(result.file("IN.TXT"), data)

    def test_quitting_or_a_later_refusal_leaves_the_output_unchanged(self):
        old = b"precious\r\n"
        cases = [
            (["/COL", "0-5"], None),
            (["/COL", "5-3"], b"\x1b"),
            (["/LINES", "10-5"], b"xy"),
            (["/LINES"], None),
            ([], b"q"),
            ([], b"xn"),
            ([], None),
            (["/-OVERWRITE"], None),
        ]
        for args, stdin in cases:
            for disposition in (["/OVERWRITE"], ["/APPEND"], []):
                if not args and disposition:
                    continue  # no question asked
                with self.subTest(args=args, disposition=disposition):
                    result = run(disposition + args, crlf("new"), stdin=stdin,
                                 files={"OUT.TXT": old})
                    self.assertNotEqual(result.status, 1, result.console)
                    self.assertEqual(result.file("OUT.TXT"), old)

    def test_help_before_the_file_set_up_creates_nothing(self):
        for args in (["/?"], ["/GROUP=0"], ["/UNIQ"], ["/IN", "(a"]):
            with self.subTest(args=args):
                result = run(args, crlf("a"))
                self.assertEqual(result.status, 0 if args == ["/?"] else 2)
                self.assertFalse(result.exists("OUT.TXT"))

    def test_a_range_error_after_creating_a_new_output_leaves_it_empty(self):
        result = run(["/COL", "0"], crlf("a"))
        self.assertEqual(result.status, 2)
        self.assertEqual(result.file("OUT.TXT"), b"")

    def test_end_of_standard_input_does_not_stop_the_record_loop(self):
        data = crlf(*["line %d" % i for i in range(100)])
        result = harness.run(["IN.TXT", "OUT.TXT"], stdin=None,
                             files={"IN.TXT": data})
        self.assertEqual(result.status, 0)
        self.assertEqual(result.file("OUT.TXT"), data)

    def test_files_are_opened_under_the_name_as_typed(self):
        result = harness.run(
            ["in.txt", "Out.Txt", "/Q"],
            files={"in.txt": crlf("lower"), "IN.TXT": crlf("upper"),
                   "OUT.TXT": b"other file"})
        self.assertEqual(result.status, 0, result.console)
        self.assertIn(b"Input file name:  IN.TXT\nOutput file name: OUT.TXT\n",
                      result.console)
        self.assertEqual(result.file("Out.Txt"), crlf("lower"))
        self.assertEqual(result.file("OUT.TXT"), b"other file")
        self.assertNotIn(b"already exists", result.console)

    def test_large_numbers(self):
        data = crlf(*["x"] * 40005)
        result = run(["/LINES", "1-40000", "/DUP"], data)
        self.assertEqual(result.status, 0, result.console)
        self.assertIn(b"Line range(s):        1 to  40000\n", result.console)
        self.assertEqual(result.file("OUT.TXT"), crlf(*["x"] * 39999))
        self.assertEqual(output(["/GROUP=40000"], data), crlf(*["x"] * 40000))
        for args in (["/LINES", "1-2147483648"], ["/GROUP=2147483648"],
                     ["/COL", "1", "2147483648"]):
            with self.subTest(args=args):
                result = run(args, data, stdin=b"xy")
                self.assertEqual(result.status, 2)
                self.assertIn(b"Number too large: ", result.console)
                self.assertFalse(result.exists("OUT.TXT"))
