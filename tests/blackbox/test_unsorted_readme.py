"""The README's table of unsorted jobs: both commands of every row run on
generated files (and on files with the edges: an empty line, a last line
without its end, fields missing) and give the same bytes. The peers (awk,
datamash, Miller) are Debian packages that .ci/setup installs: a missing
one fails the test."""
import csv
import io
import os
import random
import re
import shutil
import subprocess

import harness
from harness import TestCase

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def readme_rows():
    """(job, standard command, SIFTONE command) of the README's table."""
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## Unsorted input and CSV\n", 1)[1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        cells = [cell.strip() for cell in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
        if len(cells) != 3 or not cells[1].startswith("`"):
            continue
        commands = [cell.strip("`").replace("\\|", "|") for cell in cells[1:]]
        rows.append((cells[0], commands[0], commands[1]))
    return rows


def miller_csv(rows):
    """CSV as Miller writes it: a field quoted only when it holds the
    separator, a quote or a line end."""
    out = io.StringIO()
    csv.writer(out, lineterminator="\n").writerows(rows)
    return out.getvalue().encode()


def generated_files(seed):
    draw = random.Random(seed)
    words = ["alpha", "bravo", "Bravo", "charlie", "delta x", "echo", "", "foxtrot y z"]
    log = [draw.choice(words) + ("%d" % draw.randrange(30) if draw.random() < 0.7 else "")
           for _ in range(4000)]
    tsv = ["user\tsite\tpage\tn"]
    for _ in range(4000):
        u = draw.randrange(300)
        tsv.append("u%d\ts%d\t/p/%d\t%d" % (u, draw.randrange(200), u % 17, draw.randrange(9)))
    names = ["Smith, Jane", "Smith", "Jones", 'O"Neil', "Lee, Al", "Ng", "van Dam", "Ann"]
    people = [["id", "name", "city"]]
    for i in range(3000):
        people.append([str(i), draw.choice(names) + draw.choice(["", "", " 2"]),
                       draw.choice(["Bern", "Basel, BS", "Chur"])])
    return {"log.txt": ("\n".join(log) + "\n").encode(),
            "log.tsv": ("\n".join(tsv) + "\n").encode(),
            "people.csv": miller_csv(people)}


def edge_files():
    return {"log.txt": b"\n\nb\na\nb\n\nlast",
            "log.tsv": b"h\tk\na\tx\nb\nc\tx\n\t\nd\ty\te\nf\tx",
            "people.csv": miller_csv([["id", "name"], ["1", "a,b"], ["2", ""], ["3", "a,b"],
                                      ["4", '"'], ["5", ""], ["6", '"']])}


class ReadmeUnsortedTable(TestCase):
    def test_standard_tools_and_siftone_agree(self):
        for tool in ("awk", "datamash", "mlr", "sort", "uniq"):
            self.assertIsNotNone(shutil.which(tool), "%s is not installed (.ci/setup)" % tool)
        rows = readme_rows()
        self.assertEqual(len(rows), 9, rows)
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(harness.SIFTONE), os.path.join(bin_dir, "siftone"))
        env = dict(os.environ, LC_ALL="C", PATH=bin_dir + os.pathsep + os.environ["PATH"])
        env.pop("TERM", None)
        for set_name, files in [("generated", generated_files(26)), ("edges", edge_files())]:
            for name, data in files.items():
                self.write(name, data)
            # The CSV stands as Miller writes it, so that its records
            # written anew are the input's lines.
            again = subprocess.run(["mlr", "--csv", "cat", "people.csv"], cwd=self.dir,
                                   capture_output=True, check=True).stdout
            self.assertEqual(again, files["people.csv"])
            for job, tools, siftone in rows:
                with self.subTest(files=set_name, job=job):
                    outputs = []
                    for command in (tools, siftone):
                        proc = subprocess.run(["sh", "-c", command], cwd=self.dir, env=env,
                                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                              stderr=subprocess.PIPE, timeout=120,
                                              start_new_session=True)
                        self.assertEqual(proc.returncode, 0, (command, proc.stderr))
                        outputs.append(proc.stdout)
                    if set_name != "edges":
                        self.assertTrue(outputs[0], tools)
                    self.assertEqual(outputs[1], outputs[0], siftone)
