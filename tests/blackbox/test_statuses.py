"""Statuses a script can trust, and the silent run: 0 only for a whole
output, 3 after Esc, 2 after Quit; /SILENT shows nothing, never asks, and
leaves the telling to the status and the one line of a failure."""
import unittest

import harness
from harness import crlf

DATA = crlf("a", "a", "b", "c", "c", "d")
UNIQUE = crlf("a", "b", "c", "d")


def run(args, files=None, **options):
    given = {"in.txt": DATA}
    given.update(files or {})
    return harness.run(args, files=given, **options)


class Statuses(harness.TestCase):
    def test_each_ending(self):
        # (what, arguments, keys, files, status, output file after)
        old = {"out.txt": b"old\r\n"}
        cases = [
            ("done", [], None, {}, 0, UNIQUE),
            # Keys typed on the terminal, one per record.
            ("Esc on the fourth record", [], ("keys", b"xxx\x1b"), {}, 3, crlf("a", "b")),
            ("Esc under /Q", ["/Q"], ("keys", b"\x1b"), {}, 3, b""),
            ("Quit at the question", [], b"q", old, 2, b"old\r\n"),
            ("N at the question", [], b"N", old, 2, b"old\r\n"),
            ("Overwrite at the question", [], b"o", old, 0, UNIQUE),
            ("refused by /-OVERWRITE", ["/-OVERWRITE"], None, old, 2, b"old\r\n"),
            ("help", ["/?"], b"xx", {}, 0, None),
        ]
        for what, args, keys, files, status, after in cases:
            with self.subTest(what):
                if isinstance(keys, tuple):
                    given = {"in.txt": DATA}
                    given.update(files)
                    result = harness.run_typed(["in.txt", "out.txt"] + args, files=given,
                                               keys=keys[1])
                else:
                    result = run(["in.txt", "out.txt"] + args, files=files, stdin=keys)
                self.assertEqual(result.status, status, result.console)
                if after is not None:
                    self.assertEqual(result.file("out.txt"), after)

    def test_the_scripts_pattern_does_not_replace_the_file_after_esc_or_quit(self):
        # siftone big.txt big.uniq /OVERWRITE && mv big.uniq big.txt
        for keys in [b"\x1b", b"x\x1b"]:
            with self.subTest(keys=keys):
                result = harness.run_typed(["in.txt", "out.txt", "/OVERWRITE"], keys=keys,
                                           files={"in.txt": DATA})
                self.assertNotEqual(result.status, 0)
        result = run(["in.txt", "out.txt"], stdin=b"q", files={"out.txt": b"stale\r\n"})
        self.assertNotEqual(result.status, 0)


class Silent(harness.TestCase):
    def test_nothing_is_shown(self):
        for switch in ["/SILENT", "--silent", "-silent", "/silent"]:
            with self.subTest(switch=switch):
                result = run(["in.txt", "out.txt", switch])
                self.assertEqual(result.status, 0)
                self.assertEqual((result.console, result.stderr), (b"", b""))
                self.assertEqual(result.file("out.txt"), UNIQUE)
        # The data on standard output, and nothing else anywhere.
        result = run(["in.txt", "-", "/SILENT"])
        self.assertEqual((result.status, result.console, result.stderr), (0, UNIQUE, b""))
        # Linux text read as DOS: no hint either.
        result = run(["in.txt", "-", "/SILENT"], files={"in.txt": b"a\nb\n"})
        self.assertEqual((result.status, result.stderr), (0, b""))

    def test_it_never_asks(self):
        # (switches, status, output after, the line on standard error)
        refused = (b"siftone: out.txt: output file already exists; give /OVERWRITE "
                   b"(--overwrite) or /APPEND (--append)\n")
        cases = [
            ([], 2, b"old\r\n", refused),
            (["/OVERASK"], 2, b"old\r\n", refused),
            (["/OVERWRITE"], 0, UNIQUE, b""),
            (["--overwrite"], 0, UNIQUE, b""),
            (["/APPEND"], 0, b"old\r\n" + UNIQUE, b""),
            (["/-OVERWRITE"], 2, b"old\r\n", refused),
        ]
        for switches, status, after, line in cases:
            with self.subTest(switches=switches):
                # The key would answer the question: it is never read.
                result = run(["in.txt", "out.txt", "/SILENT"] + switches, stdin=b"o",
                             files={"out.txt": b"old\r\n"})
                self.assertEqual(result.status, status)
                self.assertEqual(result.file("out.txt"), after)
                self.assertEqual((result.console, result.stderr), (b"", line))

    def test_a_failure_writes_its_line_only(self):
        cases = [
            (["missing.txt", "out.txt", "/SILENT"], 2,
             b"siftone: missing.txt: No such file or directory\n"),
            (["in.txt", "out.txt", "/SILENT", "/FOO"], 2,
             b"siftone: unexpected parameter \"/FOO\"; try 'siftone --help'\n"),
            (["in.txt", "/dev/full", "/SILENT"], 1,
             b"siftone: /dev/full: No space left on device\n"),
        ]
        for args, status, line in cases:
            with self.subTest(args=args):
                result = run(args, stdin=None)
                self.assertEqual(result.status, status)
                self.assertEqual((result.console, result.stderr), (b"", line))

    def test_esc_still_ends_it(self):
        result = harness.run_typed(["in.txt", "out.txt", "/SILENT"], keys=b"x\x1b",
                                   files={"in.txt": DATA})
        self.assertEqual(result.status, 3)
        self.assertEqual((result.console, result.stderr), (b"", b""))
        self.assertEqual(result.file("out.txt"), crlf("a"))

    def test_help_words_still_show_the_help_and_minus_silent_undoes_it(self):
        result = run(["/SILENT", "/?"], stdin=b"xx")
        self.assertEqual(result.status, 0)
        self.assertTrue(result.console.startswith(harness.TITLE + harness.HELP_PAGE1))
        result = run(["/SILENT", "--help"])
        self.assertTrue(result.console.startswith(b"Usage: siftone "))
        result = run(["in.txt", "out.txt", "/SILENT", "/-SILENT"])
        self.assertTrue(result.console.startswith(harness.TITLE))
        result = run(["in.txt", "out.txt", "--silent", "--no-silent", "/Q"])
        self.assertTrue(result.console.startswith(harness.TITLE))

    def test_quiet_keeps_its_dos_meaning(self):
        result = run(["in.txt", "out.txt", "/Q"])
        self.assertEqual(result.status, 0)
        self.assertIn(harness.TITLE, result.console)
        self.assertIn(b"Writing out UNIQUE\n", result.console)
        self.assertNotIn(b"Records in      1", result.console)


if __name__ == "__main__":
    unittest.main()
