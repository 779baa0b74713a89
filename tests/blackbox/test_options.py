"""The command line through the real binary: how shell arguments become
words (blanks, empty arguments, quotes, parentheses, the 20-word limit),
case kept for search strings, names that look like switches, and switches
in any case and with "-"."""
import os

import harness
from harness import crlf


def run(args, lines=("a",), stdin=None, files=None, **kwargs):
    given = {"IN.TXT": crlf(*lines)}
    given.update(files or {})
    return harness.run(list(args), stdin=stdin, files=given, **kwargs)


class ShellArguments(harness.TestCase):
    def test_an_argument_with_blanks_is_one_word(self):
        result = run(["my input.txt", "my output.txt", "/Q"],
                     files={"my input.txt": crlf("x", "x", "y")})
        self.assertEqual(result.status, 0, result.console)
        self.assertIn(b"Input file name:  MY INPUT.TXT\n"
                      b"Output file name: MY OUTPUT.TXT\n", result.console)
        self.assertEqual(result.file("my output.txt"), crlf("x", "y"))

    def test_an_empty_argument_is_skipped(self):
        result = run(["", "IN.TXT", "", "OUT.TXT", "/Q"])
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(result.file("OUT.TXT"), crlf("a"))

    def test_search_strings_keep_the_case_they_were_typed_in(self):
        lines = ["Bugs Bunny", "BUGS BUNNY", "bugs", "Marvin Martian"]
        cases = [
            (["/IN", "Bugs"], ["Bugs Bunny"]),
            (["/IN", "Bugs Bunny"], ["Bugs Bunny"]),
            (["/I", "/IN", "bugs"], ["Bugs Bunny", "BUGS BUNNY", "bugs"]),
            (["/IN", "(Bugs", "OR", "Marvin)"], ["Bugs Bunny", "Marvin Martian"]),
            # A carriage return in an argument is a character of its word:
            # the rest of the command line keeps its case.
            (["/IN", "Bugs\r"], []),
            (["/IN", "bugs", "OR", "Bugs\r", "OR", "Marvin"], ["bugs", "Marvin Martian"]),
        ]
        for words, written in cases:
            with self.subTest(words=words):
                result = run(["IN.TXT", "OUT.TXT", "/Q"] + words, lines)
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(result.file("OUT.TXT"), crlf(*written))

    def test_an_argument_holding_a_double_quote_and_a_blank(self):
        result = run(["IN.TXT", "OUT.TXT", "/Q", "/IN", 'say "hi"'],
                     ['they say "hi" here', "say hi"])
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(result.file("OUT.TXT"), crlf('they say "hi" here'))

    def test_words_after_the_twentieth_count_like_the_others(self):
        # The shipped options block takes four words; there is no limit.
        result = run(["IN.TXT", "OUT.TXT"] + ["/Q"] * 14 + ["bogus", "/DUP"])
        self.assertEqual(result.status, 2)
        self.assertIn(b'Unexpected parameter "bogus"\n', result.console)
        result = run(["IN.TXT", "OUT.TXT"] + ["/Q"] * 14 + ["/DUP"])
        self.assertEqual(result.status, 0, result.console)
        self.assertIn(b"Writing out DUPLICATES\n", result.console)
        result = run(["IN.TXT", "OUT.TXT"] + ["/Q"] * 13 + ["bogus"])
        self.assertEqual(result.status, 2)
        self.assertIn(b'Unexpected parameter "bogus"\n', result.console)


class NamesThatLookLikeSwitches(harness.TestCase):
    def test_a_name_beginning_with_a_minus(self):
        files = {"-col.txt": crlf("x", "x")}
        # Given as it is, it is the switch /COL.
        # (IN.TXT and OUT.TXT are its range words; standard input and
        # output are the files, and the run is silent: the range's line.)
        result = run(["-col.txt", "IN.TXT", "OUT.TXT"], files=files, stdin=b"xy")
        self.assertEqual(result.status, 2)
        self.assertIn(b"siftone: a column range has no first column", result.stderr)
        # Given as ./-col.txt, it is the file.
        result = run(["./-col.txt", "OUT.TXT", "/Q"], files=files)
        self.assertEqual(result.status, 0, result.console)
        self.assertIn(b"Input file name:  ./-COL.TXT\n", result.console)
        self.assertEqual(result.file("OUT.TXT"), crlf("x"))

    def test_an_absolute_path_written_with_two_slashes(self):
        cwd = self.tempdir()
        name = "/" + os.path.join(os.path.realpath(cwd), "IN.TXT")
        result = run([name, "OUT.TXT", "/Q"], cwd=cwd)
        self.assertEqual(result.status, 0, result.console)
        self.assertIn(b"Input file name:  " + name.upper().encode() + b"\n",
                      result.console)

    def test_a_quoted_word_is_never_a_switch(self):
        # As a file name (the help word and the star word).
        for word in ('"HELP"', "'****'"):
            with self.subTest(word=word):
                name = word[1:-1]
                result = run([word, "OUT.TXT"], files={name: crlf("q", "q")})
                self.assertEqual(result.status, 0, result.console)
                self.assertIn(b"Input file name:  " + name.encode() + b"\n",
                              result.console)
                self.assertEqual(result.file("OUT.TXT"), crlf("q"))
        # As a third plain word.
        for word in ('"/Q"', "'/DUP'", '"/?"'):
            with self.subTest(word=word):
                result = run(["IN.TXT", "OUT.TXT", word], stdin=b"xy")
                self.assertEqual(result.status, 2)
                self.assertIn(b'Unexpected parameter "' + word[1:-1].encode() +
                              b'"\n', result.console)
                self.assertFalse(result.exists("OUT.TXT"))


class SwitchSpelling(harness.TestCase):
    def test_any_case_and_a_leading_minus(self):
        cases = [
            (["-dup"], b"Writing out DUPLICATES\n"),
            (["/Duplicates"], b"Writing out DUPLICATES\n"),
            (["/dupe", "-unique"], b"Writing out UNIQUE\n"),
        ]
        for words, line in cases:
            with self.subTest(words=words):
                result = run(["IN.TXT", "OUT.TXT"] + words)
                self.assertEqual(result.status, 0, result.console)
                self.assertIn(line, result.console)

    def test_the_value_after_equals_is_never_a_switch(self):
        lines = ("-q x", "/col/data", "--quiet", "a")
        cases = [
            (["--in=-q"], crlf("-q x", "--quiet")),
            (["--in=/col/data"], crlf("/col/data")),
            (["--in=--quiet"], crlf("--quiet")),
            (["--in=/DUP"], b""),
            # The next word is read as after /IN: -q is /Q.
            (["--in", "-q", "OR", "a"], None),
        ]
        for words, written in cases:
            with self.subTest(words=words):
                result = run(["IN.TXT", "OUT.TXT"] + words, lines=lines)
                if written is None:
                    self.assertEqual(result.status, 2)
                    continue
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(result.file("OUT.TXT"), written)
                self.assertIn(b"Writing out UNIQUE\n", result.console)
                self.assertIn(b"Begin: \nRecords in", result.console)

    def test_double_minus_overwrite_is_the_long_option(self):
        # A word that begins with "--" is a long option, never the DOS
        # negation: --overwrite overwrites, /-OVERWRITE refuses.
        result = run(["IN.TXT", "OUT.TXT", "--overwrite"],
                     files={"OUT.TXT": b"keep"})
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(result.file("OUT.TXT"), crlf("a"))
        result = run(["IN.TXT", "OUT.TXT", "/-OVERWRITE"],
                     files={"OUT.TXT": b"keep"})
        self.assertEqual(result.status, 2)
        self.assertTrue(result.console.endswith(
            b"Output file already exists.  Specify /OVERWRITE next time\n"))
        self.assertEqual(result.file("OUT.TXT"), b"keep")
