"""In a script, a pipeline or a loop SIFTONE is a Linux filter, through the
real binary: keys only from a terminal, the text mode from the data, lines
as they stand in Linux text, no file name at the root by accident, names
left out as the standard streams, quiet where filters are quiet, words as
the shell gave them, and uniq's habits that never mean something else
silently. Each task is typed as its user typed it; the GNU uniq table
compares bytes with the installed coreutils."""
import os
import shutil
import subprocess
import unittest

import harness
from harness import SIFTONE, TITLE, TestCase, crlf


def lf(*lines):
    return b"".join((line.encode("latin-1") if isinstance(line, str) else line) + b"\n"
                    for line in lines)


def shell(test, script, stdin=None, env=None):
    """Runs `script` in sh in the test's directory, $SIFTONE the binary."""
    environment = {"SIFTONE": SIFTONE}
    environment.update(env or {})
    return harness.run(["-c", script], binary="/bin/sh", cwd=test.dir, stdin=stdin,
                       env=environment)


def uniq(args, data, cwd=None):
    """GNU uniq's bytes and status under LC_ALL=C."""
    env = dict(os.environ, LC_ALL="C")
    done = subprocess.run(["uniq"] + args, input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, timeout=60, cwd=cwd)
    return done.returncode, done.stdout


class KeysFromATerminalOnly(TestCase):
    def test_a_loop_over_a_list_processes_every_file(self):
        # The first run no longer reads the rest of the list as its keys.
        for name in ("a.txt", "b.txt", "c.txt"):
            self.write(name, lf("x", "x", name))
        self.write("list", b"a.txt\nb.txt\nc.txt\n")
        result = shell(self, 'while read -r f; do "$SIFTONE" "$f" "$f.uniq" --lf --silent '
                             '--overwrite; done < list')
        self.assertEqual(result.status, 0, result.stderr)
        for name in ("a.txt", "b.txt", "c.txt"):
            self.assertEqual(self.read(name + ".uniq"), lf("x", name))

    def test_an_esc_byte_on_a_redirected_standard_input_is_no_key(self):
        self.write("in.txt", crlf("a", "b", "c"))
        result = harness.run(["in.txt", "out.txt", "/Q"], stdin=b"\x1b\x1b\x1b", cwd=self.dir)
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(self.read("out.txt"), crlf("a", "b", "c"))

    def test_the_answer_is_one_line_of_a_redirected_standard_input(self):
        # echo A | siftone in out appends; the rest of the line is the
        # answer's, never keys of the run; the end of input is no answer.
        self.write("in.txt", crlf("a", "b"))
        cases = [(b"A\n", 0, b"old\r\n" + crlf("a", "b")),
                 (b"Ax\x1b\n", 0, b"old\r\n" + crlf("a", "b")),
                 (b"o\n", 0, crlf("a", "b")),
                 (b"q\n", 2, b"old\r\n"),
                 (b"", 2, b"old\r\n")]
        for stdin, status, after in cases:
            with self.subTest(stdin=stdin):
                self.write("out.txt", b"old\r\n")
                result = harness.run(["in.txt", "out.txt", "/Q"], stdin=stdin, cwd=self.dir)
                self.assertEqual(result.status, status, result.console)
                self.assertEqual(self.read("out.txt"), after)

    def test_the_prompt_reads_the_terminal_the_console_is_on(self):
        # Standard input is a loop's list; the console and the keys are the
        # terminal's: the question is answered there, the list kept whole.
        self.write("in.txt", crlf("a", "b"))
        self.write("out.txt", b"old\r\n")
        self.write("list", b"o\nnext\n")
        with harness.plain_pty() as pty:
            running = harness.start(["in.txt", "out.txt", "/Q"], cwd=self.dir, terminal=pty,
                                    env={"TERM": "dumb"},
                                    wrapper=["sh", "-c", 'exec "$@" < list', "sh"])
            self.addCleanup(running.stop)
            harness.wait_for(lambda: b"(O,A,Q)? " in running.output, what="the question")
            pty.type(b"a")
            result = running.wait(30)
        self.assertEqual(result.status, 0, result.console)
        self.assertIn(b"(O,A,Q)? a\n", result.console)
        self.assertEqual(self.read("out.txt"), b"old\r\n" + crlf("a", "b"))


class TextModeFromTheData(TestCase):
    def test_the_first_line_end_decides(self):
        # (input, output file): siftone words.txt out.txt with no switch.
        long_a, long_b = "k" * 100 + "a", "k" * 100 + "b"
        cases = [
            (lf("b", "a", "a", "c"), lf("b", "a", "c")),  # Linux text: Linux output
            (b"a\nb\r\nb\r\n", lf("a", "b")),  # a line feed first: Linux text
            (crlf("a", "a", "b"), crlf("a", "b")),  # DOS text as before
            (b"a\ra\rb\r", crlf("a", "b")),
            (b"a\r\nb\nb\n", b"a\r\nb\nb\n\r\n"),  # a CR first: DOS text as before
            (lf(long_a, long_b), lf(long_a, long_b)),  # the whole line is the key
            (crlf(long_a, long_b), crlf(long_a)),  # DOS text: columns 1 to 100
            (b"abc", b"abc\n"),  # no line end, redirected: Linux text
            (b"", b""),
        ]
        for data, expected in cases:
            with self.subTest(data=data[:20]):
                self.write("words.txt", data)
                result = harness.run(["words.txt", "out.txt", "/OVERWRITE"], cwd=self.dir)
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(self.read("out.txt"), expected)
                # No hint: it was read line by line. Read as Linux text,
                # "b" then "a" tells that the input is not sorted.
                back = harness.came_back(b"words.txt", 1) if data == b"b\na\na\nc\n" else b""
                self.assertEqual(result.stderr, back)

    def test_no_line_end_at_a_terminal_is_dos_text(self):
        # A person at the terminal who named both files: the DOS program.
        self.write("in.txt", b"abc  ")
        result = harness.run_typed(["in.txt", "out.txt"], cwd=self.dir)
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(self.read("out.txt"), b"abc\r\n")

    def test_from_a_pipe_and_appended(self):
        result = harness.run(["-", "-"], stdin=lf("x", "x", "y"))
        self.assertEqual((result.status, result.raw), (0, lf("x", "y")))
        result = harness.run(["-", "-"], stdin=crlf("x", "x", "y"))
        self.assertEqual((result.status, result.raw), (0, crlf("x", "y")))
        # /APPEND: the input decides; Linux text looks at no end-of-file mark.
        self.write("in.txt", lf("new"))
        self.write("out.txt", b"old\r\n\x1a")
        result = harness.run(["in.txt", "out.txt", "/APPEND"], cwd=self.dir)
        self.assertEqual(result.status, 0)
        self.assertEqual(self.read("out.txt"), b"old\r\n\x1anew\n")
        self.write("in.txt", crlf("new"))
        self.write("out.txt", b"old\r\n\x1a")
        result = harness.run(["in.txt", "out.txt", "/APPEND"], cwd=self.dir)
        self.assertEqual(self.read("out.txt"), b"old\r\nnew\r\n")

    def test_a_given_mode_wins(self):
        self.write("in.txt", b"a\r\na\r\n")
        for switches, expected in ((["/LF"], b"a\n"), (["/-LF"], b"a\r\n"),
                                   (["/NUL"], b"a\r\na\r\n\0")):
            with self.subTest(switches=switches):
                result = harness.run(["in.txt", "-"] + switches, cwd=self.dir)
                self.assertEqual((result.status, result.raw), (0, expected))


class LinesAsTheyStand(TestCase):
    def test_trailing_blanks_beside_uniq_c(self):
        data = b"abc\nabc  \nabc\n"
        result = harness.run(["--count"], stdin=data)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.raw, uniq(["-c"], data)[1])
        self.assertEqual(result.raw, b"      1 abc\n      1 abc  \n      1 abc\n")
        # /TRIM gives the DOS rule; DOS text keeps it.
        result = harness.run(["--count", "--trim-blanks"], stdin=data)
        self.assertEqual(result.raw, b"      3 abc\n")
        result = harness.run(["--count"], stdin=crlf("abc", "abc  ", "abc"))
        self.assertEqual(result.raw, b"      3 abc\r\n")
        result = harness.run(["--zero-terminated"], stdin=b"a \0a\0")
        self.assertEqual(result.raw, b"a \0a\0")


class NoFileAtTheRoot(TestCase):
    def test_a_dashed_word_in_a_file_place_is_refused(self):
        # Run as an unprivileged user: a binary that took "-o" as "/o" could
        # not write at the root either.
        user = harness.unprivileged_user()
        self.write("words.txt", lf("a", "a"))
        os.chmod(self.dir, 0o777)
        cases = [
            (["words.txt", "-siftone-test-o", "--lf", "--silent"], "-siftone-test-o"),
            (["-siftone-test-trial.txt", "out.txt"], "-siftone-test-trial.txt"),
        ]
        for args, word in cases:
            with self.subTest(args=args):
                result = harness.run(args, cwd=self.dir, user=user)
                self.assertEqual(result.status, 2, result.stderr)
                self.assertFalse(os.path.exists("/" + word[1:]))
                self.assertEqual(
                    result.stderr,
                    b"siftone: unexpected parameter \"%s\"; a file name that begins with '-' is "
                    b"written ./%s, or after --; try 'siftone --help'\n" % (word.encode(),
                                                                          word.encode()))
        # The escapes name the file.
        self.write("-d.txt", lf("q", "q"))
        for args in (["./-d.txt", "out.txt"], ["--", "-d.txt", "out.txt"]):
            with self.subTest(args=args):
                result = harness.run(args + ["--overwrite"] if args[0] != "--" else
                                     ["--overwrite"] + args, cwd=self.dir)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(self.read("out.txt"), lf("q"))


class NamesLeftOut(TestCase):
    def test_a_filter_reads_standard_input_and_writes_standard_output(self):
        # sort f | siftone --lf: no message, no help in the pipeline.
        self.write("f", b"b\na\nb\n")
        result = shell(self, 'sort f | "$SIFTONE" --lf')
        self.assertEqual((result.status, result.raw, result.stderr), (0, lf("a", "b"), b""))
        result = harness.run(["f"], cwd=self.dir)
        self.assertEqual((result.status, result.raw, result.stderr),
                         (0, lf("b", "a", "b"), harness.came_back(b"f", 1)))
        result = harness.run(["f", "--output=o.txt", "--lf"], cwd=self.dir)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(self.read("o.txt"), lf("b", "a", "b"))
        self.assertTrue(result.raw.startswith(TITLE))
        self.assertIn(b"Output file name: O.TXT\n", result.raw)

    def test_no_name_at_a_terminal_is_the_dos_message_and_help(self):
        result = harness.run_typed([], stops=b"\x1b")
        self.assertEqual(result.status, 2)
        self.assertTrue(result.console.startswith(
            TITLE + b"Did not specify enough parameters.\n" + harness.HELP_PAGE1))

    def test_a_set_up_error_in_a_script_has_no_help(self):
        result = harness.run(["--lf", "/GROUP=0"], stdin=b"a\n")
        self.assertEqual(result.status, 2)
        self.assertNotIn(b"Command syntax", result.raw + result.stderr)
        self.assertEqual(result.stderr, b'siftone: invalid group size "/GROUP=0": /GROUP=n needs a '
                                        b"number n of at least 1; try 'siftone --help'\n")


class QuietWhereFiltersAreQuiet(TestCase):
    def test_a_run_to_standard_output_shows_no_console(self):
        self.write("in.txt", lf("a", "a"))
        for args in (["in.txt", "-"], ["in.txt", "-", "--lf", "--quiet"], ["in.txt"]):
            with self.subTest(args=args):
                result = harness.run(args, cwd=self.dir, wrapper=["sh", "-c", 'exec "$@" 2>&1',
                                                                  "sh"])
                self.assertEqual((result.status, result.raw), (0, lf("a")))
        result = harness.run(["in.txt", "-", "/-SILENT"], cwd=self.dir)
        self.assertEqual(result.raw, lf("a"))
        self.assertTrue(result.stderr.startswith(TITLE), result.stderr)

    def test_quiet_is_silent_and_no_progress_is_q(self):
        self.write("in.txt", lf("a", "a"))
        result = harness.run(["in.txt", "out.txt", "--quiet"], cwd=self.dir)
        self.assertEqual((result.status, result.raw, result.stderr), (0, b"", b""))
        for switch in ("--no-progress", "-q", "/Q"):
            with self.subTest(switch=switch):
                result = harness.run_typed(["in.txt", "out.txt", "/OVERWRITE", switch],
                                           cwd=self.dir)
                self.assertEqual(result.console.count(b"Records in"), 1, result.console)

    def test_a_cron_job_logs_a_few_lines_on_a_large_input(self):
        # The console redirected to a log file: no progress refresh between
        # Begin and the closing counts.
        count = 1_000_000
        self.write("big.txt", b"".join(b"%07d\r\n" % i for i in range(count)))
        with open(self.path("log"), "wb") as log:
            result = harness.run(["big.txt", "big.uniq", "/OVERWRITE"], cwd=self.dir,
                                 stdout=log.fileno())
        self.assertEqual(result.status, 0)
        logged = harness.TIME_RE.sub(rb"hh:mm:ss: \1", self.read("log"))
        self.assertEqual(logged, TITLE + b"Input file name:  BIG.TXT\nOutput file name: BIG.UNIQ\n"
                         b"Writing out UNIQUE\nhh:mm:ss: Begin: \n"
                         b"Records in %1000000   Dups       0   Written %1000000\n\n"
                         b"hh:mm:ss: Done\n")


class WordsAsTheShellGaveThem(TestCase):
    LOG = lf('GET /a HTTP/1.1" 200 5', 'POST /b HTTP/1.1" 404 7', 'POST /c HTTP/1.1" 200 9',
             "POST code 404;")

    def test_quoted_words_with_blanks(self):
        self.write("access.log", self.LOG)
        cases = [
            (["--in", "POST", "AND", '" 404 "'], lf('POST /b HTTP/1.1" 404 7')),
            (["--in", "POST", "AND", '"404"'], lf('POST /b HTTP/1.1" 404 7', "POST code 404;")),
            (["--in=code 404"], lf("POST code 404;")),
            (["/IN", "Bugs Bunny"], b""),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                result = harness.run(["access.log", "-"] + words, cwd=self.dir)
                self.assertEqual((result.status, result.raw), (0, expected), result.stderr)

    def test_the_words_after_the_long_in_are_the_search(self):
        # After --in a word is the search's even while the output name is
        # left out: the output is standard output and no file is made of a
        # search word. "--" ends the search's words; after /IN the DOS rule
        # stays (a missing name comes first).
        self.write("access.log", self.LOG)
        cases = [
            (["access.log", "--in", "POST", "AND", '" 404 "'], lf('POST /b HTTP/1.1" 404 7')),
            (["access.log", "--in=code 404"], lf("POST code 404;")),
            (["--in", "code", "--", "access.log"], lf("POST code 404;")),
            (["--in", "code", "--lf", "access.log"], lf("POST code 404;")),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                result = harness.run(words, cwd=self.dir, stdin=None)
                self.assertEqual((result.status, result.raw), (0, expected), result.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), ["access.log"])
        dos = harness.run(["access.log", "/IN", "code", "/Q"], cwd=self.dir, stdin=None)
        self.assertEqual(dos.status, 0, dos.stderr)
        self.assertEqual(self.read("code"), self.LOG)

    def test_fields_and_a_space_separator(self):
        data = lf("1 a x", "2 a y", "3 b y", "4 b y")
        self.write("t.txt", data)
        cases = [
            (["--separator= ", "--fields", "2"], lf("1 a x", "3 b y")),
            (["/SEP= ", "/FIELDS", "3"], lf("1 a x", "2 a y")),
            (["--separator= ", "--fields=2-3"], lf("1 a x", "2 a y", "3 b y")),
            (["/SEP= ", "/FIELDS", "2", "2"], lf("1 a x", "2 a y", "3 b y")),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                result = harness.run(["t.txt", "-"] + words, cwd=self.dir)
                self.assertEqual((result.status, result.raw), (0, expected), result.stderr)


class UniqHabits(TestCase):
    def test_long_names_mean_what_uniq_means(self):
        data = lf("A", "a", "b", "b", "c")
        cases = [(["--unique"], ["-u"]), (["--repeated"], ["-d"]),
                 (["--all-repeated"], ["-D"]), (["--count"], ["-c"]),
                 (["--ignore-key-case"], ["-i"])]
        for ours, theirs in cases:
            with self.subTest(ours=ours):
                result = harness.run(ours, stdin=data)
                self.assertEqual(result.status, 0, result.stderr)
                self.assertEqual(result.raw, uniq(theirs, data)[1])
        result = harness.run(["--unique"], stdin=data)
        self.assertEqual(result.raw, lf("A", "a", "c"))
        result = harness.run(["--first", "--group=2"], stdin=data)
        self.assertEqual(result.raw, lf("A", "a", "b", "b", "c"))

    def test_short_forms_that_do_nothing_say_so(self):
        # (words, the warning's switch, or None): -c is /C, -i is /I.
        data = lf("X", "x", "x")
        cases = [(["-c"], b"-c is /C"), (["-i"], b"-i and --ignore-case are /I"),
                 (["--ignore-case"], b"-i and --ignore-case are /I"), (["/C"], None),
                 (["/I"], None), (["-i", "-", "-", "--in", "x"], None),
                 (["-c", "--columns", "1-1"], None)]
        for words, warning in cases:
            with self.subTest(words=words):
                result = harness.run(words, stdin=data)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.raw, lf("X", "x") if "--in" not in words
                                 else lf("X", "x"))
                if warning is None:
                    self.assertEqual(result.stderr, b"")
                else:
                    self.assertTrue(result.stderr.startswith(b"siftone: warning: " + warning),
                                    result.stderr)
                    self.assertEqual(result.stderr.count(b"\n"), 1)

    def test_refused_options_name_what_does_their_job(self):
        cases = [("-d", b"--min=2"), ("-u", b"--max=1"), ("-D", b"--all --min=2"),
                 ("-z", b"--zero"), ("-w", b"--columns 1-N")]
        for option, here in cases:
            with self.subTest(option=option):
                result = harness.run([option], stdin=b"a\n")
                self.assertEqual(result.status, 2)
                self.assertEqual(result.stderr, b'siftone: unexpected parameter "%s" (uniq\'s %s '
                                 b"is %s, or siftone uniq %s)\n"
                                 % (option.encode(), option.encode(), here, option.encode()))
        # uniq's methods of --all-repeated are taken; another one is refused.
        result = harness.run(["--all-repeated=separate"], stdin=b"a\na\nb\nb\n")
        self.assertEqual((result.status, result.raw), (0, b"a\na\n\nb\nb\n"))
        result = harness.run(["--all-repeated=both"], stdin=b"a\n")
        self.assertEqual(result.status, 2)
        self.assertIn(b"takes none, prepend or separate", result.stderr)


class GnuUniqTable(TestCase):
    """On Linux text, the long options give GNU uniq's bytes (LC_ALL=C)."""

    INPUTS = [
        b"a\na\nb\n",
        b"abc\nabc  \nabc\n",  # trailing blanks
        b"\n\na\n\n",  # empty lines
        b"x\nx\ny\ny",  # a last line without its end
        b"A\na\nb\nB\nb\nc  \nC\n",
        b"one\n",
        b"",
        b" \n  \n \n",
    ]
    PAIRS = [([], []), (["--count"], ["-c"]), (["--repeated"], ["-d"]),
             (["--unique"], ["-u"]), (["--all-repeated"], ["-D"]),
             (["--ignore-key-case"], ["-i"]), (["--zero-terminated"], ["-z"]),
             (["--count", "--ignore-key-case"], ["-c", "-i"]),
             (["--repeated", "--ignore-key-case"], ["-d", "-i"])]

    def test_the_same_bytes_as_uniq(self):
        if shutil.which("uniq") is None:
            self.skipTest("GNU uniq is not installed")
        for data in self.INPUTS:
            self.write("f", data)
            zero = data.replace(b"\n", b"\0")
            for ours, theirs in self.PAIRS:
                given = zero if "-z" in theirs else data
                with self.subTest(data=given, ours=ours):
                    self.write("f", given)
                    result = harness.run(["f"] + ours, cwd=self.dir)
                    status, expected = uniq(theirs + ["f"], b"", cwd=self.dir)
                    self.assertEqual(result.status, 0, result.stderr)
                    self.assertEqual(result.raw, expected)
                    # Unlike uniq, a run that came back below the run before
                    # is told in one line (the output is uniq's all the same).
                    runs = runs_back(given, b"\0" if "-z" in theirs else b"\n", "-i" in theirs)
                    self.assertEqual(result.stderr, harness.came_back(b"f", runs) if runs else b"")


def runs_back(data, end, fold):
    """The runs whose key (the whole record, folded) sorts below the run's
    before it."""
    records = data.split(end)
    if records and records[-1] == b"":
        records.pop()
    keys = [r.upper() if fold else r for r in records]
    return sum(1 for a, b in zip(keys, keys[1:]) if b != a and b < a)


if __name__ == "__main__":
    unittest.main()
