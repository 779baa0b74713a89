#!/usr/bin/env python3
"""Peak memory and time of SIFTONE where lines are far longer than a block,
on both passes: one 1 GiB line among short lines, eight 512 MiB lines, and
/ALL /MAX=1000000000 on one run of 1 GiB of short lines; in Linux text
(/LF, whole-line keys) and in DOS text (keys of columns 1 to 100). Each is
to peak at most at the line (or the waiting lines) plus 64 MiB. The black-box
test tests/blackbox/test_limits.py (LongLines) runs these rows scaled down.

    python3 bench/long_lines.py [--binary build/siftone] [--dir /tmp] [--only one]

Needs about 6 GB free in --dir; the peak is GNU time's maximum resident set
(/usr/bin/time), the time its elapsed seconds.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

MIB = 1 << 20
SHORT = b"".join(b"short %d\n" % i for i in range(2000))


def write_one(path, end):
    with open(path, "wb") as f:
        f.write(SHORT.replace(b"\n", end))
        for _ in range(1024):
            f.write(b"y" * MIB)
        f.write(end + SHORT.replace(b"\n", end))


def write_eight(path, end):
    with open(path, "wb") as f:
        for i in range(8):
            f.write(b"%d" % i)
            for _ in range(512):
                f.write(b"y" * MIB)
            f.write(end)


def write_run(path, end):
    line = b"same key and its line" + end
    block = line * (MIB // len(line))
    with open(path, "wb") as f:
        for _ in range(1024):
            f.write(block)


# (name, writer, switches, MiB held at once)
ROWS = [
    ("one", write_one, [], 1024),
    ("eight", write_eight, [], 512),
    ("run", write_run, ["/ALL", "/MAX=1000000000"], 1024),
]


def measure(binary, args, cwd):
    out = subprocess.run(["/usr/bin/time", "-f", "%M %e", binary] + args, cwd=cwd,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, check=False)
    peak_kib, seconds = out.stderr.decode().strip().split("\n")[-1].split()
    return int(peak_kib), float(seconds), out.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(os.path.dirname(__file__), "..",
                                                         "build", "siftone"))
    parser.add_argument("--dir", default=tempfile.gettempdir())
    parser.add_argument("--only", action="append")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    work = tempfile.mkdtemp(prefix="siftone-long-", dir=options.dir)
    print("| input | text | pass | peak MiB | bound MiB | seconds | status |")
    print("|---|---|---|---|---|---|---|")
    failed = False
    try:
        for name, writer, switches, held in ROWS:
            if options.only and name not in options.only:
                continue
            for text, text_switches, end in (("Linux", ["/LF"], b"\n"), ("DOS", [], b"\r\n")):
                path = os.path.join(work, "in.txt")
                writer(path, end)
                for label, passes in (("one", ["/THREADS=1"]), ("parallel", [])):
                    peak, seconds, status = measure(
                        binary, ["in.txt", "out.txt", "/OVERWRITE", "/Q"] + text_switches +
                        switches + passes, work)
                    bound = held + 64
                    failed |= status != 0 or peak > bound * 1024
                    print("| %s | %s | %s | %.0f | %d | %.2f | %d |" % (
                        name, text, label, peak / 1024, bound, seconds, status))
                    sys.stdout.flush()
                os.unlink(path)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
