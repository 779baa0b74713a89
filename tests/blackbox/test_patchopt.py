"""patchopt on a copy of the built siftone: the words it shows and writes, the
defaults taking effect while command-line switches still win, and every
refusal leaving the file byte for byte as it was."""
import os
import shutil
import unittest

import harness
from harness import crlf

BUILD = os.environ.get("SIFTONE_BUILD") or os.path.dirname(harness.SIFTONE)
# build/patchopt, or inside build/patchopt/ when the build files of its source
# directory take that name.
PATCHOPT = os.path.join(BUILD, "patchopt")
if os.path.isdir(PATCHOPT):
    PATCHOPT = os.path.join(PATCHOPT, "patchopt")

SHIPPED_WORDS = b"/-V /-I /UNIQUE ****"
SHIPPED_BLOCK = b">>>>" + SHIPPED_WORDS + b"<<<<"


def patchopt(*args, cwd=None, user=None):
    """Runs patchopt; `user` runs it as that (uid, gid)."""
    return harness.run(list(args), stdin=None, cwd=cwd, binary=PATCHOPT, user=user)


class PatchoptCase(harness.TestCase):
    def setUp(self):
        self.assertTrue(os.path.isfile(PATCHOPT), "patchopt is not built at " + PATCHOPT)
        self.copy = os.path.join(self.dir, "siftone")
        shutil.copy2(harness.SIFTONE, self.copy)
        self.original = self.read_copy()

    def read_copy(self):
        with open(self.copy, "rb") as f:
            return f.read()

    def patch(self, *words):
        result = patchopt(self.copy, *words)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        return result

    def run_copy(self, args, **kwargs):
        return harness.run(args, binary=self.copy, **kwargs)

    def assert_refused(self, result, status, path=None):
        """One "patchopt: " line on standard error, the status, and the file
        (the copy unless another is named) exactly as it was."""
        self.assertEqual(result.status, status, result.stderr)
        self.assertEqual(result.raw, b"")
        self.assertTrue(result.stderr.startswith(b"patchopt: "), result.stderr)
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        self.assertTrue(result.stderr.endswith(b"\n"), result.stderr)
        if path is None:
            self.assertEqual(self.read_copy(), self.original)

    def assert_no_stray_files(self, *expected):
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(("siftone",) + expected))


class ShowAndWrite(PatchoptCase):
    def test_shows_the_shipped_words(self):
        self.assertEqual(self.original.count(SHIPPED_BLOCK), 1)
        result = patchopt(self.copy)
        self.assertEqual((result.status, result.raw, result.stderr),
                         (0, SHIPPED_WORDS + b"\n", b""))

    def test_rewrites_only_the_twenty_characters_and_keeps_the_mode(self):
        os.chmod(self.copy, 0o750)
        self.patch("/q", "-overwrite")
        patched = self.read_copy()
        at = self.original.index(SHIPPED_BLOCK)
        self.assertEqual(len(patched), len(self.original))
        self.assertEqual(patched[:at], self.original[:at])
        self.assertEqual(patched[at:at + 28], b">>>>/Q /OVERWRITE       <<<<")
        self.assertEqual(patched[at + 28:], self.original[at + 28:])
        self.assertEqual(os.stat(self.copy).st_mode & 0o7777, 0o750)
        self.assertEqual(patchopt(self.copy).raw, b"/Q /OVERWRITE\n")
        self.assert_no_stray_files()

    def test_words_are_stored_in_capitals_with_a_slash(self):
        cases = [
            (["-q"], b"/Q"),
            (["-v", "/i", "-C"], b"/V /I /C"),
            # Long options, stored in their DOS form.
            (["--no-invert", "--silent", "--group=2"], b"/-V /SILENT /GROUP=2"),
            (["/dupes", "/group=007"], b"/DUPES /GROUP=7"),
            (["/GROUP=2147483647", "/Q"], b"/GROUP=2147483647 /Q"),
            (["/Q", "/V", "/I", "/C", "/-V", "/-I"], b"/Q /V /I /C /-V /-I"),
            (["/unique", "*"], b"/UNIQUE *"),
        ]
        for words, shown in cases:
            with self.subTest(words=words):
                self.patch(*words)
                self.assertEqual(patchopt(self.copy).raw, shown + b"\n")

    def test_the_shipped_words_give_back_the_original_bytes(self):
        self.patch("/Q", "/DUP")
        self.assertNotEqual(self.read_copy(), self.original)
        self.patch("/-V", "/-I", "/UNIQUE", "****")
        self.assertEqual(self.read_copy(), self.original)

    def test_a_symbolic_link_stays_a_link_to_the_rewritten_file(self):
        link = os.path.join(self.dir, "link")
        os.symlink("siftone", link)
        result = patchopt(link, "/Q")
        self.assertEqual(result.status, 0, result.stderr)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(patchopt(self.copy).raw, b"/Q\n")
        self.assert_no_stray_files("link")

    def test_help_and_usage(self):
        result = patchopt("--help")
        self.assertEqual(result.status, 0)
        self.assertTrue(result.raw.startswith(b"Usage: patchopt FILE\n"), result.raw)
        for args in ([], ["-x", self.copy]):
            with self.subTest(args=args):
                self.assert_refused(patchopt(*args), 2)


class DefaultsTakeEffect(PatchoptCase):
    """Each default changes a run, and the command line overrides it."""

    def test_quiet_shows_the_progress_line_only_at_the_end(self):
        # On a terminal (a redirected console shows no progress anyway).
        files = {"in.txt": crlf("a", "b", "c")}
        before = harness.run_typed(["in.txt", "out.txt"], files=files, binary=self.copy)
        self.assertEqual(before.console.count(b"Records in"), 4, before.console)
        self.patch("/Q")
        after = harness.run_typed(["in.txt", "out.txt"], files=files, binary=self.copy)
        self.assertEqual(after.status, 0, after.console)
        self.assertEqual(after.console.count(b"Records in"), 1, after.console)
        self.assertIn(b"Records in      3   Dups       0   Written      3\n", after.console)
        self.assertEqual(after.file("out.txt"), crlf("a", "b", "c"))

    def test_defaults_and_the_switches_that_override_them(self):
        lines = {"in.txt": crlf("a", "a", "a", "b"), "out.txt": crlf("old")}
        search = {"in.txt": crlf("abc", "ABC", "xyz"), "out.txt": crlf("old")}
        # (defaults, extra command-line words, files, status, output file,
        #  a text the console must hold)
        cases = [
            (["/OVERWRITE"], [], lines, 0, crlf("a", "b"), b"Writing out UNIQUE"),
            (["/OVERWRITE"], ["/-OVERWRITE"], lines, 2, crlf("old"),
             b"Output file already exists.  Specify /OVERWRITE next time\n"),
            (["/OVERWRITE"], ["/OVERASK"], lines, 2, crlf("old"),
             b"Output file OUT.TXT already exists.\n"),
            (["/APPEND"], [], lines, 0, crlf("old", "a", "b"), b"Writing out UNIQUE"),
            (["/APPEND"], ["/OVERWRITE"], lines, 0, crlf("a", "b"), b"Writing out UNIQUE"),
            (["/-OVERWRITE"], [], lines, 2, crlf("old"),
             b"Output file already exists.  Specify /OVERWRITE next time\n"),
            (["/-OVERWRITE"], ["/APPEND"], lines, 0, crlf("old", "a", "b"), b"Done"),
            (["/DUP", "/OVERWRITE"], [], lines, 0, crlf("a", "a"), b"Writing out DUPLICATES"),
            (["/DUP", "/OVERWRITE"], ["/UNIQUE"], lines, 0, crlf("a", "b"),
             b"Writing out UNIQUE"),
            (["/GROUP=2", "/OVERWRITE"], [], lines, 0, crlf("a", "a", "b"), b"Done"),
            (["/GROUP=2", "/OVERWRITE"], ["/GROUP=1"], lines, 0, crlf("a", "b"), b"Done"),
            (["/I", "/OVERWRITE"], ["/IN", "abc"], search, 0, crlf("abc", "ABC"), b"Done"),
            (["/I", "/OVERWRITE"], ["/-I", "/IN", "abc"], search, 0, crlf("abc"), b"Done"),
            (["/V", "/OVERWRITE"], ["/IN", "abc"], search, 0, crlf("ABC", "xyz"), b"Done"),
            (["/V", "/OVERWRITE"], ["/-V", "/IN", "abc"], search, 0, crlf("abc"), b"Done"),
            (["/C", "/OVERWRITE"], ["/COL", "1-2"], lines, 0, crlf("a", "b"),
             b"Input file name:  IN.TXT\n"),
            (["/C", "/OVERWRITE"], ["/-C", "/COL", "1-2"], lines, 0, crlf("a", "b"),
             b"Column range(s):      1 to      2\n"),
            # Long forms as defaults, and a silent default undone.
            (["--overwrite"], [], lines, 0, crlf("a", "b"), b"Writing out UNIQUE"),
            (["--silent", "--overwrite"], ["/-SILENT"], lines, 0, crlf("a", "b"), b"Done"),
            (["--silent", "--overwrite"], [], lines, 0, crlf("a", "b"), b""),
        ]
        for defaults, extra, files, status, output, seen in cases:
            with self.subTest(defaults=defaults, extra=extra):
                self.patch(*defaults)
                result = self.run_copy(["in.txt", "out.txt"] + extra, files=files)
                self.assertEqual(result.status, status, result.console)
                self.assertEqual(result.file("out.txt"), output)
                self.assertIn(seen, result.console)

    def test_columns_as_given_skips_the_range_echo(self):
        files = {"in.txt": crlf("ab1", "ab2", "cd3")}
        self.patch("/C")
        result = self.run_copy(["in.txt", "out.txt", "/COL", "1-2"], files=files)
        self.assertEqual(result.status, 0, result.console)
        self.assertNotIn(b"Column range(s):", result.console)
        # As given, 1-2 means two columns from column 1.
        self.assertEqual(result.file("out.txt"), crlf("ab1", "cd3"))

    def test_a_running_siftone_keeps_its_defaults(self):
        """The copy is rewritten while a run from it waits at the overwrite
        prompt; that run goes on with the old defaults, the next one starts
        with the new."""
        work = self.tempdir()
        running = harness.start(["in.txt", "out.txt"], stdin=harness.PIPE, cwd=work,
                                binary=self.copy,
                                files={"in.txt": crlf("a", "a", "b"), "out.txt": crlf("old")})
        self.addCleanup(running.stop)

        def at_prompt():
            self.assertIsNone(running.proc.poll(), "siftone ended before its prompt")
            return b"(O,A,Q)? " in running.output

        harness.wait_for(at_prompt, timeout=30, what="the overwrite prompt")
        self.patch("/DUP", "/OVERWRITE")
        running.send(b"O")
        running.close_input()
        result = running.wait(30)
        self.assertEqual(result.status, 0)
        self.assertIn(b"Writing out UNIQUE\n", result.raw)
        with open(os.path.join(work, "out.txt"), "rb") as f:
            self.assertEqual(f.read(), crlf("a", "b"))
        again = self.run_copy(["in.txt", "out.txt"], cwd=work)
        self.assertEqual(again.status, 0, again.console)
        self.assertIn(b"Writing out DUPLICATES\n", again.console)
        self.assertEqual(again.file("out.txt"), crlf("a"))


class Refusals(PatchoptCase):
    def test_words_that_cannot_be_defaults(self):
        refused = [
            ["/DEBUG"], ["-debug"], ["/?"], ["/HELP"], ["HELP"], ["-help"], ["/IN"],
            ["/COL"], ["/COLUMNS=5"], ["/LINES"], ["/LINES", "1-10"], ["1-10"],
            ["in.txt"], ["Bugs"], ["AND"], ["("], ["/UNIQ"], ["/QUIET"], ["/-Q"],
            ["/GROUP"], ["/GROUP=0"], ["/GROUP=-2"], ["/GROUP=2.5"], ["/GROUP:5"],
            ["/GROUP=2147483648"], ["/DUP)"], [""], ["/Q /V"], ["****", "/Q"],
            ["/Q", "/DEBUG"],
            # Valid words that do not fit in the 20 characters.
            ["/Q", "/OVERWRITE", "/DUPLICATES"],
            ["/Q", "/V", "/I", "/C", "/Q", "/V", "/I", "/C"],
        ]
        for words in refused:
            with self.subTest(words=words):
                self.assert_refused(patchopt(self.copy, *words), 2)
        self.assert_no_stray_files()

    def test_files_without_exactly_one_block(self):
        block = self.original[self.original.index(SHIPPED_BLOCK):][:28]
        cases = {
            "text": b"no block in here\n",
            "empty": b"",
            "short": SHIPPED_BLOCK[:27],
            "two": self.original + block,
            "overlapping": b">>>>>" + b" " * 19 + b"<<<<<",
        }
        for name, data in cases.items():
            path = os.path.join(self.dir, name)
            with open(path, "wb") as f:
                f.write(data)
            for words in ([], ["/Q"]):
                with self.subTest(file=name, words=words):
                    self.assert_refused(patchopt(path, *words), 2, path)
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), data)
        self.assert_no_stray_files(*cases)

    def test_files_that_cannot_be_read_or_replaced(self):
        missing = os.path.join(self.dir, "missing")
        self.assert_refused(patchopt(missing, "/Q"), 1, missing)
        self.assert_refused(patchopt(self.dir, "/Q"), 2, self.dir)
        self.assertFalse(os.path.exists(missing))

    def test_a_file_the_user_may_not_write(self):
        os.chmod(self.dir, 0o755)
        if os.geteuid() == 0:
            nobody = self.unprivileged_user()
            # Not the owner: the file itself may not be written.
            self.assert_refused(patchopt(self.copy, "/Q", user=nobody), 1)
            # The owner, but the directory refuses the copy beside it.
            os.chown(self.copy, *nobody)
            self.assert_refused(patchopt(self.copy, "/Q", user=nobody), 1)
        else:
            os.chmod(self.copy, 0o555)
            self.assert_refused(patchopt(self.copy, "/Q"), 1)
            os.chmod(self.copy, 0o755)
            os.chmod(self.dir, 0o555)
            self.addCleanup(os.chmod, self.dir, 0o755)
            self.assert_refused(patchopt(self.copy, "/Q"), 1)
        self.assert_no_stray_files()

    def test_a_file_its_owner_may_not_write_in_a_directory_they_may(self):
        # The directory would let the new copy be renamed over the file:
        # only the check of the file itself refuses. Run as the
        # unprivileged user, for whom permissions count even under root.
        user = self.unprivileged_user()
        os.chown(self.dir, *user)
        os.chown(self.copy, *user)
        os.chmod(self.copy, 0o555)
        result = patchopt(self.copy, "/Q", user=user)
        self.assertEqual((result.status, result.raw, result.stderr),
                         (1, b"", b"patchopt: " + os.fsencode(self.copy) +
                          b": Permission denied\n"))
        self.assertEqual(self.read_copy(), self.original)
        self.assertEqual(os.stat(self.copy).st_mode & 0o7777, 0o555)
        self.assert_no_stray_files()


if __name__ == "__main__":
    unittest.main()
