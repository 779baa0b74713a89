"""Whole runs through the real binary as a person at a terminal that takes
no control sequence (TERM=dumb) sees them, the keys typed there: the exact
console transcript of each (title, echo lines, the Writing out and Begin
lines, every progress refresh, the closing lines, the help pages with their
stops, every set-up message in its place) and the exit status; and what a
redirected console gets instead (no progress refreshes, no help after a
set-up error, the pages whole)."""
import os
import re
import time

import harness
from harness import crlf, TITLE, help_transcript

ECHO = b"Input file name:  IN.TXT\nOutput file name: OUT.TXT\n"
BEGIN = b"hh:mm:ss: Begin: \n"
DONE = b"hh:mm:ss: Done\n"
ESCAPE = harness.ESCAPE_LINE


def field(number, width):
    text = str(number)
    return text.rjust(width) if len(text) <= width else "%" + text


def progress(records, dups, written):
    return ("Records in %s   Dups %s   Written %s\n" % (
        field(records, 6), field(dups, 7), field(written, 6))).encode()


def header(mode=b"UNIQUE"):
    return b"Writing out " + mode + b"\n" + BEGIN


def normal_end(records, dups, written):
    return progress(records, dups, written) + b"\n" + DONE


def run(args, lines=None, keys=b"", stops=b"", **kwargs):
    """Runs siftone IN.TXT OUT.TXT `args` on an input of `lines` (CR LF), on
    a terminal that takes no control sequence: `keys` typed before the run,
    `stops` one at each pager stop (harness.run_typed)."""
    files = kwargs.pop("files", {})
    if lines is not None:
        files["IN.TXT"] = crlf(*lines)
    return harness.run_typed(["IN.TXT", "OUT.TXT"] + list(args), keys=keys, stops=stops,
                             files=files, **kwargs)


def run_redirected(args, lines=None, stdin=None, **kwargs):
    """The same with standard input and output redirected."""
    files = kwargs.pop("files", {})
    if lines is not None:
        files["IN.TXT"] = crlf(*lines)
    return harness.run(["IN.TXT", "OUT.TXT"] + list(args), stdin=stdin,
                       files=files, **kwargs)


class NormalRun(harness.TestCase):
    def test_every_record_refreshes_the_progress_line(self):
        result = run([], ["b", "a", "a", "c"])
        self.assertEqual(result.status, 0)
        self.assertEqual(
            result.console,
            TITLE + ECHO + header() + progress(1, 0, 1) + progress(2, 0, 2) +
            progress(3, 1, 2) + progress(4, 1, 3) + normal_end(4, 1, 3))

    def test_duplicates_mode_is_named_in_the_header(self):
        result = run(["/DUP"], ["a", "a"])
        self.assertEqual(
            result.console,
            TITLE + ECHO + header(b"DUPLICATES") + progress(1, 0, 0) +
            progress(2, 1, 1) + normal_end(2, 1, 1))

    def test_quiet_shows_the_progress_line_once_at_the_end(self):
        for switch in ("/Q", "-q", "/q"):
            with self.subTest(switch=switch):
                result = run([switch], ["a", "a", "b"])
                self.assertEqual(result.console, TITLE + ECHO + header() +
                                 normal_end(3, 1, 2))

    def test_an_empty_input_shows_three_zero_counts(self):
        for data in (b"", b"\x1a", b"\x1aabc\r\n", b"\0\0"):
            with self.subTest(data=data):
                result = harness.run_typed(["IN.TXT", "OUT.TXT"],
                                           files={"IN.TXT": data})
                self.assertEqual(result.status, 0)
                self.assertEqual(result.console, TITLE + ECHO + header() +
                                 normal_end(0, 0, 0))
                self.assertEqual(result.file("OUT.TXT"), b"")

    def test_counts_in_their_fields(self):
        # 1234 records, 56 of them duplicates: the example of the fields.
        lines = []
        for i in range(1178):
            lines.append("line %04d" % i)
            if i < 56:
                lines.append("line %04d" % i)
        result = run(["/Q"], lines)
        self.assertIn(b"Records in   1234   Dups      56   Written   1178\n",
                      result.console)

    def test_a_count_wider_than_its_field_is_written_whole_after_a_percent(self):
        result = harness.run(["IN.TXT", "OUT.TXT", "/Q"],
                             files={"IN.TXT": b"\r" * 1000000})
        self.assertEqual(result.status, 0)
        self.assertEqual(result.console, TITLE + ECHO + header() + (
            b"Records in %1000000   Dups  999999   Written      1\n") +
            b"\n" + DONE)

    def test_begin_and_done_carry_the_time_of_day(self):
        result = run([], ["a"])
        lines = result.raw.split(b"\n")
        begin = [l for l in lines if l.endswith(b": Begin: ")]
        done = [l for l in lines if l.endswith(b": Done")]
        self.assertEqual(len(begin), 1)
        self.assertEqual(len(done), 1)
        for line in begin + done:
            self.assertRegex(line, rb"^([01]\d|2[0-3]):[0-5]\d:[0-5]\d: ")

    def test_no_control_sequence_reaches_a_pipe(self):
        # Standard output is no terminal, whatever TERM says.
        env = {"TERM": "xterm-256color"}
        for args, stdin in ((["/IN", "a"], None), (["/?"], b"xx"),
                            (["/COL", "0"], b"\x1b")):
            with self.subTest(args=args):
                result = run_redirected(args, ["a"], stdin=stdin, env=env)
                self.assertNotIn(b"\x1b", result.raw)
                self.assertNotIn(b"\r", result.raw)


class DumbTerminal(harness.TestCase):
    """On a terminal whose TERM is "dumb", or that has no TERM, the console
    is written as to a pipe: plain lines in order, never a control
    sequence. (The terminal adds its CR to every line end.)"""

    HIT_ANY_KEY = b"\nHit any key to return to system\n"

    def on_terminal(self, args, files, stops, term):
        """A run on a pseudo-terminal: at each stop (a text the console
        shows, and a key) the key is typed once the text has shown. The
        fatal report's pause throws away keys typed ahead, so the last key
        is typed again every 0.3 s until the run ends."""
        with harness.Pty() as pty:
            running = harness.start(args, files=files, terminal=pty, env={"TERM": term})
            self.addCleanup(running.stop)
            for n, (stop, key) in enumerate(stops):
                nth = [text for text, _ in stops[:n + 1]].count(stop)
                harness.wait_for(lambda: pty.output.count(stop) >= nth, what=repr(stop))
                pty.type(key)
            typed = time.monotonic()
            deadline = typed + 30
            while stops and running.proc.poll() is None and typed < deadline:
                time.sleep(0.01)
                if time.monotonic() - typed > 0.3 and running.proc.poll() is None:
                    pty.type(stops[-1][1])
                    typed = time.monotonic()
            return running.wait(30)

    def test_no_control_sequence_on_a_dumb_terminal(self):
        more = harness.PAGER_STOP
        cases = [
            # (what, arguments, files, stops and their keys)
            ("a run", ["IN.TXT", "OUT.TXT"], {"IN.TXT": crlf("b", "a", "a", "c")}, []),
            ("the help pages", ["/?"], {}, [(more, b"x"), (more, b"y")]),
            ("a search error", ["IN.TXT", "OUT.TXT", "/IN", "A", "B"],
             {"IN.TXT": crlf("a")}, [(more, b"\x1b")]),
            ("the overwrite prompt", ["IN.TXT", "OUT.TXT"],
             {"IN.TXT": crlf("a"), "OUT.TXT": b"old\r\n"}, [(b"(O,A,Q)? ", b"o")]),
            ("the fatal report", ["IN.TXT", "/dev/full", "/OVERWRITE"],
             {"IN.TXT": crlf("a")}, [(b"Hit any key", b"k")]),
        ]
        for term in ("dumb", None):
            for what, args, files, stops in cases:
                with self.subTest(what, TERM=term):
                    result = self.on_terminal(args, files, stops, term)
                    self.assertNotIn(b"\x1b", result.raw)
                    lines = result.console.replace(b"\r\n", b"\n")
                    self.assertNotIn(b"\r", lines)
                    # The same lines as the transcript of the same run, the
                    # keys typed at the same places, on a terminal that adds
                    # no CR.
                    if stops and stops[-1][0] == b"Hit any key":
                        continue
                    pager = [key for stop, key in stops if stop == more]
                    keys = b"".join(key for stop, key in stops if stop != more)
                    plain = harness.run_typed(args, files=files, keys=keys,
                                              stops=b"".join(pager))
                    self.assertEqual(result.status, plain.status)
                    self.assertEqual(lines, plain.console)


class Keys(harness.TestCase):
    """Keys typed ahead on the terminal: one per record is the key poll."""

    def test_escape_on_the_first_record(self):
        result = run([], ["a", "b"], keys=b"\x1b")
        self.assertEqual(result.status, 3)
        self.assertEqual(result.console,
                         TITLE + ECHO + header() + ESCAPE + DONE)
        self.assertEqual(result.file("OUT.TXT"), b"")

    def test_keys_before_escape_are_taken_one_per_record(self):
        result = run([], ["a", "b", "c", "d"], keys=b"xy\x1bz")
        self.assertEqual(result.status, 3)
        self.assertEqual(result.console,
                         TITLE + ECHO + header() + progress(1, 0, 1) +
                         progress(2, 0, 2) + ESCAPE + DONE)
        self.assertEqual(result.file("OUT.TXT"), crlf("a", "b"))

    def test_escape_under_quiet_never_shows_the_progress_line(self):
        result = run(["/Q"], ["a", "b", "c"], keys=b"..\x1b")
        self.assertEqual(result.console,
                         TITLE + ECHO + header() + ESCAPE + DONE)
        self.assertEqual(result.file("OUT.TXT"), crlf("a", "b"))

    def test_other_keys_are_swallowed(self):
        result = run(["/Q"], ["a", "b", "c"], keys=b"q\r\0")
        self.assertEqual(result.console,
                         TITLE + ECHO + header() + normal_end(3, 0, 3))

    def test_a_redirected_standard_input_is_never_read_as_keys(self):
        # siftone in out < /dev/null processes the whole file, and so does
        # a run whose standard input holds an Esc: it is no terminal.
        for stdin in (None, b"", b"ab", b"\x1b\x1b"):
            with self.subTest(stdin=stdin):
                result = run_redirected(["/Q"], ["a", "b", "c", "d"], stdin=stdin)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.console,
                                 TITLE + ECHO + header() + normal_end(4, 0, 4))
                self.assertEqual(result.file("OUT.TXT"),
                                 crlf("a", "b", "c", "d"))


class Help(harness.TestCase):
    def test_help_words_show_the_three_pages(self):
        for word in ("/?", "/HELP", "HELP", "help", "-?", "-help", "/Help"):
            with self.subTest(word=word):
                result = harness.run_typed([word], stops=b"xy")
                self.assertEqual(result.status, 0)
                self.assertEqual(result.console,
                                 TITLE + help_transcript(b"xy"))

    def test_each_byte_answers_one_stop(self):
        cases = [
            b"\r\n",        # Enter, then the line feed of the same line end
            b"\0H",         # bytes of an extended key are two keys here
            b"a\x1b",       # Esc at the second stop
            b"\x1b",        # Esc at the first stop
            b"ab",          # a key for each stop
        ]
        for keys in cases:
            with self.subTest(keys=keys):
                result = harness.run_typed(["/?"], stops=keys)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.console,
                                 TITLE + help_transcript(keys))

    def test_redirected_the_pages_are_written_whole(self):
        # No one is there to press a key: no stop, and standard input is
        # never read.
        for stdin in (None, b"", b"\x1b", b"abcdef"):
            with self.subTest(stdin=stdin):
                result = harness.run(["/?"], stdin=stdin)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.console, TITLE + harness.HELP_PAGE1 +
                                 harness.HELP_PAGE2 + harness.HELP_PAGE3)

    def test_escape_at_the_first_stop_leaves_the_message_on_its_row(self):
        result = harness.run_typed(["/?"], stops=b"\x1b")
        self.assertTrue(result.console.endswith(
            harness.HELP_PAGE1 + harness.PAGER_STOP + b"\n" + ESCAPE))
        self.assertNotIn(b"/V   says", result.console)

    def test_words_before_the_help_word_are_applied(self):
        result = harness.run_typed(["/DEBUG", "in", "/?"], stops=b"xx")
        self.assertEqual(result.console,
                         TITLE + b"Parm 6        in\nParm 7        /?\n" +
                         help_transcript(b"xx"))

    def test_an_earlier_error_shows_that_error_and_then_the_help(self):
        result = harness.run_typed(["/GROUP=0", "/?"], stops=b"xx")
        self.assertEqual(result.status, 2)
        self.assertEqual(result.console,
                         TITLE + b"Invalid /GROUP=n parameter\n" +
                         help_transcript(b"xx"))


class SetupMessages(harness.TestCase):
    """Every set-up message in its place, the help after it, the status."""

    def test_messages_before_the_file_set_up(self):
        cases = [
            (["/GROUP=0"], b"Invalid /GROUP=n parameter"),
            (["in", "out", "/GROUPS=3"], b"Invalid /GROUP=n parameter"),
            (["in", "out", "/UNIQ"], b'Unexpected parameter "/UNIQ"'),
            (["in", "/IN", "Bugs", "out"], b'Unexpected parameter "out"'),
            (["in", "out", "-x"], b'Unexpected parameter "/x"'),
            (["in", "out", "Marvin Martian"],
             b'Unexpected parameter "Marvin Martian"'),
            (["in", "out", "/GROUP=2147483648"],
             b'Number too large: "/GROUP=2147483648"'),
            (["in", "out", "/LINES", "1-2147483648"],
             b'Number too large: "1-2147483648"'),
            (["in", "out", "/COL", "2147483648", "3"],
             b'Number too large: "2147483648"'),
            ([], b"Did not specify enough parameters."),
        ]
        for args, message in cases:
            for keys in (b"xy", b"\x1b"):
                with self.subTest(args=args, keys=keys):
                    result = harness.run_typed(args, stops=keys,
                                               files={"in.txt": b"a\r\n"})
                    self.assertEqual(result.status, 2)
                    self.assertEqual(result.console, TITLE + message + b"\n" +
                                     help_transcript(keys))
            # Redirected, the message and the line on standard error: no
            # help (a script has no one to read it), standard input unread.
            if args:
                with self.subTest(args=args, redirected=True):
                    result = harness.run(args, stdin=b"xy", files={"in.txt": b"a\r\n"})
                    self.assertEqual(result.status, 2)
                    self.assertEqual(result.console, TITLE + message + b"\n")
                    self.assertTrue(result.stderr.startswith(b"siftone: "), result.stderr)

    def test_input_data_file_not_found(self):
        for name in ("missing.txt", "adir", "adir/"):
            with self.subTest(name=name):
                cwd = self.tempdir()
                os.mkdir(os.path.join(cwd, "adir"))
                result = harness.run_typed([name, "OUT.TXT"], stops=b"xy", cwd=cwd)
                self.assertEqual(result.status, 2)
                self.assertEqual(
                    result.console,
                    TITLE + b"Input file name:  " + name.upper().encode() +
                    b"\nInput data file not found\n" + help_transcript(b"xy"))
                self.assertFalse(result.exists("OUT.TXT"))

    def test_range_messages_come_after_both_echo_lines(self):
        cols = b"Column range(s): "
        cases = [
            (["/COL", "0-10"], b"", b"Missing column_1 specification"),
            (["/COL", "5-0"], b"", b"Missing column_2 specification"),
            (["/COL", "5"], b"", b"Missing column_2 specification"),
            (["/COL", "5-3"], b"", b"End column has to be smaller than first"),
            (["/COL", "1-10", "/COL"], cols + b"     1 to     10\n",
             b"Missing column_1 specification"),
            (["/LINES"], b"", b"Missing line_1 specification"),
            (["/LINES", "5"], b"", b"Missing line_2 specification"),
            (["/LINES", "10-5"], b"", b"Line 10 has to be smaller than 5"),
            (["/COL", "1-3", "/LINES", "1-9", "/LINES", "4--2"],
             cols + b"     1 to      3\nLine range(s):        1 to      9\n",
             b"Line 4 has to be smaller than -2"),
        ]
        for args, echo, message in cases:
            with self.subTest(args=args):
                result = run(args, ["a"], stops=b"xy")
                self.assertEqual(result.status, 2)
                self.assertEqual(result.console, TITLE + ECHO + echo +
                                 message + b"\n" + help_transcript(b"xy"))

    def test_range_echo_lines(self):
        # Each case: the words, the echo lines, the lines written of one
        # input line.
        cases = [
            (["/COLUMNS", "1-10"], b"Column range(s):      1 to     10\n", 1),
            (["/COL", "1/10"], b"Column range(s):      1 to     10\n", 1),
            (["/COL", "5", "3"], b"Column range(s):      5 to      7\n", 1),
            (["/COL", "5-4"], b"Column range(s):      5 to      4\n", 1),
            (["/COL", "1-10", "/COL", "21-30"],
             b"Column range(s):      1 to     10\n"
             b"Column range(s):     21 to     30\n", 1),
            (["/C", "/COL", "5-10"], b"", 1),
            (["/LINES", "5-10"], b"Line range(s):        5 to     10\n", 0),
            (["/LINES", "5", "3"], b"Line range(s):        5 to      7\n", 0),
            (["/LINES", "1-10", "/LINES"],
             b"Line range(s):        1 to     10\n"
             b"Line range(s):        0 to      0\n", 1),
            (["/LINES", "1-40000"], b"Line range(s):        1 to  40000\n", 1),
            (["/LINES", "1", "2147483647"],
             b"Line range(s):        1 to %2147483647\n", 1),
        ]
        for args, echo, written in cases:
            with self.subTest(args=args):
                result = run(["/Q"] + args, ["a"])
                self.assertEqual(result.status, 0)
                self.assertEqual(result.console, TITLE + ECHO + echo + header() +
                                 normal_end(1, 0, written))

    def test_file_names_are_echoed_in_capitals(self):
        result = harness.run(["In.Txt", "oUt.txt", "/Q"],
                             files={"In.Txt": crlf("a")})
        self.assertTrue(result.console.startswith(
            TITLE + b"Input file name:  IN.TXT\nOutput file name: OUT.TXT\n"))
        # The overwrite prompt names the file in capitals too.
        result = harness.run(["In.Txt", "oUt.txt"], stdin=b"q",
                             files={"In.Txt": crlf("a"), "oUt.txt": b"old"})
        self.assertEqual(result.status, 2)
        self.assertTrue(result.console.endswith(
            b"Output file name: OUT.TXT\nOutput file OUT.TXT already exists.\n"
            b"Overwrite, Append to, or Quit (O,A,Q)? q\n"))

    def test_output_file_already_exists_is_refused_without_the_help(self):
        result = run_redirected(["/-OVERWRITE"], ["a"], stdin=b"xy",
                                files={"OUT.TXT": b"keep"})
        self.assertEqual(result.status, 2)
        self.assertEqual(result.console, TITLE + ECHO +
                         b"Output file already exists.  Specify /OVERWRITE next time\n")

    def test_overwrite_prompt(self):
        ask = (b"Output file OUT.TXT already exists.\n"
               b"Overwrite, Append to, or Quit (O,A,Q)? ")
        cases = [
            (b"o", 0, ask + b"o\n" + header() + normal_end(1, 0, 1)),
            (b"A", 0, ask + b"A\n" + header() + normal_end(1, 0, 1)),
            (b"q", 2, ask + b"q\n"),
            (b"N", 2, ask + b"N\n"),
            (b"x1\rO", 0, ask + b"x\n" + ask + b"1\n" + ask + b"\r\n" + ask +
             b"O\n" + header() + normal_end(1, 0, 1)),
        ]
        for keys, status, after_echo in cases:
            with self.subTest(keys=keys):
                result = run(["/Q"], ["a"], keys=keys,
                             files={"OUT.TXT": b"old\r\n"})
                self.assertEqual(result.status, status)
                self.assertEqual(result.console, TITLE + ECHO + after_echo)

    def test_overwrite_prompt_redirected_takes_a_line_each(self):
        # A redirected standard input that is not the data answers the
        # question with the first character of a line; the question's echo
        # is that character; its end is no answer.
        ask = (b"Output file OUT.TXT already exists.\n"
               b"Overwrite, Append to, or Quit (O,A,Q)? ")
        cases = [
            (b"o\n", 0, ask + b"o\n" + header() + normal_end(1, 0, 1)),
            (b"Append\n", 0, ask + b"A\n" + header() + normal_end(1, 0, 1)),
            (b"quit", 2, ask + b"q\n"),
            (b"", 2, ask),
            (b"xy\n\nO\n", 0, ask + b"x\n" + ask + b"\n" + ask + b"O\n" + header() +
             normal_end(1, 0, 1)),
            (b"xy\n", 2, ask + b"x\n" + ask),
        ]
        for stdin, status, after_echo in cases:
            with self.subTest(stdin=stdin):
                result = run_redirected(["/Q"], ["a"], stdin=stdin,
                                        files={"OUT.TXT": b"old\r\n"})
                self.assertEqual(result.status, status)
                self.assertEqual(result.console, TITLE + ECHO + after_echo)

    def test_keys_left_after_the_prompt_go_to_the_record_loop(self):
        result = run([], ["a", "b", "c"], keys=b"ox\x1b",
                     files={"OUT.TXT": b"old\r\n"})
        self.assertEqual(result.status, 3)
        self.assertTrue(result.console.endswith(
            b"? o\n" + header() + progress(1, 0, 1) + ESCAPE + DONE))


class LineOnStandardError(harness.TestCase):
    def test_starts_on_a_line_of_its_own(self):
        # Where the console and standard error are one stream, the line on
        # standard error never follows the overwrite question on its row
        # (nor, redirected, a set-up message, which has no help after it);
        # where they are apart, the console's text is left as it ends.
        # (arguments, how the streams are joined, the console's last text
        # before the line)
        apart, joined = None, ["sh", "-c", 'exec "$@" 2>&1', "sh"]
        on_stderr = ["sh", "-c", 'exec "$@" 2>&1 >/dev/null', "sh"]
        stop, question = b"Invalid /GROUP=n parameter\n", b"Overwrite, Append to, or Quit (O,A,Q)? "
        cases = [
            (["IN.TXT", "-", "/GROUP=0"], on_stderr, stop),
            (["IN.TXT", "OUT.TXT", "/GROUP=0"], joined, stop),
            (["IN.TXT", "OUT.TXT"], joined, question),
            (["IN.TXT", "OUT.TXT", "/GROUP=0"], apart, stop),
            (["IN.TXT", "OUT.TXT"], apart, question),
        ]
        for args, wrapper, last in cases:
            with self.subTest(args=args, joined=wrapper is not None):
                result = harness.run(args, stdin=None, wrapper=wrapper,
                                     files={"IN.TXT": crlf("a"), "OUT.TXT": b"old\r\n"})
                self.assertEqual(result.status, 2)
                if wrapper is None:
                    self.assertTrue(result.console.endswith(last), result.console[-80:])
                    self.assertRegex(result.stderr, rb"^siftone: [^\n]+\n$")
                else:
                    self.assertEqual(result.stderr, b"")
                    shown = result.console
                    at = shown.index(b"siftone: ")
                    ended = last if last.endswith(b"\n") else last + b"\n"
                    self.assertEqual(shown[at - len(ended):at], ended, shown[-160:])
                    self.assertRegex(shown[at:], rb"^siftone: [^\n]+\n$")


class FatalReport(harness.TestCase):
    REPORT = re.compile(
        rb"\n\n(.*) in module SIFTONE  at address [0-9A-F]{4}:[0-9A-F]{4}\n$")

    def test_report_after_the_echo_lines_without_a_pause(self):
        cases = [
            (["IN.TXT", "IN.TXT", "/OVERWRITE"], b"File already open"),
            (["IN.TXT", "nodir/OUT.TXT"], b"Path not found"),
            (["IN.TXT", "adir"], b"Path/File access error"),
        ]
        for args, cause in cases:
            with self.subTest(args=args):
                cwd = self.tempdir()
                os.mkdir(os.path.join(cwd, "adir"))
                result = harness.run(args, stdin=b"xy", cwd=cwd,
                                     files={"IN.TXT": crlf("a")})
                self.assertEqual(result.status, 1)
                match = self.REPORT.search(result.console)
                self.assertIsNotNone(match, result.console)
                self.assertEqual(match.group(1), cause)
                self.assertTrue(result.console.startswith(
                    TITLE + b"Input file name:  IN.TXT\nOutput file name: "))
                self.assertNotIn(b"Hit any key", result.console)


class ExitStatus(harness.TestCase):
    def test_status_of_each_ending(self):
        existing = {"OUT.TXT": b"old\r\n"}
        io = ["IN.TXT", "OUT.TXT"]
        cases = [
            ("normal end", io, None, {}, 0),
            ("help asked for", ["/?"], None, {}, 0),
            ("help left with Esc", ["/?"], ("stops", b"\x1b"), {}, 0),
            ("Esc in the record loop", io, ("keys", b"\x1b"), {}, 3),
            ("the user's Quit", io, b"q", existing, 2),
            ("a set-up error", io + ["/GROUP=x"], ("stops", b"xx"), {}, 2),
            ("a set-up error left with Esc", io + ["/GROUP=x"], ("stops", b"\x1b"), {}, 2),
            ("a set-up error, input at its end", io + ["/GROUP=x"], None, {}, 2),
            ("a range error", io + ["/COL", "0"], None, {}, 2),
            ("refused output", io + ["/-OVERWRITE"], None, existing, 2),
            ("prompt with input at its end", io, None, existing, 2),
            ("fatal error report", ["IN.TXT", "IN.TXT", "/APPEND"], None, {}, 1),
        ]
        for what, args, stdin, files, status in cases:
            with self.subTest(what):
                given = {"IN.TXT": crlf("a", "b")}
                given.update(files)
                if isinstance(stdin, tuple):  # typed on the terminal
                    result = harness.run_typed(args, files=given, **{stdin[0]: stdin[1]})
                else:
                    result = harness.run(args, stdin=stdin, files=given)
                self.assertEqual(result.status, status, result.console)
