"""The search expression after /IN through the real binary: its refusals and
their messages, the /DEBUG listing of the item table, and the filtering of
lines with /I and /V."""
import os
import re
import unittest

import harness
from harness import crlf

SHIPPED_BLOCK = b">>>>/-V /-I /UNIQUE ****<<<<"

LOONEY = ["Daffy met marvin martian", "Elmer alone", "Elmer and Marvin Martian",
          "Bugs Bunny"]


def run(args, lines=(), **kwargs):
    """Runs siftone IN.TXT OUT.TXT `args` on an input holding `lines`."""
    return harness.run(["IN.TXT", "OUT.TXT"] + list(args),
                       files={"IN.TXT": crlf(*lines)}, **kwargs)


def listing(result):
    """The /DEBUG listing lines: from "Debug results:" up to the file echo."""
    lines = result.console.split(b"\n")
    start = lines.index(b"Debug results:")
    end = start + 1
    while end < len(lines) and lines[end].endswith(tuple(
            b"Cond=%2d" % c for c in range(10))):
        end += 1
    return lines[start:end]


def entry(text, length, pos, op1, op2, cond):
    """One listing line; an operator entry shows 18 NUL characters."""
    field = b"\0" * 18 if text is None else text.encode("latin-1").ljust(18)[:18]
    def number(n):
        return b"%2d" % n if n < 100 else b"%%%d" % n
    return (field + b"  Len=" + number(length) + b" Pos=" + number(pos) +
            b" Op1=" + number(op1) + b" Op2=" + number(op2) +
            b" Cond=" + number(cond))


class SearchMessages(harness.TestCase):
    def assertRefused(self, args, message):
        # On a terminal the message and then the help (left with Esc at
        # its first stop); redirected the message alone, and the line on
        # standard error.
        result = harness.run_typed(["IN.TXT", "OUT.TXT"] + list(args),
                                   files={"IN.TXT": crlf("x")}, stops=b"\x1b")
        self.assertEqual(result.status, 2, args)
        lines = result.console.split(b"\n")
        self.assertIn(message.encode(), lines, args)
        after = lines[lines.index(message.encode()) + 1]
        self.assertIn(b"Command syntax", after, args)
        self.assertFalse(result.exists("OUT.TXT"), args)
        redirected = run(args, ["x"])
        self.assertEqual(redirected.status, 2, args)
        self.assertTrue(redirected.console.endswith(message.encode() + b"\n"), args)
        self.assertTrue(redirected.stderr.startswith(b"siftone: search expression: "), args)
        return result

    def test_each_refusal_prints_its_message_and_the_help(self):
        cases = [
            (["A", "B"], 'The item "B" cannot precede item it follows'),
            (["A", "12", "13"], 'The item "13" cannot precede item it follows'),
            (["A", "NOT", "B"], 'The item "NOT" cannot precede item it follows'),
            (["A", "not", "b"], 'The item "not" cannot precede item it follows'),
            (["NOT", "NOT", "A"], 'The item "NOT" cannot precede item it follows'),
            (["((A))"], 'The item "(" cannot follow item preceding'),
            (["(A", "AND", "(B))"], 'The item ")" cannot follow item preceding'),
            (["(A)", ")"], 'The item ")" cannot precede item it follows'),
            (["A", "AND"], 'The item "AND" cannot be followed by item given'),
            (["A", "Or", "NOT"], 'The item "NOT" cannot be followed by item given'),
            (["(A"], "Mismatched parentheses"),
            (["("], "Mismatched parentheses"),
            (["A", "2147483648"], 'Number too large: "2147483648"'),
            # A quoted number after a string is a second string.
            (["Bugs Bunny", '"12"'], 'The item "12" cannot precede item it follows'),
            # A leading "-" was turned into "/" before the word was named.
            (["A", "-x"], 'The item "/x" cannot precede item it follows'),
        ]
        for words, message in cases:
            with self.subTest(words=words):
                self.assertRefused(["/IN"] + words, message)

    def test_a_later_in_continues_the_expression(self):
        self.assertRefused(["/IN", "A", "/Q", "/IN", "B"],
                           'The item "B" cannot precede item it follows')

    def test_listing_comes_before_an_end_refusal_but_not_a_word_refusal(self):
        result = self.assertRefused(["/DEBUG", "/IN", "A", "AND"],
                                    'The item "AND" cannot be followed by item given')
        self.assertEqual(listing(result),
                         [b"Debug results:", entry("A", 1, 0, 0, 0, 0)])
        result = self.assertRefused(["/DEBUG", "/IN", "A", "B"],
                                    'The item "B" cannot precede item it follows')
        self.assertNotIn(b"Debug results:", result.console)


class SearchListing(harness.TestCase):
    def test_worked_examples(self):
        cases = [
            (["/IN", "Bugs Bunny", "12"],
             [entry("Bugs Bunny", 10, 12, 0, 0, 0)]),
            (["/I", "/IN", "(Elmer", "OR", "Daffy)", "AND", "Marvin Martian"],
             [entry("Elmer", 5, 0, 0, 0, 0), entry("Daffy", 5, 0, 0, 0, 0),
              entry(None, 0, 0, 1, 2, 4), entry("Marvin Martian", 14, 0, 0, 0, 0),
              entry(None, 0, 0, 3, 4, 3)]),
            (["/IN", "NOT", "A"],
             [entry("A", 1, 0, 0, 0, 0), entry(None, 0, 0, 1, 0, 6)]),
            (["/IN", "A", "AND", "NOT", "B"],
             [entry("A", 1, 0, 0, 0, 0), entry("B", 1, 0, 0, 0, 0),
              entry(None, 0, 0, 2, 0, 6), entry(None, 0, 0, 1, 3, 3)]),
            (["/IN", "A", "AND", "B", "12"],
             [entry("A", 1, 0, 0, 0, 0), entry("B", 1, 12, 0, 0, 0),
              entry(None, 0, 0, 1, 2, 3)]),
            (["/IN", "A", "OR", "B", "AND", "C"],
             [entry("A", 1, 0, 0, 0, 0), entry("B", 1, 0, 0, 0, 0),
              entry(None, 0, 0, 1, 2, 4), entry("C", 1, 0, 0, 0, 0),
              entry(None, 0, 0, 3, 4, 3)]),
            (["/IN", "A", "120"], [entry("A", 1, 120, 0, 0, 0)]),
            (["/IN", "abcdefghijklmnopqrstuvwxyz0123456789"],
             [entry("abcdefghijklmnopqr", 36, 0, 0, 0, 0)]),
            (["/IN", '"AND"', "OR", "12"],
             [entry("AND", 3, 0, 0, 0, 0), entry("12", 2, 0, 0, 0, 0),
              entry(None, 0, 0, 1, 2, 4)]),
            (["/IN", "NOT"], []),
            ([], []),
        ]
        for args, entries in cases:
            with self.subTest(args=args):
                result = run(["/DEBUG"] + args, ["x"])
                self.assertEqual(result.status, 0)
                self.assertEqual(listing(result), [b"Debug results:"] + entries)

    def test_listing_format_in_full(self):
        result = run(["/DEBUG", "/IN", "Bugs Bunny", "12"], ["x"])
        self.assertIn(b"\nDebug results:\n"
                      b"Bugs Bunny          Len=10 Pos=12 Op1= 0 Op2= 0 Cond= 0\n"
                      b"Input file name:", result.console)

    def test_nested_groups_with_the_defaults_moved_out_of_the_way(self):
        # The expression needs more words than the shipped defaults leave
        # room for, so a copy of the binary carries /DEBUG as its only
        # default word.
        binary = os.path.join(self.dir, "siftone")
        with open(harness.SIFTONE, "rb") as f:
            image = f.read()
        self.assertEqual(image.count(SHIPPED_BLOCK), 1)
        image = image.replace(SHIPPED_BLOCK, b">>>>" + b"/DEBUG".ljust(20) + b"<<<<")
        with open(binary, "wb") as f:
            f.write(image)
        os.chmod(binary, 0o755)
        result = run(["/IN", "(A", "OR", "B)", "AND", "(C", "OR", "D)", "OR", "E"],
                     ["A C", "E", "A B", "C D", "B D"], binary=binary)
        self.assertEqual(result.status, 0)
        self.assertEqual(listing(result), [
            b"Debug results:",
            entry("A", 1, 0, 0, 0, 0), entry("B", 1, 0, 0, 0, 0),
            entry(None, 0, 0, 1, 2, 4), entry("C", 1, 0, 0, 0, 0),
            entry("D", 1, 0, 0, 0, 0), entry(None, 0, 0, 4, 5, 4),
            entry(None, 0, 0, 3, 6, 3), entry("E", 1, 0, 0, 0, 0),
            entry(None, 0, 0, 7, 8, 4)])
        self.assertEqual(result.file("OUT.TXT"), crlf("A C", "E", "B D"))


class SearchFiltering(harness.TestCase):
    def test_lines_kept(self):
        bugs = ["12345678901Bugs Bunny", "123456789Bugs Bunny",
                "12345678901BUGS BUNNY", "12345678901Bugs Bunn", "Bugs"]
        long_word = "abcdefghijklmnopqrstuvwxyz0123456789"
        cases = [
            # The help's examples, typed as on a Linux shell.
            (["/IN", "Bugs Bunny", "12"], bugs, ["12345678901Bugs Bunny"]),
            (["/I", "/IN", "Bugs Bunny", "12"], bugs,
             ["12345678901Bugs Bunny", "12345678901BUGS BUNNY"]),
            (["/I", "/IN", "(Elmer", "OR", "Daffy)", "AND", "Marvin Martian"],
             LOONEY, ["Daffy met marvin martian", "Elmer and Marvin Martian"]),
            (["/I", "/V", "/IN", "(Elmer", "OR", "Daffy)", "AND", "Marvin Martian"],
             LOONEY, ["Elmer alone", "Bugs Bunny"]),
            (["/IN", "(Elmer", "OR", "Daffy)", "AND", "Marvin Martian"],
             LOONEY, ["Elmer and Marvin Martian"]),
            # /V turns the whole result, not single items.
            (["/V", "/IN", "A", "AND", "B"], ["only A", "A and B", "neither"],
             ["only A", "neither"]),
            (["/IN", "A", "XOR", "B"], ["only A", "A and B", "just B", "none"],
             ["only A", "just B"]),
            # A column of 0 means anywhere; a column past the end never
            # matches.
            (["/IN", "B", "0"], ["AB", "BA", "C"], ["AB", "BA"]),
            (["/IN", "B", "3"], ["AB", "ABB", "AB B"], ["ABB"]),
            (["/IN", "B", "2147483647"], ["B"], []),
            # Empty lines: every string item is false.
            (["/IN", "NOT", "A"], ["A", "", "B"], ["", "B"]),
            (["/IN", "A"], ["", "A"], ["A"]),
            # A word that ends in a blank meets the line's trailing blanks
            # removed.
            (["/IN", "ABC "], ["xABC   ", "xABC y", "ABC"], ["xABC y"]),
            # /I folds a to z only: accented letters must match exactly.
            # (Latin-1 bytes, as a DOS text would hold them.)
            (["/I", "/IN", b"\xe9t\xe9"], [b"\xc9T\xc9", b"\xe9T\xe9"],
             [b"\xe9T\xe9"]),
            (["/IN", "abc"], ["ABC", "xabcx"], ["xabcx"]),
            # Quoted, a keyword is searched for as text; unquoted after an
            # operator, a number is a search text too.
            (["/IN", "NOT", '"AND"'], ["A AND B", "A OR B"], ["A OR B"]),
            (["/IN", "x", "AND", "12"], ["x12", "x", "12"], ["x12"]),
            (["/IN", "A", "AND", ")"], ["A)", "A"], ["A)"]),
            # A word longer than 30 characters is matched on its whole text.
            (["/IN", long_word], ["-" + long_word, "-" + long_word[:30]],
             ["-" + long_word]),
            (["/IN", long_word, "2"], ["-" + long_word, long_word + "-"],
             ["-" + long_word]),
            # No expression, or only NOT: every line passes, /V or not.
            (["/V", "/I"], ["a", "", "b"], ["a", "", "b"]),
            (["/V", "/IN", "NOT"], ["a", "", "b"], ["a", "", "b"]),
        ]
        for args, lines, kept in cases:
            with self.subTest(args=args):
                result = run(["/Q"] + args, lines)
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(result.file("OUT.TXT"), crlf(*kept))

    def test_dropped_lines_do_not_break_a_run(self):
        lines = ["AAAA 1 keep", "BBBB 2 drop", "AAAA 3 keep", "CCCC 4 keep"]
        cases = [
            (["/UNIQUE"], ["AAAA 1 keep", "CCCC 4 keep"],
             b"Records in      4   Dups       1   Written      2"),
            (["/DUPLICATES"], ["AAAA 3 keep"],
             b"Records in      4   Dups       1   Written      1"),
        ]
        for mode, kept, counts in cases:
            with self.subTest(mode=mode):
                result = run(["/Q", "/COLUMNS", "1-4"] + mode + ["/IN", "keep"], lines)
                self.assertEqual(result.status, 0, result.console)
                self.assertEqual(result.file("OUT.TXT"), crlf(*kept))
                self.assertIn(counts, result.console)


class SearchOnATerminal(harness.TestCase):
    """NUL bytes and screen clearing on a pseudo-terminal."""

    def run_on_pty(self, args, lines, keys=b""):
        """(status, terminal bytes); `keys` are typed at the first pager stop."""
        with harness.Pty() as pty:
            running = harness.start(["IN.TXT", "OUT.TXT"] + args, terminal=pty,
                                    files={"IN.TXT": crlf(*lines)})
            self.addCleanup(running.stop)
            if keys:
                harness.wait_for(lambda: b"more" in pty.output, timeout=10,
                                 what="the pager's stop")
                pty.type(keys)
            result = running.wait(30)
        return result.status, result.raw

    def test_operator_entries_show_blanks(self):
        status, out = self.run_on_pty(["/Q", "/DEBUG", "/IN", "A", "OR", "B"], ["A"])
        self.assertEqual(status, 0)
        self.assertNotIn(b"\0", out)
        self.assertIn(b" " * 18 + b"  Len= 0 Pos= 0 Op1= 1 Op2= 2 Cond= 4", out)

    def test_screen_is_cleared_before_the_message(self):
        status, out = self.run_on_pty(["/IN", "A", "B"], ["A"], keys=b"\x1b")
        self.assertEqual(status, 2)
        message = b'The item "B" cannot precede item it follows'
        self.assertIn(message, out)
        before = out[:out.index(message)]
        self.assertIn(b"\x1b[2J", before)


class GrammarAsDocumented(harness.TestCase):
    def test_the_help_and_the_man_page_say_what_is_taken(self):
        # The nesting examples of the Linux help and the man page are run:
        # those they call refused are refused with the help's status, the
        # others are taken.
        help_text = harness.run(["--help"], stdin=None).raw.decode()
        man = os.path.join(os.path.dirname(__file__), "..", "..", "man", "siftone.1")
        with open(man, encoding="utf-8") as f:
            page = f.read()
        section = page[page.index(".SH SEARCH EXPRESSION"):]
        section = section[:section.index("\n.SH ", 1)]
        self.assertNotIn("[ ( ]...", section)  # every place a parenthesis may stand
        told = {}
        sentence = re.search(r"('[^']+'(?: and '[^']+')*) are refused, ('[^']+'(?: and '[^']+')*) "
                             r"taken", " ".join(help_text.split()))
        self.assertIsNotNone(sentence, "no examples in the Linux help")
        for group, taken in ((1, False), (2, True)):
            for example in re.findall(r"'([^']+)'", sentence.group(group)):
                told[example] = taken
        examples = re.findall(r'^\.I \"([^"]+)\"$|^\.IR \"([^"]+)\" ?,?$', section, re.M)
        shown = [first or second for first, second in examples]
        refused_at = section.index("are refused")
        for example in shown:
            told.setdefault(example, section.index(example) > refused_at)
        self.assertGreaterEqual(len(told), 6, told)
        for expression, taken in told.items():
            with self.subTest(expression=expression):
                result = run(["/Q", "/IN"] + expression.split(), ["a", "b"], stdin=None)
                self.assertEqual(result.status, 0 if taken else 2, result.stderr)


if __name__ == "__main__":
    unittest.main()
