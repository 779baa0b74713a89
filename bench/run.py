#!/usr/bin/env python3
"""SIFTONE against the standard tools, on generated inputs.

Builds SIFTONE in Release (build-bench/), generates the inputs in bench/data/
when they are missing, checks SIFTONE's output against an independent awk
reference, then times each group of commands side by side: the commands of
a group alternate, round after round, and the medians are compared. Peak
memory comes from GNU time (/usr/bin/time) around each run.

    python3 bench/run.py              # everything, 11 rounds
    python3 bench/run.py --runs 11    # more rounds
    python3 bench/run.py --only names # one input
    python3 bench/run.py --record     # also write the figures into bench/RESULTS.md
    python3 bench/run.py --no-strace  # without the system call counts (strace)

Only public tools are used: GNU coreutils (uniq, dd, cat), grep, awk and,
for the system call counts, strace.
"""
import argparse
import datetime
import fcntl
import os
import platform
import shutil
import statistics
import struct
import subprocess
import sys
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")
DATA = os.path.join(BENCH, "data")
BUILD = os.path.join(ROOT, "build-bench")
SIFTONE = os.path.join(BUILD, "siftone")
GEN = os.path.join(BUILD, "bench", "siftone_bench_gen")
RESULTS = os.path.join(BENCH, "RESULTS.md")
RSS_FILE = os.path.join(DATA, "rss.txt")
TIME = "/usr/bin/time"
BEGIN_MARK = "<!-- figures of the last recorded run: begin -->"
END_MARK = "<!-- figures of the last recorded run: end -->"

C_ENV = dict(os.environ, LC_ALL="C")
C_ENV.pop("TERM", None)
TERM_ENV = dict(C_ENV, TERM="xterm")

INPUTS = {"names": 2000000, "wide": 200000, "short": 10000000}


def data(name):
    return os.path.join(DATA, name)


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DSIFTONE_BENCH=ON", "-DSIFTONE_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j8", "--target", "siftone",
                    "siftone_bench_gen"], check=True, stdout=subprocess.DEVNULL)
    # The micro-benchmarks are built when Google Benchmark is there.
    subprocess.run(["cmake", "--build", BUILD, "-j8", "--target", "siftone_micro"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def generate(kinds, big):
    os.makedirs(DATA, exist_ok=True)
    for kind in kinds:
        path = data(kind + ".txt")
        if not os.path.exists(path):
            print(f"generating {path}", flush=True)
            subprocess.run([GEN, kind, path + ".part"], check=True)
            os.rename(path + ".part", path)
    if big and not os.path.exists(data("names10.txt")):
        print("generating names10.txt (names ten times over)", flush=True)
        with open(data("names10.txt.part"), "wb") as out:
            for _ in range(10):
                with open(data("names.txt"), "rb") as f:
                    shutil.copyfileobj(f, out, 1 << 20)
        os.rename(data("names10.txt.part"), data("names10.txt"))


# A command: how to start it and where its standard streams go.
class Command:
    def __init__(self, label, argv, env=C_ENV, stdin=os.devnull, stdout=os.devnull,
                 pty_rows=0, writes=None):
        self.label = label
        self.argv = argv
        # The output file named on the command line: removed before every
        # run (outside the time), so that no command pays for emptying the
        # output of the run before, as a shell's ">" does before it starts.
        self.writes = writes
        self.env = env
        self.stdin = stdin
        self.stdout = stdout
        self.pty_rows = pty_rows  # > 0: standard input and output on a pseudo-terminal
        self.times = []
        self.rss_kib = []

    def run(self):
        # GNU time reports the peak memory of the command alone; getrusage
        # here would count the pages of this script that the child shared
        # before it started the command.
        argv = [TIME, "-f", "%M", "-o", RSS_FILE, *self.argv]
        if self.writes and os.path.exists(data(self.writes)):
            os.remove(data(self.writes))
        if self.pty_rows:
            elapsed = run_on_pty(argv, self.env, self.pty_rows)
        else:
            with open(self.stdin, "rb") as fin, open(self.stdout, "wb") as fout:
                start = time.perf_counter()
                code = subprocess.run(argv, stdin=fin, stdout=fout, stderr=subprocess.DEVNULL,
                                      env=self.env, cwd=DATA).returncode
                elapsed = time.perf_counter() - start
            if code != 0:
                sys.exit(f"{self.label}: exit status {code}")
        with open(RSS_FILE) as f:
            return elapsed, int(f.read().split()[-1])

    def measure(self):
        elapsed, rss = self.run()
        self.times.append(elapsed)
        self.rss_kib.append(rss)

    def median(self):
        return statistics.median(self.times)


def run_on_pty(argv, env, rows):
    """Runs argv with standard input, output and error on a new pseudo-
    terminal of `rows` x 80, reading (and dropping) all it writes. Returns the
    time."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(master)
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.close(slave)
            os.chdir(DATA)
            os.execvpe(argv[0], argv, env)
        finally:
            os._exit(127)
    os.close(slave)
    received = 0
    while True:
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:  # EIO: the last writer closed the terminal
            break
        if not chunk:
            break
        received += len(chunk)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(master)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{argv}: exit status {code} on a pseudo-terminal")
    return elapsed


def siftone(kind, *words, out=None):
    return [SIFTONE, kind + ".txt", out or ("out-" + kind + ".txt"), "/OVERWRITE", *words]


def siftone_command(label, kind, *words, **options):
    return Command(label, siftone(kind, *words), writes="out-" + kind + ".txt", **options)


def awk_reference(kind, program):
    """What an independent awk program writes for the input."""
    return subprocess.run(["awk", program, data(kind + ".txt")], env=C_ENV, check=True,
                          stdout=subprocess.PIPE).stdout


# The reference: trailing blanks removed, keyed on the first 100 characters,
# each line written with CR LF; `test` picks the lines that are looked at.
AWK_UNIQUE = r'''BEGIN { RS = "\r\n"; ORS = "\r\n" }
{ sub(/ +$/, ""); if (!(%s)) next; k = substr($0, 1, 100)
  if (!seen || k != p) print; p = k; seen = 1 }'''


def check_outputs(kinds):
    cases = [(kind, [], "1") for kind in kinds]
    if "names" in kinds:
        cases += [("names", ["/IN", "hotel"], 'index($0, "hotel")'),
                  ("names", ["/I", "/IN", "hotel"], 'index(toupper($0), "HOTEL")')]
    for kind, words, test in cases:
        expected = awk_reference(kind, AWK_UNIQUE % test)
        out = "check-" + kind + ".txt"
        for quiet in (["/Q"], []):
            subprocess.run(siftone(kind, *quiet, *words, out=out), cwd=DATA, env=C_ENV,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
            with open(data(out), "rb") as f:
                got = f.read()
            name = " ".join([kind] + quiet + words)
            if got != expected:
                sys.exit(f"output check FAILED for {name}: {len(got)} bytes, "
                         f"the awk reference has {len(expected)}")
            count = expected.count(b"\n")
            print(f"output check ok: {name} ({count} lines)", flush=True)
        os.remove(data(out))


def groups_for(kind):
    """The commands timed side by side on one input, with the comparisons to
    report: (group title, commands, [(command, peer, target text, passes)])."""
    path = kind + ".txt"
    quiet = siftone_command("siftone /Q", kind, "/Q")
    uniq = Command("LC_ALL=C uniq -w 100", ["uniq", "-w", "100", path],
                   stdout=data("out-uniq.txt"))
    dd = Command("dd bs=128K", ["dd", "if=" + path, "of=out-dd.txt", "bs=128K"],
                 writes="out-dd.txt")
    groups = []
    targets = {"names": 2.5, "wide": 2.0, "short": 3.0}
    grouping = [quiet, uniq, dd]
    comparisons = [(quiet, uniq, f">= {targets[kind]}x faster", lambda r: r >= targets[kind])]
    if kind == "names":
        comparisons.append((quiet, dd, "<= 1.3x the time", lambda r: 1 / r <= 1.3))
    else:
        comparisons.append((quiet, dd, "none", None))
    groups.append((f"{kind}: grouping", grouping, comparisons))
    if kind != "names":
        return groups

    # The awk reference takes ten times as long; timed apart so that its
    # long runs do not sit between the short ones above.
    quiet_awk = siftone_command("siftone /Q", kind, "/Q")
    awk = Command("awk doing the same job", ["awk", AWK_UNIQUE % "1", path],
                  stdout=data("out-awk.txt"))
    groups.append((f"{kind}: the awk reference", [quiet_awk, awk],
                   [(quiet_awk, awk, "none", None)]))

    search = siftone_command("siftone /Q /IN hotel", kind, "/Q", "/IN", "hotel")
    grep = Command("LC_ALL=C grep -F hotel", ["grep", "-F", "hotel", path],
                   stdout=data("out-grep.txt"))
    search_i = siftone_command("siftone /Q /I /IN hotel", kind, "/Q", "/I", "/IN", "hotel")
    grep_i = Command("LC_ALL=C grep -F -i hotel", ["grep", "-F", "-i", "hotel", path],
                     stdout=data("out-grep.txt"))
    groups.append((f"{kind}: search", [search, grep, search_i, grep_i],
                   [(search, grep, "no slower", lambda r: r >= 1.0),
                    (search_i, grep_i, "no slower", lambda r: r >= 1.0)]))

    quiet2 = siftone_command("siftone /Q", kind, "/Q")
    loud = siftone_command("siftone, stdout to a file", kind, stdout=data("console.txt"))
    pty_quiet = siftone_command("siftone /Q on a pty", kind, "/Q", env=TERM_ENV, pty_rows=24)
    pty_loud = siftone_command("siftone on a pty", kind, env=TERM_ENV, pty_rows=24)
    groups.append((f"{kind}: progress line", [quiet2, loud, pty_quiet, pty_loud],
                   [(loud, quiet2, "<= 2.5x the /Q time", lambda r: 1 / r <= 2.5),
                    (pty_loud, pty_quiet, "<= 1.2x the /Q time", lambda r: 1 / r <= 1.2)]))
    return groups


def fmt_s(seconds):
    return f"{seconds:.3f}"


def time_groups(groups, runs):
    all_lines = []
    verdicts = []
    for title, commands, comparisons in groups:
        print(f"timing {title}: {runs} rounds of {len(commands)} commands", flush=True)
        for command in commands:  # one round to warm the caches, not counted
            command.run()
        for _ in range(runs):
            for command in commands:
                command.measure()
        lines = []
        lines.append(f"### {title}")
        lines.append("")
        lines.append("| command | median s | min s | max s | peak RSS KiB |")
        lines.append("|---|---|---|---|---|")
        for c in commands:
            lines.append(f"| {c.label} | {fmt_s(c.median())} | {fmt_s(min(c.times))} | "
                         f"{fmt_s(max(c.times))} | {max(c.rss_kib)} |")
        lines.append("")
        for ours, peer, target, passes in comparisons:
            ratio = peer.median() / ours.median()
            if ratio >= 1:
                text = f"{ratio:.2f}x faster than"
            else:
                text = f"{1 / ratio:.2f}x the time of"
            if passes is None:
                line = f"- {ours.label}: {text} {peer.label}"
            else:
                verdict = "met" if passes(ratio) else "MISSED"
                line = f"- {ours.label}: {text} {peer.label} (target {target}): **{verdict}**"
            lines.append(line)
            if passes is not None:
                verdicts.append((title, line, passes(ratio)))
        lines.append("")
        print("\n".join(lines), flush=True)
        all_lines += lines
    return all_lines, verdicts


def memory_check(kinds, big):
    """Peak memory of single runs, on every input and a ten times larger one."""
    lines = ["### peak memory", "", "| run | peak RSS KiB |", "|---|---|"]
    worst = 0
    runs = [(k, words) for k in kinds for words in (["/Q"], [], ["/Q", "/I", "/IN", "hotel"])]
    if big:
        runs += [("names10", ["/Q"]), ("names10", [])]
    for kind, words in runs:
        command = siftone_command("", kind, *words, stdout=data("console.txt"))
        _, rss = command.run()
        worst = max(worst, rss)
        lines.append(f"| siftone {kind} {' '.join(words)} | {rss} |")
    lines.append("")
    verdict = f"- worst peak RSS {worst} KiB (target <= 8192 KiB): " + (
        "**met**" if worst <= 8192 else "**MISSED**")
    lines += [verdict, ""]
    print("\n".join(lines), flush=True)
    return lines, [("peak memory", verdict, worst <= 8192)]


def strace_counts(records):
    """System calls of runs on "names", per million records."""
    if shutil.which("strace") is None:
        return ["(strace not installed: no system call counts)", ""]
    per = 1e6 / records
    out = data("strace.txt")
    cases = [
        ("stdin a file", "/Q", "file"), ("stdin a file", "", "file"),
        ("stdin a pipe", "/Q", "pipe"), ("stdin a pipe", "", "pipe"),
        ("stdin and stdout a pty", "/Q", "pty"), ("stdin and stdout a pty", "", "pty"),
    ]
    lines = [f"### system calls on names ({records} records), per million records (strace -c)", "",
             "Standard output is a file, or the pseudo-terminal in the last two rows.", "",
             "| standard input | switches | total | read | write | other | most frequent, whole run |",
             "|---|---|---|---|---|---|---|"]
    for where, switch, how in cases:
        words = [switch] if switch else []
        argv = ["strace", "-c", "-o", out, *siftone("names", *words)]
        if how == "pty":
            run_on_pty(argv, TERM_ENV, 24)
        else:
            stdout = open(data("console.txt"), "wb")
            if how == "file":
                stdin = open(data("names.txt"), "rb")
                subprocess.run(argv, stdin=stdin, stdout=stdout, cwd=DATA, env=C_ENV, check=True)
            else:
                feeder = subprocess.Popen(["cat", "names.txt"], cwd=DATA, stdout=subprocess.PIPE)
                subprocess.run(argv, stdin=feeder.stdout, stdout=stdout, cwd=DATA, env=C_ENV,
                               check=True)
                feeder.stdout.close()
                feeder.kill()
                feeder.wait()
            stdout.close()
        calls = {}
        with open(out) as f:
            for row in f:
                fields = row.split()
                if len(fields) >= 5 and fields[-1] not in ("total", "syscall") and \
                        fields[0][0].isdigit():
                    calls[fields[-1]] = int(fields[3])
        total = sum(calls.values())
        read, write = calls.get("read", 0), calls.get("write", 0)
        top = ", ".join(f"{name} {count}" for name, count in
                        sorted(calls.items(), key=lambda item: -item[1])[:4])
        lines.append(f"| {where} | {switch or '(none)'} | {total * per:.0f} | {read * per:.0f} | "
                     f"{write * per:.0f} | {(total - read - write) * per:.0f} | {top} |")
    lines.append("")
    print("\n".join(lines), flush=True)
    return lines


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for row in f:
            if row.startswith("model name"):
                model = row.split(":", 1)[1].strip()
                break
    return f"{os.cpu_count()} cores (nproc {len(os.sched_getaffinity(0))}), {model}, " \
           f"Linux {platform.release()}"


def tool_versions():
    versions = []
    for tool in (["uniq", "--version"], ["grep", "--version"], ["dd", "--version"]):
        out = subprocess.run(tool, stdout=subprocess.PIPE, text=True).stdout.splitlines()
        versions.append(out[0] if out else tool[0])
    awk = os.path.realpath(shutil.which("awk"))
    versions.append("awk is " + os.path.basename(awk))
    return "; ".join(versions)


def record(text):
    with open(RESULTS) as f:
        old = f.read()
    if BEGIN_MARK in old and END_MARK in old:
        head, rest = old.split(BEGIN_MARK, 1)
        tail = rest.split(END_MARK, 1)[1]
        new = head + BEGIN_MARK + "\n" + text + END_MARK + tail
    else:
        new = old.rstrip("\n") + "\n\n" + BEGIN_MARK + "\n" + text + END_MARK + "\n"
    with open(RESULTS, "w") as f:
        f.write(new)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=11, help="timed rounds (at least 5)")
    parser.add_argument("--only", choices=sorted(INPUTS), action="append",
                        help="time only this input (may be repeated)")
    parser.add_argument("--no-big", action="store_true",
                        help="skip the memory check on the ten times larger file")
    parser.add_argument("--no-strace", action="store_true", help="skip the system call counts")
    parser.add_argument("--record", action="store_true", help="write the figures into RESULTS.md")
    args = parser.parse_args()
    if args.runs < 5:
        parser.error("--runs must be at least 5")
    kinds = args.only or ["names", "wide", "short"]
    big = not args.no_big and "names" in kinds

    build()
    generate(sorted(set(kinds) | {"names"} if big else set(kinds)), big)
    check_outputs(kinds)
    os.sync()  # the files written so far go to disk now, not during the timing

    lines = [f"Run of {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}, "
             f"{args.runs} alternating rounds after one warm-up round, inputs in the page cache,",
             f"outputs written to files in bench/data/. Machine: {machine()}.",
             f"Peers: {tool_versions()}.", ""]
    verdicts = []
    for kind in kinds:
        group_lines, group_verdicts = time_groups(groups_for(kind), args.runs)
        lines += group_lines
        verdicts += group_verdicts
    memory_lines, memory_verdicts = memory_check(kinds, big)
    lines += memory_lines
    verdicts += memory_verdicts
    if not args.no_strace and "names" in kinds:
        lines += strace_counts(INPUTS["names"])

    missed = [line for _, line, ok in verdicts if not ok]
    lines.append(f"Targets met: {len(verdicts) - len(missed)} of {len(verdicts)}.")
    lines.append("")
    text = "\n".join(lines)
    with open(data("last-run.md"), "w") as f:
        f.write(text)
    if args.record:
        record(text)
    print(f"\n{len(verdicts) - len(missed)} of {len(verdicts)} targets met"
          + ("; missed:\n" + "\n".join(missed) if missed else "."))
    for name in ("out-uniq.txt", "out-grep.txt", "out-dd.txt", "out-awk.txt", "console.txt",
                 "strace.txt", "rss.txt", "out-names.txt", "out-wide.txt", "out-short.txt",
                 "out-names10.txt"):
        if os.path.exists(data(name)):
            os.remove(data(name))


if __name__ == "__main__":
    main()
