"""Field ranges by the header's names through the real binary: TSV, CSV
(names unquoted), blank-separated fields, a range of names, a name that
holds a dash; the refusals (a name not in the header, one it holds twice,
no /HEADER, a pipe), each listing the header's names and leaving an
existing output as it was; the same keys as tsv-style awk and Miller's -g."""
import shutil
import subprocess

import harness
from harness import TestCase

TSV = b"id\tname\tcity\tlast-first\n1\tb\tx\tp\n2\ta\ty\tq\n3\tb\tz\tp\n4\ta\ty\tr\n"


class FieldNames(TestCase):
    def run_names(self, data, *words, name="in.txt"):
        self.write(name, data)
        return harness.run([name, "-", "--lf", "--silent", "--header=1", "--unsorted"] +
                           list(words), cwd=self.dir)

    def test_names_as_fields_and_ranges(self):
        cases = [
            (["--fields=name"], [0, 1, 2]),
            (["/FIELDS", "name"], [0, 1, 2]),
            (["--fields", "name-city"], [0, 1, 2, 3]),
            (["--fields=city", "--fields=name"], [0, 1, 2, 3]),
            (["--fields=last-first"], [0, 1, 2, 4]),  # the name before the range
            (["--fields=name", "--count"], None),
        ]
        lines = TSV.split(b"\n")
        for words, kept in cases:
            with self.subTest(words=words):
                result = self.run_names(TSV, *words)
                self.assertEqual(result.status, 0, result.stderr)
                if kept is None:
                    self.assertEqual(result.raw, lines[0] + b"\n      2 " + lines[1] +
                                     b"\n      2 " + lines[2] + b"\n")
                else:
                    self.assertEqual(result.raw, b"".join(lines[i] + b"\n" for i in kept))

    def test_csv_and_blank_names(self):
        data = b'id,"full, name",n\n1,"a, b",1\n2,"a, b",2\n3,c,3\n'
        result = self.run_names(data, "--csv", "--fields", "full, name")
        self.assertEqual(result.raw, b'id,"full, name",n\n1,"a, b",1\n3,c,3\n')
        data = b"  id   name\n 1 a\n2   a\n3 b\n"
        result = self.run_names(data, "/SEP=BLANK", "--fields=name")
        self.assertEqual(result.raw, b"  id   name\n 1 a\n3 b\n")

    def test_refusals_list_the_names_and_leave_the_output(self):
        cases = [
            (["--fields=nam"], TSV,
             b'siftone: field name "nam" is not in the header, which names: id, name, city, '
             b"last-first; try 'siftone --help'\n"),
            (["--fields=x"], b"x\ty\tx\n1\t2\t3\n",
             b'siftone: field name "x" stands twice in the header, which names: x, y, x; '
             b"try 'siftone --help'\n"),
            (["--fields=city-name"], TSV,
             b"siftone: a field range ends below its first field; try 'siftone --help'\n"),
        ]
        for words, data, line in cases:
            with self.subTest(words=words):
                self.write("in.txt", data)
                self.write("out.txt", b"old\n")
                result = harness.run(["in.txt", "out.txt", "--lf", "--overwrite",
                                      "--header=1"] + words, cwd=self.dir)
                self.assertEqual(result.status, 2)
                self.assertEqual(result.file("out.txt"), b"old\n")
                if b"below its first" not in line:
                    self.assertEqual(result.stderr, line)
                else:
                    self.assertIn(b"End field has to be smaller than first", result.console)
        self.assertIn(b'Field name "nam" is not in the header: id, name, city, last-first',
                      harness.run(["in.txt", "out.txt", "--lf", "--overwrite", "--header=1",
                                   "--fields=nam"], cwd=self.dir).console)

    def test_without_a_header_or_from_a_pipe(self):
        self.write("in.txt", TSV)
        result = harness.run(["in.txt", "-", "--lf", "--silent", "--fields=name"], cwd=self.dir)
        self.assertEqual(result.status, 2)
        self.assertEqual(result.stderr,
                         b"siftone: a field range names its fields, and there is no header line "
                         b"(/HEADER=1) to name them; try 'siftone --help'\n")
        result = harness.run(["-", "-", "--lf", "--silent", "--header=1", "--fields=name"],
                             stdin=harness.PIPE, cwd=self.dir)
        self.assertEqual(result.status, 2)
        self.assertIn(b"field names are read from the header of an input file", result.stderr)
        # Standard input from a file: its header is read where it stands.
        with open(self.path("in.txt"), "rb") as f:
            result = harness.run(["-", "-", "--lf", "--silent", "--header=1", "--fields=name",
                                  "--unsorted"], stdin=f.fileno(), cwd=self.dir)
        self.assertEqual(result.raw, TSV.split(b"\n", 1)[0] + b"\n1\tb\tx\tp\n2\ta\ty\tq\n")

    def test_the_keys_of_miller_group_by_name(self):
        # Miller is a Debian package that .ci/setup installs: missing, the test fails.
        self.assertIsNotNone(shutil.which("mlr"), "Miller (mlr) is not installed (.ci/setup)")
        rows = [b"id,name,n"] + [b"%d,%s,%d" % (i, [b"x", b"y", b'"p, q"', b"z"][i % 4 * i % 3],
                                                i % 5) for i in range(200)]
        data = b"\n".join(rows) + b"\n"
        self.write("in.csv", data)
        expected = subprocess.run(["mlr", "--csv", "head", "-n", "1", "-g", "name", "in.csv"],
                                  cwd=self.dir, capture_output=True, check=True).stdout
        result = harness.run(["in.csv", "-", "--lf", "--silent", "--csv", "--header=1",
                              "--unsorted", "--fields=name"], cwd=self.dir)
        self.assertEqual(result.raw, expected)
