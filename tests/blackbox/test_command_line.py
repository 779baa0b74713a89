"""The command line a Linux user types: long options, "--", the Linux help,
one line on standard error for every failure and refusal, no word dropped
past the twentieth, the whole line as the key under /LF, and an input that
would read the run's own standard output."""
import os
import resource
import signal
import unittest

import harness
from harness import crlf

TITLE = harness.TITLE
TRY_HELP = b"; try 'siftone --help'"


def lf(*lines):
    return b"".join(line.encode() + b"\n" for line in lines)


GROUPED = crlf("a1", "a1", "a2", "B1", "b1", "b1", "c1")


def run(args, files=None, **options):
    given = {"in.txt": GROUPED}
    given.update(files or {})
    return harness.run(args, files=given, **options)


class LongOptions(harness.TestCase):
    def test_each_long_option_does_what_its_dos_form_does(self):
        # (long form, DOS form): the same output file and the same console
        # (but for the /DEBUG Parm lines, which show the words).
        cases = [
            (["--duplicates"], ["/DUP"]),
            (["--first"], ["/UNIQUE"]),
            (["--unique"], ["/MAX=1"]),
            (["--repeated"], ["/MIN=2"]),
            (["--all-repeated"], ["/ALL", "/MIN=2"]),
            (["--trim-blanks", "--lf"], ["/TRIM", "/LF"]),
            (["--no-progress"], ["/Q"]),
            (["--group=2"], ["/GROUP=2"]),
            (["--group", "2"], ["/GROUP=2"]),
            (["--GROUP=2", "--duplicates"], ["/GROUP=2", "/DUP"]),
            (["--columns", "1-1"], ["/COL", "1-1"]),
            (["--columns=1-1"], ["/COL", "1-1"]),
            (["--columns", "2", "1"], ["/COL", "2", "1"]),
            (["--lines", "2-4"], ["/LINES", "2-4"]),
            (["--lines=2-4"], ["/LINES", "2-4"]),
            (["--columns-as-given", "--columns", "1-1"], ["/C", "/COL", "1-1"]),
            (["--in", "b1"], ["/IN", "b1"]),
            (["--in=b1"], ["/IN", "b1"]),
            (["--ignore-case", "--in", "b1"], ["/I", "/IN", "b1"]),
            (["--invert", "--in", "b1"], ["/V", "/IN", "b1"]),
            (["--invert", "--no-invert", "--in", "b1"], ["/V", "/-V", "/IN", "b1"]),
            (["--ignore-case", "--no-ignore-case", "--in", "b1"], ["/I", "/-I", "/IN", "b1"]),
            (["--quiet"], ["/SILENT"]),
            (["--Quiet"], ["/SILENT"]),
            (["--lf"], ["/LF"]),
            (["--lf", "--no-lf"], ["/LF", "/-LF"]),
            (["--in", "a1", "OR", "c1", "--no-progress"], ["/IN", "a1", "OR", "c1", "/Q"]),
        ]
        for long_form, dos_form in cases:
            with self.subTest(args=long_form):
                dos = run(["in.txt", "out.txt"] + dos_form)
                result = run(["in.txt", "out.txt"] + long_form)
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(result.status, dos.status)
                self.assertEqual(result.console, dos.console)
                self.assertEqual(result.file("out.txt"), dos.file("out.txt"))
                # Under /LF the keys B1 < a2 tell that the input is not
                # sorted (DOS text keeps the DOS rule and says nothing).
                linux = "/LF" in dos_form and "/-LF" not in dos_form
                self.assertEqual(result.stderr, harness.came_back(b"in.txt", 1) if linux else b"")

    def test_the_output_dispositions(self):
        # (switch, status, output file after): --overwrite is a long option,
        # never /-OVERWRITE.
        cases = [
            ("--overwrite", 0, crlf("a1", "a2", "B1", "b1", "c1")),
            ("--OVERWRITE", 0, crlf("a1", "a2", "B1", "b1", "c1")),
            ("--append", 0, b"old\r\n" + crlf("a1", "a2", "B1", "b1", "c1")),
            ("--no-overwrite", 2, b"old\r\n"),
        ]
        for switch, status, after in cases:
            with self.subTest(switch=switch):
                result = run(["in.txt", "out.txt", "/Q", switch], files={"out.txt": b"old\r\n"})
                self.assertEqual(result.status, status, result.console)
                self.assertEqual(result.file("out.txt"), after)
        # --ask asks, as /OVERASK does, after a switch that decided.
        result = run(["in.txt", "out.txt", "/OVERWRITE", "--ask"], stdin=b"q",
                     files={"out.txt": b"old\r\n"})
        self.assertIn(b"Overwrite, Append to, or Quit (O,A,Q)? q\n", result.console)

    def test_double_minus_ends_the_switches(self):
        # Names that look like switches, help words or long options.
        files = {"-data.txt": crlf("x", "x", "y"), "--lf": crlf("z", "z")}
        result = run(["--", "-data.txt", "HELP"], files=files)
        self.assertEqual(result.status, 0, result.console)
        self.assertIn(b"Input file name:  -DATA.TXT\nOutput file name: HELP\n", result.console)
        self.assertEqual(result.file("HELP"), crlf("x", "y"))
        result = run(["/Q", "--", "--lf", "-"], files=files)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.console, crlf("z"))
        # After /IN, the words after "--" are search words.
        result = run(["in.txt", "out.txt", "/Q", "/IN", "--", "/Q"],
                     files={"in.txt": crlf("a", "x/Qx", "b")})
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(result.file("out.txt"), crlf("x/Qx"))

    def test_an_unknown_long_option_is_a_clear_error(self):
        # (word, console message): then the help (on a terminal), status 2,
        # and one line.
        cases = [
            ("--frobnicate", b'Unknown option "--frobnicate"',
             b'siftone: unknown option "--frobnicate"' + TRY_HELP),
            ("--quie", b'Unknown option "--quie"', b'siftone: unknown option "--quie"' + TRY_HELP),
            ("--lf=yes", b'Option takes no value: "--lf=yes"',
             b'siftone: option "--lf=yes" takes no value' + TRY_HELP),
        ]
        for word, message, line in cases:
            with self.subTest(word=word):
                result = harness.run_typed(["in.txt", "out.txt", word], stops=b"\x1b",
                                           files={"in.txt": GROUPED})
                self.assertEqual(result.status, 2)
                self.assertIn(TITLE + message + b"\n" + harness.HELP_PAGE1, result.console)
                self.assertEqual(result.stderr, line + b"\n")
                self.assertFalse(os.path.exists(os.path.join(result.cwd, "out.txt")))
                result = run(["in.txt", "out.txt", word])
                self.assertEqual(result.status, 2)
                self.assertEqual(result.console, TITLE + message + b"\n")
                self.assertEqual(result.stderr, line + b"\n")

    def test_slash_forms_of_help_and_version_are_not_the_long_options(self):
        for word in ["/-VERSION", "/-HELP", "/-version", "/-help"]:
            with self.subTest(word=word):
                result = run(["in.txt", "out.txt", word])
                self.assertEqual(result.status, 2)
                self.assertIn(b'Unexpected parameter "%s"\n' % word.encode(), result.console)


class LinuxHelp(harness.TestCase):
    def test_written_whole_to_standard_output(self):
        for args in [["--help"], ["-h"], ["--HELP"], ["in.txt", "out.txt", "--help"],
                     ["-", "-", "-h"]]:
            with self.subTest(args=args):
                result = run(args, stdin=b"xxxx")
                self.assertEqual(result.status, 0)
                self.assertTrue(result.console.startswith(b"Usage: siftone "), result.console)
                self.assertNotIn(b"\x1b", result.console)
                self.assertNotIn(b"press any key", result.console)
                self.assertNotIn(TITLE, result.console)
                self.assertEqual(result.stderr, b"")
                self.assertFalse(os.path.exists(os.path.join(result.cwd, "out.txt")))

    def test_it_names_every_switch_the_streams_and_the_statuses(self):
        text = run(["--help"]).console
        for word in [b"/LF", b"--lf", b"/-LF", b"--no-lf", b"/UNIQUE", b"--unique",
                     b"/DUPLICATES", b"--duplicates", b"/GROUP=n", b"--group=N", b"/COLUMNS",
                     b"--columns", b"/C ", b"--columns-as-given", b"/-C", b"--no-columns-as-given",
                     b"/LINES", b"--lines", b"/IN", b"--in", b"/I ", b"--ignore-case", b"/-I",
                     b"--no-ignore-case", b"/V ", b"--invert", b"/-V", b"--no-invert",
                     b"/OVERASK", b"--ask", b"/OVERWRITE", b"--overwrite", b"/APPEND",
                     b"--append", b"/-OVERWRITE", b"--no-overwrite", b"/Q ", b"--quiet",
                     b"/SILENT", b"--silent", b"/-SILENT", b"--no-silent", b"/DEBUG", b"--debug",
                     b"'/?' /HELP HELP", b"--help", b"--version", b"'-'", b"'--'",
                     b"--no-progress", b"--first", b"--repeated", b"--all-repeated",
                     b"--zero-terminated", b"--trim-blanks", b"/TRIM", b"--output=FILE",
                     b"[OPTION]... [INPUT [OUTPUT]]", b"at a terminal", b"in a script",
                     b"standard error", b"Exit status:", b"  0 ", b"  1 ", b"  2 ", b"  3 ",
                     b"128+n", b"Examples:", b"DOS text", b"Ctrl-Z"]:
            self.assertIn(word, text)
        self.assertTrue(all(len(line) <= 79 for line in text.split(b"\n")))

    def test_the_dos_help_words_keep_the_three_pages(self):
        for word in ["/?", "/HELP", "HELP", "-?"]:
            with self.subTest(word=word):
                result = run([word], stdin=b"xx")
                self.assertEqual(result.status, 0)
                self.assertTrue(result.console.startswith(TITLE + harness.HELP_PAGE1))


class StderrLines(harness.TestCase):
    """One line on standard error for every failure and refusal; the DOS
    console on standard output stays as it is."""

    def test_one_line_for_each_set_up_message(self):
        # (arguments, files, the console's message, the line)
        cases = [
            (["in.txt", "out.txt", "/FOO"], {}, b'Unexpected parameter "/FOO"',
             b'siftone: unexpected parameter "/FOO"' + TRY_HELP),
            # (Names left out are the standard streams: "Did not specify
            # enough parameters." comes only to a person at a terminal.)
            (["in.txt", "-o"], {}, b'Unexpected parameter "/o"',
             b'siftone: unexpected parameter "-o"; a file name that begins with \'-\' is written '
             b"./-o, or after --" + TRY_HELP),
            (["missing.txt", "out.txt"], {}, b"Input data file not found",
             b"siftone: missing.txt: No such file or directory"),
            ([".", "out.txt"], {}, b"Input data file not found", b"siftone: .: Is a directory"),
            (["in.txt", "out.txt", "/GROUP=0"], {}, b"Invalid /GROUP=n parameter",
             b'siftone: invalid group size "/GROUP=0": /GROUP=n needs a number n of at least 1'
             + TRY_HELP),
            (["in.txt", "out.txt", "--group=x"], {}, b"Invalid /GROUP=n parameter",
             b'siftone: invalid group size "--group=x": /GROUP=n needs a number n of at least 1'
             + TRY_HELP),
            (["in.txt", "out.txt", "/COL", "1-2147483648"], {},
             b'Number too large: "1-2147483648"',
             b'siftone: number too large: "1-2147483648" (the largest is 2147483647)' + TRY_HELP),
            (["in.txt", "out.txt", "/COL", "0"], {}, b"Missing column_1 specification",
             b"siftone: a column range has no first column" + TRY_HELP),
            (["in.txt", "out.txt", "/COL", "5"], {}, b"Missing column_2 specification",
             b"siftone: a column range has no last column and no count" + TRY_HELP),
            (["in.txt", "out.txt", "/COL", "5-3"], {}, b"End column has to be smaller than first",
             b"siftone: a column range ends before its first column" + TRY_HELP),
            (["in.txt", "out.txt", "/LINES", "5"], {}, b"Missing line_2 specification",
             b"siftone: a line range has no last line and no count" + TRY_HELP),
            (["in.txt", "out.txt", "/LINES", "9-3"], {}, b"Line 9 has to be smaller than 3",
             b"siftone: the line range 9 to 3 ends before its first line" + TRY_HELP),
            (["in.txt", "out.txt", "/IN", "a", "AND"], {}, None,
             b"siftone: search expression: "),
            (["in.txt", "out.txt", "/-OVERWRITE"], {"out.txt": b"old"},
             b"Output file already exists.  Specify /OVERWRITE next time",
             b"siftone: out.txt: output file already exists; give /OVERWRITE (--overwrite) or "
             b"/APPEND (--append)"),
            (["in.txt", "out.txt"], {"out.txt": b"old"}, b"Overwrite, Append to, or Quit",
             b"siftone: out.txt: output file already exists, and no key came to answer the "
             b"question"),
        ]
        for args, files, message, line in cases:
            with self.subTest(args=args):
                result = run(args, files=files, stdin=None)
                self.assertEqual(result.status, 2, result.console)
                if message is not None:
                    self.assertIn(message, result.console)
                self.assertTrue(result.stderr.startswith(line), result.stderr)
                self.assertEqual(result.stderr.count(b"\n"), 1)
                self.assertTrue(result.stderr.endswith(b"\n"))
                self.assertNotIn(b"siftone: ", result.console)

    def test_a_search_error_names_the_dos_message(self):
        dos = run(["in.txt", "out.txt", "/IN", "a", "AND"])
        message = dos.console.split(b"\n")[0].replace(b"\x1b[2J\x1b[H", b"")
        first = [line for line in dos.console.split(b"\n") if line and line != TITLE.strip()]
        self.assertEqual(dos.stderr,
                         b"siftone: search expression: " + first[0] + TRY_HELP + b"\n")

    def test_a_failed_write_names_the_file_and_the_systems_cause(self):
        # (arguments, files, preexec, the line)
        def size_limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        big = b"".join(b"%06d\r\n" % i for i in range(5000))
        cases = [
            (["in.txt", "/dev/full", "/Q"], {}, None,
             b"siftone: /dev/full: No space left on device\n"),
            (["in.txt", "/dev/full"], {}, None, b"siftone: /dev/full: No space left on device\n"),
            (["big.txt", "out.txt", "/Q"], {"big.txt": big}, size_limit,
             b"siftone: out.txt: File too large\n"),
            (["in.txt", "in.txt", "/APPEND"], {}, None,
             b"siftone: in.txt: File already open (the input is the output)\n"),
        ]
        for args, files, preexec, line in cases:
            with self.subTest(args=args):
                result = run(args, files=files, preexec=preexec, stdin=None)
                self.assertEqual(result.status, 1, result.console)
                self.assertIn(b" in module SIFTONE  at address ", result.console)
                self.assertEqual(result.stderr, line)

    def test_the_line_comes_after_a_console_on_standard_error(self):
        result = run(["in.txt", "-", "/FOO"], stdin=b"xx")
        self.assertEqual(result.status, 2)
        self.assertEqual(result.console, b"")
        self.assertTrue(result.stderr.startswith(TITLE + b'Unexpected parameter "/FOO"\n'))
        self.assertTrue(result.stderr.endswith(
            b'\nsiftone: unexpected parameter "/FOO"' + TRY_HELP + b"\n"), result.stderr[-200:])

    def test_names_are_kept_byte_for_byte_when_redirected(self):
        result = run(["in\x1b[31m.txt", "out.txt"], stdin=None)
        self.assertEqual(result.stderr, b"siftone: in\x1b[31m.txt: No such file or directory\n")

    def test_a_run_that_succeeds_writes_nothing_there(self):
        result = run(["in.txt", "out.txt"])
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stderr, b"")


class NoWordDropped(harness.TestCase):
    def test_a_long_expression_and_a_switch_after_it(self):
        letters = "abcdefgh"
        data = crlf(*letters, "z")
        expression = []
        for letter in letters:
            expression += [letter, "OR"] if letter != letters[-1] else [letter]
        result = run(["in.txt", "out.txt", "/Q", "/IN"] + expression, files={"in.txt": data})
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(result.file("out.txt"), crlf(*letters))
        result = run(["in.txt", "out.txt", "/Q", "/OVERWRITE", "/IN"] + expression + ["/DUP"],
                     files={"in.txt": crlf("a", "a", "b", "z", "z")})
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(result.file("out.txt"), crlf("a"))

    def test_more_than_twenty_column_ranges(self):
        # 21 ranges of one column each; the lines differ in column 21 only.
        ranges = []
        for column in range(1, 22):
            ranges += ["/COL", "%d-%d" % (column, column)]
        data = crlf("x" * 20 + "a", "x" * 20 + "b")
        result = run(["in.txt", "out.txt", "/Q"] + ranges, files={"in.txt": data})
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(result.file("out.txt"), data)
        self.assertEqual(result.console.count(b"Column range(s): "), 21)


class WholeLineKeyUnderLf(harness.TestCase):
    def test_lines_that_differ_after_column_100(self):
        base = "https://example.org/" + "p" * 100
        data = lf(base + "/a", base + "/a", base + "/b", base + "/c")
        result = run(["in.txt", "-", "/LF", "/Q"], files={"in.txt": data})
        self.assertEqual(result.status, 0)
        self.assertEqual(result.console, lf(base + "/a", base + "/b", base + "/c"))
        # With /COLUMNS as given; and DOS text keeps columns 1 to 100.
        result = run(["in.txt", "-", "/LF", "/Q", "/COL", "1-100"], files={"in.txt": data})
        self.assertEqual(result.console, lf(base + "/a"))
        dos = data.replace(b"\n", b"\r\n")
        result = run(["in.txt", "-", "/Q"], files={"in.txt": dos})
        self.assertEqual(result.console, crlf(base + "/a"))


class InputOnTheOutputsPipe(harness.TestCase):
    def test_refused_like_an_input_that_is_the_output(self):
        # Standard output is the harness's pipe: /dev/stdout opens it.
        for extra in [[], ["/SILENT"], ["/Q"]]:
            with self.subTest(extra=extra):
                result = run(["/dev/stdout", "out.txt", "/OVERWRITE"] + extra, stdin=None,
                             timeout=20)
                self.assertEqual(result.status, 1)
                self.assertEqual(result.stderr,
                                 b"siftone: /dev/stdout: File already open (the input is the "
                                 b"output)\n")
                if not extra or extra == ["/Q"]:
                    self.assertIn(b"File already open in module SIFTONE  at address 2A00:0410",
                                  result.console)
                else:
                    self.assertEqual(result.console, b"")
        # Standard input's name is not standard output's pipe.
        result = run(["/dev/stdin", "out.txt", "/OVERWRITE", "/Q"], stdin=crlf("a", "a"))
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(result.file("out.txt"), crlf("a"))

    def test_standard_output_that_is_no_pipe_is_read(self):
        # Only a pipe or FIFO is refused: an input that names standard
        # output's own regular file or terminal is opened and read anew.
        # (what standard output is, the input's name)
        for kind, name in [("regular file", "/dev/stdout"), ("regular file", "/proc/self/fd/1"),
                           ("terminal", "/dev/stdout")]:
            with self.subTest(kind=kind, name=name):
                cwd = self.tempdir()
                if kind == "regular file":
                    with open(os.path.join(cwd, "console.txt"), "wb") as f:
                        f.write(crlf("a", "a", "b"))
                    # /SILENT: the console adds nothing to what is read.
                    with open(os.path.join(cwd, "console.txt"), "ab") as console:
                        result = run([name, "out.txt", "/OVERWRITE", "/SILENT"], cwd=cwd,
                                     stdin=None,
                                     stdout=console.fileno(), timeout=20)
                    self.assertEqual(result.status, 0, result.stderr)
                    self.assertEqual(result.file("out.txt"), crlf("a", "b"))
                    self.assertEqual(result.stderr, b"")
                    continue
                # The terminal is read as the input: the run begins and
                # waits for lines; a signal ends it.
                with harness.Pty() as pty:
                    running = harness.start([name, "out.txt", "/OVERWRITE"], cwd=cwd,
                                            terminal=pty)
                    harness.wait_for(lambda: b"Begin:" in pty.output, what="the run's start")
                    running.send_signal(signal.SIGTERM)
                    result = running.wait(20)
                self.assertEqual(result.status, 128 + signal.SIGTERM)
                self.assertNotIn(b"File already open", result.raw)
                self.assertTrue(result.exists("out.txt"))


if __name__ == "__main__":
    unittest.main()
