"""CSV fields through the real binary: quoted separators, doubled quotes,
empty fields, quotes that do not close (keyed to the line's end, counted
in one line on standard error), CR LF, the forms /SEP=CSV, /SEP=CSV;,
--separator=csv, --csv and --csv-separator=; and the same keys as Miller's
--csv on a generated file with quoted commas."""
import csv
import random
import re
import shutil
import subprocess

import harness
from harness import TestCase

DATA = b"".join(line + b"\n" for line in [
    b'id,name,town',
    b'1,"Smith, Jane",Leeds',
    b'2,"Smith, Jane",York',   # the same name, quoted with its comma
    b'3,Smith,Hull',
    b'4,"Smith",Bath',          # "Smith" and Smith are one key
    b'5,"say ""hi""",Ely',
    b'6,"say ""hi""",Ely',
    b'7,,Rye',                  # an empty field
    b'8,"",Wells',              # an empty quoted field: the same key
    b'9,"a,b",c',
    b'10,a,"b,c"',              # fields 2-3 differ from the line before
])


class CsvFields(TestCase):
    def run_csv(self, data, *switches, name="in.csv"):
        """The run, its standard error without the line that tells the data
        are not sorted (grouped is enough here)."""
        self.write(name, data)
        result = harness.run([name, "-", "--lf", "--silent"] + list(switches), cwd=self.dir)
        self.assertEqual(result.status, 0, result.stderr)
        result.stderr = re.sub(rb"siftone: [^\n]*: not sorted on the key: [^\n]*\n", b"",
                               result.stderr)
        return result

    def test_quoted_separators_doubled_quotes_and_empty_fields(self):
        lines = DATA.split(b"\n")
        cases = [
            (["/FIELDS", "2-2", "/SEP=CSV", "/HEADER=1", "/COUNT"],
             [lines[0], b"      2 " + lines[1], b"      2 " + lines[3], b"      2 " + lines[5],
              b"      2 " + lines[7], b"      1 " + lines[9], b"      1 " + lines[10]]),
            (["--fields=2-3", "--csv", "--header=1"], lines[0:6] + lines[7:11]),
            (["/FIELDS", "2-", "--separator=csv", "/HEADER=1", "/DUP"], [lines[0], lines[6]]),
        ]
        for switches, expected in cases:
            with self.subTest(switches=switches):
                result = self.run_csv(DATA, *switches)
                self.assertEqual(result.raw, b"".join(line + b"\n" for line in expected))
                self.assertEqual(result.stderr, b"")

    def test_comma_splits_what_csv_keeps_whole(self):
        # Without CSV, "Smith, Jane" is two fields, and "Smith" is not Smith.
        result = self.run_csv(DATA, "/FIELDS", "2-2", "/SEP=,", "/HEADER=1", "/COUNT")
        self.assertIn(b'      1 3,Smith,Hull\n      1 4,"Smith",Bath\n', result.raw)

    def test_semicolon_csv(self):
        data = b'a;"x;y";1\nb;"x;y";2\nc;x;3\n'
        for switch in ["/SEP=CSV;", "/sep=csv;", "--csv-separator=;", "--separator=CSV;"]:
            with self.subTest(switch=switch):
                result = self.run_csv(data, "/FIELDS", "2-2", switch)
                self.assertEqual(result.raw, b'a;"x;y";1\nc;x;3\n')

    def test_refused_forms(self):
        for switch in ["/SEP=CSVA", "/SEP=CSV;;", "--csv-separator=", "--csv-separator=ab",
                       "/SEP=CSV\""]:
            with self.subTest(switch=switch):
                self.write("in.csv", DATA)
                result = harness.run(["in.csv", "-", "--lf", "--silent", "/FIELDS", "2-2",
                                      switch], cwd=self.dir)
                self.assertEqual(result.status, 2)
                self.assertIn(b"invalid field separator", result.stderr)

    def test_quotes_that_do_not_close_are_keyed_to_the_end_and_counted(self):
        data = b'1,"open,x\n2,"open,x\n3,"open,y\n4,"shut",z\n5,"open\n'
        result = self.run_csv(data, "/FIELDS", "2-2", "--csv")
        self.assertEqual(result.raw, b'1,"open,x\n3,"open,y\n4,"shut",z\n5,"open\n')
        self.assertEqual(
            result.stderr,
            b"siftone: in.csv: 4 lines hold a CSV quote that does not close; each was keyed "
            b"up to its end\n")
        # A quote past the key's fields is not looked at.
        result = self.run_csv(data, "/FIELDS", "1-1", "--csv")
        self.assertEqual(result.stderr, b"")
        result = self.run_csv(b'a,"b\n', "/FIELDS", "2-2", "--csv")
        self.assertIn(b": 1 line holds a CSV quote", result.stderr)

    def test_cr_lf_lines_key_without_their_cr(self):
        data = b'1,"a, b"\r\n2,"a, b"\r\n3,a\r\n'
        # Read as Linux text the CR is no part of the key.
        result = self.run_csv(data, "/FIELDS", "2-2", "--csv", "--count")
        self.assertEqual(result.raw.replace(b"\r", b""), b'      2 1,"a, b"\n      1 3,a\n')
        # Read as DOS text, the line ends at its CR.
        self.write("in.csv", data)
        result = harness.run(["in.csv", "out.csv", "/Q", "/FIELDS", "2-2", "/SEP=CSV"],
                             cwd=self.dir)
        self.assertEqual(result.status, 0, result.console)
        self.assertEqual(result.file("out.csv"), b'1,"a, b"\r\n3,a\r\n')

    def test_the_keys_of_miller_csv_on_quoted_commas(self):
        # Miller is a Debian package that .ci/setup installs: missing, the test fails.
        self.assertIsNotNone(shutil.which("mlr"), "Miller (mlr) is not installed (.ci/setup)")
        draw = random.Random(26)
        names = ["Smith, Jane", "Smith", "Jones, Al", 'O"Neil', "Lee,", ",Ng", "Ann", ""]

        def quoted(value):
            if draw.random() < 0.5 or any(c in value for c in ',"'):
                return '"' + value.replace('"', '""') + '"'
            return value

        lines = ["id,name,n"]
        for i in range(3000):
            lines.append("%d,%s,%d" % (i, quoted(draw.choice(names)), draw.randrange(9)))
        data = ("\n".join(lines) + "\n").encode()
        self.write("in.csv", data)
        for peer, ours in [
            (["mlr", "--csv", "head", "-n", "1", "-g", "name"], ["/FIELDS", "2-2"]),
            (["mlr", "--csv", "head", "-n", "2", "-g", "name,n"], ["/FIELDS", "2-3",
                                                                     "/GROUP=2"]),
        ]:
            with self.subTest(peer=peer):
                expected = subprocess.run(peer + ["in.csv"], cwd=self.dir, check=True,
                                          capture_output=True).stdout
                # Miller writes the records anew; the ids of the kept lines
                # are what both keep. Grouped here: the data sorted by key.
                want = [row.split(b",", 1)[0] for row in expected.splitlines()[1:]]
                rows = data.split(b"\n")[1:-1]
                rows.sort(key=lambda line: self.key(line, len(ours) == 3))
                self.write("sorted.csv", b"\n".join([lines[0].encode()] + rows) + b"\n")
                ran = harness.run(["sorted.csv", "-", "--lf", "--silent", "--csv",
                                   "--header=1"] + ours, cwd=self.dir)
                got = [row.split(b",", 1)[0] for row in ran.raw.splitlines()[1:]]
                self.assertEqual(sorted(got, key=int), sorted(want, key=int))

    @staticmethod
    def key(line, two_fields):
        """Fields 2 (and 3) of a CSV line, unquoted, for sorting."""
        row = next(csv.reader([line.decode()]))
        return tuple(row[1:3] if two_fields else row[1:2]) + (int(row[0]),)
