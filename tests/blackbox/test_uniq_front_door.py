"""The front door `siftone uniq` through the real binary, where it is more
than GNU uniq's bytes: only the first word exactly `uniq` opens it, an output
that is the input is refused and kept, its help and version name it, records
longer than a read, the endings of a failed write and of a reader gone."""
import os
import select
import signal
import subprocess
import time

import harness
from harness import TestCase

ENV = {"LC_ALL": "C"}


class FrontDoor(TestCase):
    def test_only_the_first_word_exactly_uniq_opens_it(self):
        # A file named uniq beside the run is not read: `uniq` is the door,
        # the input is standard input; the file is ./uniq.
        files = {"uniq": b"from the file\nfrom the file\n"}
        result = harness.run(["uniq", "-c"], stdin=b"x\nx\ny\n", files=files, env=ENV)
        self.assertEqual((result.status, result.raw, result.stderr),
                         (0, b"      2 x\n      1 y\n", b""))
        result = harness.run(["uniq", "-c", "./uniq"], files=files, env=ENV)
        self.assertEqual(result.raw, b"      2 from the file\n")
        # Any other first word is the DOS grammar's: -c there is /C.
        for first in (["UNIQ", "-c"], ["./uniq", "-c"], ["-c", "uniq"]):
            result = harness.run(first + ["--silent"], stdin=b"x\nx\n", files=files, env=ENV)
            self.assertNotIn(b"      2 ", result.raw + result.stderr, first)

    def test_an_output_that_is_the_input_is_refused_and_kept(self):
        data = b"a\na\nb\n"
        for args in (["uniq", "f", "f"], ["uniq", "-c", "f", "./f"], ["uniq", "f", "link"]):
            directory = self.tempdir()
            with open(os.path.join(directory, "f"), "wb") as f:
                f.write(data)
            os.symlink("f", os.path.join(directory, "link"))
            result = harness.run(args, cwd=directory, env=ENV)
            self.assertEqual(result.status, 1, args)
            self.assertEqual(result.stderr,
                             b"siftone uniq: f: File already open (the input is the output)\n")
            self.assertEqual(result.file("f"), data)
        # Standard output on the input file, appended to: refused the same way.
        self.write("g", data)
        with open(self.path("g"), "ab") as out:
            result = harness.run(["uniq", "g"], cwd=self.dir, stdout=out.fileno(), env=ENV)
        self.assertEqual(result.status, 1)
        self.assertEqual(self.read("g"), data)

    def test_help_and_version_name_siftone_uniq(self):
        result = harness.run(["uniq", "--help"], env=ENV)
        self.assertEqual(result.status, 0)
        self.assertTrue(result.raw.startswith(
            b"Usage: siftone uniq [OPTION]... [INPUT [OUTPUT]]\n"), result.raw)
        for option in (b"--all-repeated[=METHOD]", b"--group[=METHOD]", b"--skip-fields=N",
                       b"--zero-terminated", b"./uniq"):
            self.assertIn(option, result.raw)
        self.assertNotIn(b"GNU coreutils", result.raw)
        result = harness.run(["uniq", "--vers"], env=ENV)
        self.assertEqual((result.status, result.raw.split(b"\n")[0]),
                         (0, b"siftone uniq (SIFTONE) 1.0.0"))

    def test_records_longer_than_a_read(self):
        # Longer than the one pass's block and than a unit of the parallel
        # pass, from a pipe and from a file, the last one without its end.
        long = b"x" * 700000
        data = b"a\n" + long + b"\n" + long + b"\n" + long + b"y\n" + long + b"y"
        expected = b"      1 a\n      2 " + long + b"\n      2 " + long + b"y\n"
        piped = subprocess.run([harness.SIFTONE, "uniq", "-c"], input=data,
                               capture_output=True, env=dict(os.environ, **ENV))
        self.assertEqual((piped.returncode, piped.stdout), (0, expected))
        self.write("in", (data + b"\n") * 3)
        result = harness.run(["uniq", "-c", "in"], cwd=self.dir, env=ENV)
        self.assertEqual(result.raw, (b"      1 a\n      2 " + long + b"\n      2 " + long +
                                      b"y\n") * 3)

    def test_a_full_disk_and_a_reader_gone(self):
        self.write("in", b"a\nb\n" * 300000)
        with open("/dev/full", "wb") as full:
            result = harness.run(["uniq", "in"], cwd=self.dir, stdout=full.fileno(), env=ENV)
        self.assertEqual((result.status, result.stderr),
                         (1, b"siftone uniq: write error: No space left on device\n"))
        result = harness.run(["uniq", "in", "/dev/full"], cwd=self.dir, env=ENV)
        self.assertEqual((result.status, result.stderr),
                         (1, b"siftone uniq: write error: No space left on device\n"))
        # A reader that goes away ends the run by SIGPIPE, as it ends GNU
        # uniq, on both passes.
        for args in (["uniq", "in"], ["uniq", "-"]):
            with open(self.path("in"), "rb") as stdin:
                ours = subprocess.Popen([harness.SIFTONE] + args, cwd=self.dir, stdin=stdin,
                                        stdout=subprocess.PIPE)
                ours.stdout.read(1)
                ours.stdout.close()
                self.assertEqual(ours.wait(timeout=60), -13, args)

    def test_a_full_file_system_leaves_whole_lines_and_no_room_past_them(self):
        # The room set aside ahead of the writes runs out before the disk
        # does, or with it: the run fails as without it, its output the
        # first lines of what it would have written, by name and on standard
        # output, from a file (the parallel pass) and a pipe.
        mount = self.small_file_system()
        data = b"".join(b"%09d a line of the input\n" % i for i in range(300000))  # 10 MB
        self.write("in", data)
        out = os.path.join(mount, "out")
        for how in ("by name", "standard output", "from a pipe"):
            with self.subTest(how=how):
                if os.path.exists(out):
                    os.unlink(out)
                if how == "by name":
                    result = harness.run(["uniq", "in", out], cwd=self.dir, env=ENV)
                elif how == "standard output":
                    with open(out, "wb") as f:
                        result = harness.run(["uniq", "in"], cwd=self.dir, stdout=f.fileno(),
                                             env=ENV)
                else:
                    result = harness.run(["uniq", "-", out], cwd=self.dir, stdin=data, env=ENV)
                self.assertEqual((result.status, result.stderr),
                                 (1, b"siftone uniq: write error: No space left on device\n"))
                with open(out, "rb") as f:
                    written = f.read()
                self.assertGreater(len(written), 1_000_000)
                self.assertEqual(written, data[:len(written)])
                # A file by name is cut back to its last whole line;
                # standard output is never cut.
                self.assertEqual(written.endswith(b"\n"), how != "standard output")
                # No block set aside is left past the end.
                blocks = os.stat(out).st_blocks * 512
                self.assertLessEqual(blocks, len(written) + 65536)

    def test_a_signal_gives_back_the_room_past_the_end(self):
        # Ended by a signal while it waits for more of its pipe, the run
        # ends by that signal, as GNU uniq does, and no block set aside
        # ahead of the writes is left past the output's end.
        data = b"".join(b"%09d a line of the input\n" % i for i in range(400000))  # 10 MB
        out = os.path.join(self.dir, "out")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig):
                running = harness.start(["uniq", "-", out], stdin=harness.PIPE, cwd=self.dir,
                                        env=ENV)
                running.send(data)
                harness.wait_for(lambda: os.path.exists(out) and os.stat(out).st_size > 1000000,
                                 what="the first writes")
                running.send_signal(sig)
                result = running.wait()
                running.close_input()
                self.assertEqual(result.status, -sig, result.stderr)
                self.assertLessEqual(os.stat(out).st_blocks * 512, os.stat(out).st_size + 65536)


class FromAPipe(TestCase):
    def test_lines_come_out_as_the_input_comes_in(self):
        # As GNU uniq on a pipe: a run's line is written before the next
        # read waits (tail -f log | siftone uniq), not at the end.
        for args, given, first in ((["uniq"], b"a\na\nb\n", b"a\nb\n"),
                                   (["uniq", "-c"], b"a\na\nb\n", b"      2 a\n")):
            ours = subprocess.Popen([harness.SIFTONE] + args, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, env=dict(os.environ, **ENV))
            ours.stdin.write(given)
            ours.stdin.flush()
            got = b""
            deadline = time.monotonic() + 20
            while got != first and time.monotonic() < deadline:
                ready, _, _ = select.select([ours.stdout], [], [], 0.5)
                if ready:
                    got += os.read(ours.stdout.fileno(), 4096)
            self.assertEqual(got, first, args)
            ours.stdin.close()
            rest = ours.stdout.read()
            self.assertEqual(ours.wait(timeout=30), 0)
            self.assertEqual(got + rest, first if args == ["uniq"] else first + b"      1 b\n")


class MainGrammarAllRepeated(TestCase):
    """The main grammar's --all-repeated takes uniq's methods too: GNU
    uniq's bytes on Linux text, on both passes."""

    def test_the_methods_give_gnu_uniqs_bytes(self):
        small = b"a\na\nb\nc  \nc  \nc\n\n\nd\nd"
        rows = [b"k%d %s\n" % (i // 3 if i % 7 else i, b"x" * (i % 5)) for i in range(200000)]
        large = b"".join(rows)
        self.assertGreater(len(large), 1 << 20)  # the parallel pass
        for data in (small, large):
            self.write("in", data)
            for method in ("", "=none", "=prepend", "=separate"):
                args = ["--all-repeated" + method, "in"]
                ours = harness.run(args, cwd=self.dir, env=ENV)
                gnu = subprocess.run(["uniq"] + args, cwd=self.dir, capture_output=True,
                                     env=dict(os.environ, **ENV))
                self.assertEqual((ours.status, ours.raw), (0, gnu.stdout), args)

    def test_another_method_is_refused(self):
        self.write("in", b"a\na\n")
        result = harness.run(["--all-repeated=both", "in"], cwd=self.dir, env=ENV)
        self.assertEqual(result.status, 2)
        self.assertEqual(result.stderr, b"siftone: --all-repeated=both: --all-repeated takes "
                                        b"none, prepend or separate; try 'siftone --help'\n")


if __name__ == "__main__":
    import unittest
    unittest.main()
