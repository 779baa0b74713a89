#!/usr/bin/env python3
"""SIFTONE against the standard tools, on generated inputs.

Builds SIFTONE in Release (build-bench/), generates the inputs in bench/data/
when they are missing, checks SIFTONE's output on every input against an
independent awk reference before anything is timed, then times each group of
commands side by side: the commands of a group alternate, round after round,
and the medians are compared. Every target is a ratio of two medians of the
same run. Peak memory comes from GNU time (/usr/bin/time) around each run.

    python3 bench/run.py              # everything, 11 rounds
    python3 bench/run.py --runs 5     # fewer rounds
    python3 bench/run.py --only names # one input (may be repeated)
    python3 bench/run.py --record     # also write the figures into bench/RESULTS.md
                                      # and the chart into bench/ratios.svg
    python3 bench/run.py --no-strace  # without the system call counts (strace)
    python3 bench/run.py --front-door # only siftone uniq against GNU uniq

The inputs: names, wide and short (CR LF, as the DOS program reads them),
their LF versions (names-lf, wide-lf, short-lf: run with /LF, compared with
uniq on the same LF files), and adversarial (5 lines of 1 MB of "a", searched
for words of 100,000 characters). When the binary does not accept /LF (a probe
run tells), the LF runs are skipped with a note.

Only public tools are used: GNU coreutils (uniq, dd, tr), grep, ripgrep (rg,
when installed), taskset, awk and, for the system call counts, strace. The
pinned rows run SIFTONE, dd and uniq with taskset on one core, two cores and
all of them; `--landed PATH` adds that binary on one core.
"""
import argparse
import datetime
import fcntl
import math
import os
import platform
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH = os.path.join(ROOT, "bench")
DATA = os.path.join(BENCH, "data")
BUILD = os.path.join(ROOT, "build-bench")
SIFTONE = os.path.join(BUILD, "siftone")
GEN = os.path.join(BUILD, "bench", "siftone_bench_gen")
RESULTS = os.path.join(BENCH, "RESULTS.md")
CHART = "ratios.svg"
RSS_FILE = os.path.join(DATA, "rss.txt")
LANDED = None  # --landed: a binary to compare with on one core
TIME = "/usr/bin/time"
BEGIN_MARK = "<!-- figures of the last recorded run: begin -->"
END_MARK = "<!-- figures of the last recorded run: end -->"

C_ENV = dict(os.environ, LC_ALL="C")
C_ENV.pop("TERM", None)
TERM_ENV = dict(C_ENV, TERM="xterm")

# Records in each input.
INPUTS = {"names": 2000000, "wide": 200000, "short": 10000000, "adversarial": 5}
GROUPED = ("names", "wide", "short")  # the inputs that have LF versions
LF = "-lf"
# How many times faster than `uniq -w 100` SIFTONE /Q is to be, on the CR LF
# inputs and on the LF ones alike.
UNIQ_TARGETS = {"names": 2.5, "wide": 5.0, "short": 8.0}
# The same on two cores (taskset -c 0,1), where a target is set.
UNIQ_TARGETS_2 = {"short": 6.0}
# And on one core.
UNIQ_TARGETS_1 = {"short": 5.0}
# How many times faster than `dd bs=128K` copying the file /Q is to be.
DD_TARGETS = {"names": 1.5, "wide": 1.0}
# The same on one core and on two (names only).
DD_TARGETS_PINNED = {"0": 1.0, "0,1": 1.3}
# The processors the pinned rows run on: one, two, all.
PINS = (("1 core", "0"), ("2 cores", "0,1"),
        ("all cores", ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))))
# The words the adversarial input is searched for: one that stands at the
# start of every line, and two that stand nowhere although their first and
# last bytes match at every position.
ADVERSARIAL_WORDS = [
    ('100,000 "a"', "a" * 100000),
    ('50,000 "a", "b", 49,999 "a"', "a" * 50000 + "b" + "a" * 49999),
    ('99,998 "a", "b", "a"', "a" * 99998 + "ba"),
]
# grep takes seconds on some of these words: fewer rounds there.
ADVERSARIAL_RUNS = 5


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


def lf_support():
    """Whether the binary accepts /LF, from a probe run on two LF lines;
    with a note saying why not."""
    with tempfile.TemporaryDirectory() as scratch:
        with open(os.path.join(scratch, "in.txt"), "wb") as f:
            f.write(b"a\nb\n")
        run = subprocess.run([SIFTONE, "in.txt", "out.txt", "/OVERWRITE", "/Q", "/LF"],
                             cwd=scratch, env=C_ENV, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = os.path.join(scratch, "out.txt")
        written = open(out, "rb").read() if os.path.exists(out) else None
    if run.returncode == 0 and written == b"a\nb\n":
        return True, ""
    said = [line for line in run.stdout.decode("latin-1").splitlines()[1:2]]
    return False, (f"/LF runs skipped: this siftone does not accept /LF (a probe run on two LF "
                   f"lines ended with status {run.returncode}"
                   + (f', saying "{said[0].strip()}"' if said else "") + ").")


def generate(kinds, big):
    os.makedirs(DATA, exist_ok=True)
    for kind in kinds:
        path = data(kind + ".txt")
        if os.path.exists(path):
            continue
        base = kind[:-len(LF)] if kind.endswith(LF) else None
        print(f"generating {path}", flush=True)
        if base:  # the CR LF input with its carriage returns taken out
            with open(data(base + ".txt"), "rb") as fin, open(path + ".part", "wb") as fout:
                subprocess.run(["tr", "-d", "\\r"], stdin=fin, stdout=fout, check=True)
        else:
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
        if self.stdout != os.devnull and os.path.exists(self.stdout):
            os.remove(self.stdout)
        if self.pty_rows:
            elapsed = run_on_pty(argv, self.env, self.pty_rows)
        else:
            with open(self.stdin, "rb") as fin, open(self.stdout, "wb") as fout:
                start = time.perf_counter()
                code = subprocess.run(argv, stdin=fin, stdout=fout, stderr=subprocess.DEVNULL,
                                      env=self.env, cwd=DATA).returncode
                elapsed = time.perf_counter() - start
            # grep's status 1 means no line matched, which is what some of
            # the adversarial words are for.
            if code != 0 and not (code == 1 and self.argv[0] == "grep"):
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


def lf_switch(kind):
    return ["/LF"] if kind.endswith(LF) else []


def siftone(kind, *words, out=None):
    return [SIFTONE, kind + ".txt", out or ("out-" + kind + ".txt"), "/OVERWRITE",
            *lf_switch(kind), *words]


def siftone_command(label, kind, *words, **options):
    return Command(label, siftone(kind, *words), writes="out-" + kind + ".txt", **options)


# The front door `siftone uniq` against GNU uniq with the same options on the
# same LF file: on all cores, pinned to one core, and with the input from a
# pipe (the one pass), with how many times faster it is to be in each.
FRONT_DOOR_OPTIONS = ([], ["-c"], ["-d"], ["-u"], ["-i"], ["-f", "1"], ["-w", "10"])
FRONT_DOOR_TARGETS = {"all cores": 6.0, "1 core": 2.5, "from a pipe": 2.0}
FRONT_DOOR_INPUT = "names-lf"


def front_door_groups(kind):
    """siftone uniq OPTIONS against uniq OPTIONS, after a check that both
    write the same bytes."""
    groups = []
    for options in FRONT_DOOR_OPTIONS:
        shown = " ".join(options)
        name = f"uniq {shown}".strip()
        outputs = []
        for program in ([SIFTONE, "uniq"], ["uniq"]):
            done = subprocess.run(program + options + [kind + ".txt"], cwd=DATA, env=C_ENV,
                                  stdout=subprocess.PIPE, check=True)
            outputs.append(done.stdout)
        if outputs[0] != outputs[1]:
            sys.exit(f"siftone {name} and GNU {name} differ on {kind}.txt")
        commands, comparisons = [], []
        for how, goal in FRONT_DOOR_TARGETS.items():
            def argv(program):
                if how == "from a pipe":
                    return ["sh", "-c", f"cat {kind}.txt | exec {' '.join(program + options)}"]
                pin = ["taskset", "-c", "0"] if how == "1 core" else []
                return pin + program + options + [kind + ".txt"]
            ours = Command(f"siftone {name}, {how}", argv([SIFTONE, "uniq"]),
                           stdout=data("out-front-door.txt"))
            peer = Command(f"LC_ALL=C {name}, {how}", argv(["uniq"]),
                           stdout=data("out-uniq.txt"))
            commands += [ours, peer]
            comparisons.append(Comparison(ours, peer, goal, f">= {goal:g}x faster",
                                          f"{kind}: siftone {name} vs {name}, {how}"))
        groups.append((f"{kind}: siftone {name} against GNU {name}", commands, comparisons,
                       None))
    return groups


def uniq_command(kind):
    # Under /LF the key is the whole line, as uniq's without -w.
    if kind.endswith(LF):
        return Command("LC_ALL=C uniq", ["uniq", kind + ".txt"], stdout=data("out-uniq.txt"))
    return Command("LC_ALL=C uniq -w 100", ["uniq", "-w", "100", kind + ".txt"],
                   stdout=data("out-uniq.txt"))


def awk_reference(kind, program, variables=()):
    """What an independent awk program writes for the input."""
    assigns = [arg for name, value in variables for arg in ("-v", f"{name}={value}")]
    return subprocess.run(["awk", *assigns, program, data(kind + ".txt")], env=C_ENV, check=True,
                          stdout=subprocess.PIPE).stdout


# The reference: trailing blanks removed, keyed on the first 100 characters
# (under /LF the line as it stands, blanks and all, is the key), each line
# written with the input's line end (CR LF, or LF under /LF); `test` picks
# the lines that are looked at.
AWK_UNIQUE = r'''BEGIN { RS = "%s"; ORS = "%s" }
{ %s if (!(%s)) next; k = %s
  if (!seen || k != p) print; p = k; seen = 1 }'''


def awk_unique(kind, test):
    lf = kind.endswith(LF)
    end = r"\n" if lf else r"\r\n"
    trim = "" if lf else 'sub(/ +$/, "");'
    key = "\"\" $0" if lf else "substr($0, 1, 100)"  # a string: "02" is not "2"
    return AWK_UNIQUE % (end, end, trim, test, key)


def word_label(word):
    for label, w in ADVERSARIAL_WORDS:
        if w == word:
            return "<" + label + ">"
    return word


def check_outputs(kinds):
    """SIFTONE's output, with and without /Q, equals the awk reference on
    every input; stops the run if not."""
    cases = [(kind, [], "1", ()) for kind in kinds if kind != "adversarial"]
    if "names" in kinds:
        cases += [("names", ["/IN", "hotel"], 'index($0, "hotel")', ()),
                  ("names", ["/I", "/IN", "hotel"], 'index(toupper($0), "HOTEL")', ())]
    if "adversarial" in kinds:
        cases += [("adversarial", ["/IN", word], "index($0, w)", [("w", word)])
                  for _, word in ADVERSARIAL_WORDS]
    for kind, words, test, variables in cases:
        expected = awk_reference(kind, awk_unique(kind, test), variables)
        out = "check-" + kind + ".txt"
        for quiet in (["/Q"], []):
            subprocess.run(siftone(kind, *quiet, *words, out=out), cwd=DATA, env=C_ENV,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
            with open(data(out), "rb") as f:
                got = f.read()
            name = " ".join([kind] + quiet + lf_switch(kind) + [word_label(w) for w in words])
            if kind == "adversarial":
                # No line end in the first block: the text mode decided from
                # the data may be Linux text, written with LF alone.
                got, expected = got.replace(b"\r\n", b"\n"), expected.replace(b"\r\n", b"\n")
            if got != expected:
                sys.exit(f"output check FAILED for {name}: {len(got)} bytes, "
                         f"the awk reference has {len(expected)}")
            count = expected.count(b"\n")
            print(f"output check ok: {name} ({count} lines, the same as awk's)", flush=True)
        os.remove(data(out))


# A target: how many times faster SIFTONE's command is than the peer's
# (peer median / SIFTONE median), at least `goal`. A goal below 1 allows
# SIFTONE that many times the peer's time: 1 / 1.2 is "at most 1.2x".
class Comparison:
    def __init__(self, ours, peer, goal=None, target="", label=""):
        self.ours, self.peer, self.goal, self.target = ours, peer, goal, target
        self.label = label  # the chart's name for it


def groups_for(kind):
    """The commands timed side by side on one input, with the comparisons to
    report: (group title, commands, [Comparison], rounds or None)."""
    if kind == "adversarial":
        commands, comparisons = [], []
        for label, word in ADVERSARIAL_WORDS:
            ours = siftone_command(f"siftone /Q /IN <{label}>", kind, "/Q", "/IN", word)
            grep = Command(f"LC_ALL=C grep -F <{label}>", ["grep", "-F", word, kind + ".txt"],
                           stdout=data("out-grep.txt"))
            commands += [ours, grep]
            comparisons.append(Comparison(ours, grep, 1 / 3, "<= 3x the time",
                                          f"adversarial /IN <{label}> vs grep -F"))
        return [("adversarial: words of 100,000 characters", commands, comparisons,
                 ADVERSARIAL_RUNS)]

    if kind.endswith(LF):
        base = kind[:-len(LF)]
        lf = siftone_command("siftone /Q /LF (LF input)", kind, "/Q")
        crlf = siftone_command("siftone /Q (the CR LF input)", base, "/Q")
        uniq = uniq_command(kind)
        goal = UNIQ_TARGETS[base]
        groups = [(f"{kind}: grouping Linux text with /LF", [lf, crlf, uniq],
                   [Comparison(lf, crlf, 1 / 1.1, "within 10 %",
                               f"{kind} /Q /LF vs {base} /Q (CR LF)"),
                    Comparison(lf, uniq, goal, f">= {goal:g}x faster",
                               f"{kind} /Q /LF vs uniq -w 100 (LF)")], None)]
        if kind == FRONT_DOOR_INPUT:
            groups += front_door_groups(kind)
        return groups

    quiet = siftone_command("siftone /Q", kind, "/Q")
    uniq = uniq_command(kind)
    dd = Command("dd bs=128K", ["dd", "if=" + kind + ".txt", "of=out-dd.txt", "bs=128K"],
                 writes="out-dd.txt")
    goal = UNIQ_TARGETS[kind]
    comparisons = [Comparison(quiet, uniq, goal, f">= {goal:g}x faster",
                              f"{kind} /Q vs uniq -w 100")]
    if kind in DD_TARGETS:
        comparisons.append(Comparison(quiet, dd, DD_TARGETS[kind], f">= {DD_TARGETS[kind]:g}x faster",
                                      f"{kind} /Q vs dd bs=128K"))
    else:
        comparisons.append(Comparison(quiet, dd))
    groups = [(f"{kind}: grouping", [quiet, uniq, dd], comparisons, None)]
    groups.append(pinned_group(kind))
    if kind != "names":
        return groups
    if os.path.exists(data("names-lf.txt")):
        groups.append(one_core_and_pipe_group())

    # The awk reference takes ten times as long; timed apart so that its
    # long runs do not sit between the short ones above.
    quiet_awk = siftone_command("siftone /Q", kind, "/Q")
    awk = Command("awk doing the same job", ["awk", awk_unique(kind, "1"), kind + ".txt"],
                  stdout=data("out-awk.txt"))
    groups.append((f"{kind}: the awk reference", [quiet_awk, awk],
                   [Comparison(quiet_awk, awk)], None))

    search = siftone_command("siftone /Q /IN hotel", kind, "/Q", "/IN", "hotel")
    grep = Command("LC_ALL=C grep -F hotel", ["grep", "-F", "hotel", kind + ".txt"],
                   stdout=data("out-grep.txt"))
    search_i = siftone_command("siftone /Q /I /IN hotel", kind, "/Q", "/I", "/IN", "hotel")
    grep_i = Command("LC_ALL=C grep -F -i hotel", ["grep", "-F", "-i", "hotel", kind + ".txt"],
                     stdout=data("out-grep.txt"))
    search_commands = [search, grep, search_i, grep_i]
    search_comparisons = [
        Comparison(search, grep, 3.0, ">= 3x faster", "names /Q /IN hotel vs grep -F"),
        Comparison(search_i, grep_i, 3.0, ">= 3x faster", "names /Q /I /IN hotel vs grep -F -i")]
    if shutil.which("rg"):
        rg = Command("rg -F hotel", ["rg", "-F", "hotel", kind + ".txt"],
                     stdout=data("out-rg.txt"))
        rg_i = Command("rg -F -i hotel", ["rg", "-F", "-i", "hotel", kind + ".txt"],
                       stdout=data("out-rg.txt"))
        search_commands += [rg, rg_i]
        search_comparisons += [
            Comparison(search, rg, 2.0, ">= 2x faster", "names /Q /IN hotel vs rg -F"),
            Comparison(search_i, rg_i, 1.2, ">= 1.2x faster", "names /Q /I /IN hotel vs rg -F -i")]
    groups.append((f"{kind}: search", search_commands, search_comparisons, None))

    quiet2 = siftone_command("siftone /Q", kind, "/Q")
    loud = siftone_command("siftone, stdout to a file", kind, stdout=data("console.txt"))
    pty_quiet = siftone_command("siftone /Q on a pty", kind, "/Q", env=TERM_ENV, pty_rows=24)
    pty_loud = siftone_command("siftone on a pty", kind, env=TERM_ENV, pty_rows=24)
    groups.append((f"{kind}: progress line", [quiet2, loud, pty_quiet, pty_loud],
                   [Comparison(loud, quiet2, 1 / 2, "<= 2x the /Q time",
                               "names progress to a file vs /Q"),
                    Comparison(pty_loud, pty_quiet, 1 / 1.2, "<= 1.2x the /Q time",
                               "names progress on a pty vs /Q on a pty")], None))
    loud2 = siftone_command("siftone, stdout to a file", kind, stdout=data("console.txt"))
    uniq2 = uniq_command(kind)
    groups.append((f"{kind}: progress redirected against uniq", [loud2, uniq2],
                   [Comparison(loud2, uniq2, 1.0, "no slower",
                               "names progress to a file vs uniq -w 100")], None))
    return groups


def one_core_and_pipe_group():
    """The rows of this round: on one core /COUNT against uniq -c (whole-line
    keys, /LF) and the search against ripgrep on one core; on all cores the
    LF input through a pipe against uniq through the same pipe."""
    pin = ["taskset", "-c", "0"]
    count = Command("siftone /Q /LF /COUNT, 1 core", pin + siftone("names-lf", "/Q", "/COUNT"),
                    writes="out-names-lf.txt")
    uniq_c = Command("uniq -c, 1 core", pin + ["uniq", "-c", "names-lf.txt"],
                     stdout=data("out-uniq.txt"))
    commands = [count, uniq_c]
    comparisons = [Comparison(count, uniq_c, 4.0, ">= 4x faster",
                              "names-lf /COUNT vs uniq -c, 1 core")]
    if shutil.which("rg"):
        search = Command("siftone /Q /IN hotel, 1 core", pin + siftone("names", "/Q", "/IN", "hotel"),
                         writes="out-names.txt")
        rg = Command("rg -F hotel, 1 core", pin + ["rg", "-j1", "-F", "hotel", "names.txt"],
                     stdout=data("out-rg.txt"))
        search_i = Command("siftone /Q /I /IN hotel, 1 core",
                           pin + siftone("names", "/Q", "/I", "/IN", "hotel"),
                           writes="out-names.txt")
        rg_i = Command("rg -F -i hotel, 1 core", pin + ["rg", "-j1", "-F", "-i", "hotel", "names.txt"],
                       stdout=data("out-rg.txt"))
        commands += [search, rg, search_i, rg_i]
        comparisons += [Comparison(search, rg, 1.0, "no slower", "names /IN hotel vs rg -F, 1 core"),
                        Comparison(search_i, rg_i, 1.2, ">= 1.2x faster",
                                   "names /I /IN hotel vs rg -F -i, 1 core")]
    piped = Command("cat names-lf | siftone - - /LF /Q",
                    ["sh", "-c", f"cat names-lf.txt | {SIFTONE} - - /LF /Q"],
                    stdout=data("out-pipe.txt"))
    piped_uniq = Command("cat names-lf | uniq", ["sh", "-c", "cat names-lf.txt | uniq"],
                         stdout=data("out-uniq.txt"))
    # What any reader of the pipe pays: the bytes through it and written.
    piped_cat = Command("cat names-lf | cat", ["sh", "-c", "cat names-lf.txt | cat"],
                        stdout=data("out-cat.txt"))
    commands += [piped, piped_uniq, piped_cat]
    comparisons += [Comparison(piped, piped_uniq, 4.0, ">= 4x faster",
                               "cat names-lf | siftone /LF /Q vs cat | uniq"),
                    Comparison(piped, piped_cat)]
    return ("names: one core against uniq -c and ripgrep, and through a pipe", commands,
            comparisons, None)


def pinned_group(kind):
    """/Q, dd and uniq pinned with taskset to one, two and all cores; with
    --landed, the landed binary beside SIFTONE on one core."""
    commands, comparisons = [], []
    for name, cpus in PINS:
        pin = ["taskset", "-c", cpus]
        ours = Command(f"siftone /Q, {name}", pin + siftone(kind, "/Q"),
                       writes="out-" + kind + ".txt")
        dd = Command(f"dd bs=128K, {name}",
                     pin + ["dd", "if=" + kind + ".txt", "of=out-dd.txt", "bs=128K"],
                     writes="out-dd.txt")
        uniq = Command(f"uniq -w 100, {name}", pin + ["uniq", "-w", "100", kind + ".txt"],
                       stdout=data("out-uniq.txt"))
        commands += [ours, dd, uniq]
        dd_goal = DD_TARGETS_PINNED.get(cpus) if kind == "names" else None
        comparisons.append(Comparison(ours, dd, dd_goal, f">= {dd_goal:g}x faster" if dd_goal else "",
                                      f"{kind} /Q vs dd, {name}"))
        uniq_goal = (UNIQ_TARGETS_2.get(kind) if cpus == "0,1" else
                     UNIQ_TARGETS_1.get(kind) if cpus == "0" else None)
        comparisons.append(Comparison(ours, uniq, uniq_goal,
                                      f">= {uniq_goal:g}x faster" if uniq_goal else "",
                                      f"{kind} /Q vs uniq -w 100, {name}"))
        if cpus == "0" and LANDED:
            landed = Command(f"landed siftone /Q, {name}",
                             pin + [LANDED] + siftone(kind, "/Q")[1:],
                             writes="out-" + kind + ".txt")
            commands.append(landed)
            comparisons.append(Comparison(ours, landed, 1 / 1.05, "within 5 %",
                                          f"{kind} /Q vs the landed binary, 1 core"))
    return (f"{kind}: pinned to 1, 2 and all cores", commands, comparisons, None)


def fmt_s(seconds):
    return f"{seconds:.3f}"


def ratio_text(ratio):
    return f"{ratio:.2f}x faster than" if ratio >= 1 else f"{1 / ratio:.2f}x the time of"


# One target's outcome: the chart's row and the report's line.
class Verdict:
    def __init__(self, label, line, met, ratio=None, goal=None):
        self.label, self.line, self.met, self.ratio, self.goal = label, line, met, ratio, goal


def time_groups(groups, runs):
    all_lines = []
    verdicts = []
    for title, commands, comparisons, rounds in groups:
        rounds = min(runs, rounds) if rounds else runs
        print(f"timing {title}: {rounds} rounds of {len(commands)} commands", flush=True)
        for command in commands:  # one round to warm the caches, not counted
            command.run()
        for _ in range(rounds):
            for command in commands:
                command.measure()
        lines = [f"### {title}", ""]
        if rounds != runs:
            lines += [f"{rounds} rounds.", ""]
        lines.append("| command | median s | min s | max s | peak RSS KiB |")
        lines.append("|---|---|---|---|---|")
        for c in commands:
            lines.append(f"| {c.label} | {fmt_s(c.median())} | {fmt_s(min(c.times))} | "
                         f"{fmt_s(max(c.times))} | {max(c.rss_kib)} |")
        lines.append("")
        for comparison in comparisons:
            ours, peer = comparison.ours, comparison.peer
            ratio = peer.median() / ours.median()
            line = f"- {ours.label}: {ratio_text(ratio)} {peer.label}"
            if comparison.goal is not None:
                met = ratio >= comparison.goal
                line += f" (target {comparison.target}): **{'met' if met else 'MISSED'}**"
                verdicts.append(Verdict(comparison.label, line, met, ratio, comparison.goal))
            lines.append(line)
        lines.append("")
        print("\n".join(lines), flush=True)
        all_lines += lines
    return all_lines, verdicts


def memory_check(kinds, big):
    """Peak memory of single runs, on every input and a ten times larger one."""
    lines = ["### peak memory", "", "| run | peak RSS KiB |", "|---|---|"]
    worst = 0
    runs = []
    for kind in kinds:
        if kind == "adversarial":
            runs += [(kind, ["/Q", "/IN", word]) for _, word in ADVERSARIAL_WORDS]
        elif kind.endswith(LF):
            runs += [(kind, ["/Q"]), (kind, [])]
        else:
            runs += [(kind, words) for words in (["/Q"], [], ["/Q", "/I", "/IN", "hotel"])]
    if big:
        runs += [("names10", ["/Q"]), ("names10", [])]
    for kind, words in runs:
        command = siftone_command("", kind, *words, stdout=data("console.txt"))
        _, rss = command.run()
        worst = max(worst, rss)
        shown = " ".join(word_label(w) for w in words + lf_switch(kind))
        lines.append(f"| siftone {kind} {shown} | {rss} |")
    lines.append("")
    met = worst <= 16384
    verdict = f"- worst peak RSS {worst} KiB (target <= 16384 KiB): " + (
        "**met**" if met else "**MISSED**")
    lines += [verdict, ""]
    print("\n".join(lines), flush=True)
    return lines, [Verdict("peak memory", verdict, met)]


# At most this many system calls per million records: fewer than one per
# hundred records.
SYSCALLS_PER_MILLION = 10000


def strace_counts(kinds):
    """System calls per million records, by standard input and switches."""
    if shutil.which("strace") is None:
        return ["(strace not installed: no system call counts)", ""], []
    out = data("strace.txt")
    cases = []
    if "names" in kinds:
        cases += [("names", "stdin a file", ["/Q"], "file"), ("names", "stdin a file", [], "file"),
                  ("names", "stdin a pipe", ["/Q"], "pipe"), ("names", "stdin a pipe", [], "pipe"),
                  ("names", "stdin and stdout a pty", ["/Q"], "pty"),
                  ("names", "stdin and stdout a pty", [], "pty")]
    cases += [(kind, "stdin a file", ["/Q"], "file") for kind in kinds
              if kind in INPUTS and kind not in ("names", "adversarial")]
    cases += [(kind, "stdin a file", words, "file") for kind in kinds if kind.endswith(LF)
              for words in (["/Q"], [])]
    if not cases:
        return [], []
    lines = ["### system calls per million records (strace -f -c: every thread)", "",
             "Standard output is a file, or the pseudo-terminal in the pty rows.", "",
             "| input | standard input | switches | total | read | write | other | "
             "most frequent, whole run |",
             "|---|---|---|---|---|---|---|---|"]
    most = 0
    for kind, where, words, how in cases:
        records = INPUTS[kind[:-len(LF)] if kind.endswith(LF) else kind]
        per = 1e6 / records
        argv = ["strace", "-f", "-c", "-o", out, *siftone(kind, *words)]
        if how == "pty":
            run_on_pty(argv, TERM_ENV, 24)
        else:
            stdout = open(data("console.txt"), "wb")
            if how == "file":
                with open(data(kind + ".txt"), "rb") as stdin:
                    subprocess.run(argv, stdin=stdin, stdout=stdout, cwd=DATA, env=C_ENV,
                                   check=True)
            else:
                feeder = subprocess.Popen(["cat", kind + ".txt"], cwd=DATA,
                                          stdout=subprocess.PIPE)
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
        most = max(most, total * per)
        read, write = calls.get("read", 0), calls.get("write", 0)
        top = ", ".join(f"{name} {count}" for name, count in
                        sorted(calls.items(), key=lambda item: -item[1])[:4])
        switches = " ".join(words + lf_switch(kind)) or "(none)"
        lines.append(f"| {kind} | {where} | {switches} | {total * per:.0f} | {read * per:.0f} | "
                     f"{write * per:.0f} | {(total - read - write) * per:.0f} | {top} |")
    lines.append("")
    met = most < SYSCALLS_PER_MILLION
    verdict = (f"- most system calls per million records: {most:.0f} (target: no system call "
               f"per record, fewer than {SYSCALLS_PER_MILLION:,}): "
               + ("**met**" if met else "**MISSED**"))
    lines += [verdict, ""]
    print("\n".join(lines), flush=True)
    return lines, [Verdict("system calls", verdict, met)]


def xml(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def chart(verdicts, title):
    """An SVG bar chart of the timed targets: how many times faster SIFTONE
    is than its peer, on a log scale, with the target as a tick."""
    rows = [v for v in verdicts if v.ratio is not None]
    label_w, plot_w, row_h, top = 430, 520, 22, 58
    # From 0.1 to 100: ratios beyond are drawn to the edge, their figure
    # beside them.
    values = [v.ratio for v in rows] + [v.goal for v in rows] + [1]
    lo = min(0.1, 10 ** math.floor(math.log10(min(values) / 1.2)))
    hi = 100
    width, height = label_w + plot_w + 80, top + row_h * len(rows) + 30

    def x(ratio):
        ratio = min(ratio, hi)
        return label_w + plot_w * (math.log10(ratio) - math.log10(lo)) / (
            math.log10(hi) - math.log10(lo))

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="10" y="18" font-size="14" font-weight="bold">{xml(title)}</text>',
           '<text x="10" y="36">How many times faster than the peer (log scale; below 1: '
           'slower). Black tick: the target. Green: met; red: missed.</text>']
    decade = lo
    while decade <= hi * 1.001:
        for step in (1, 2, 5):
            value = decade * step
            if value > hi * 1.001:
                break
            gx = x(value)
            color = "#555" if step == 1 and abs(value - 1) < 1e-9 else "#ddd"
            out.append(f'<line x1="{gx:.1f}" y1="{top - 6}" x2="{gx:.1f}" '
                       f'y2="{top + row_h * len(rows)}" stroke="{color}"/>')
            out.append(f'<text x="{gx:.1f}" y="{top + row_h * len(rows) + 16}" '
                       f'text-anchor="middle" fill="#555">{value:g}</text>')
        decade *= 10
    for i, v in enumerate(rows):
        y = top + i * row_h
        x0, x1 = x(1), x(v.ratio)
        color = "#2e8b57" if v.met else "#c0392b"
        out.append(f'<text x="{label_w - 8}" y="{y + 15}" text-anchor="end">{xml(v.label)}</text>')
        out.append(f'<rect x="{min(x0, x1):.1f}" y="{y + 4}" width="{abs(x1 - x0):.1f}" '
                   f'height="{row_h - 8}" fill="{color}"/>')
        gx = x(v.goal)
        out.append(f'<line x1="{gx:.1f}" y1="{y + 1}" x2="{gx:.1f}" y2="{y + row_h - 1}" '
                   f'stroke="black" stroke-width="2"/>')
        if v.ratio > hi:  # inside the bar's end, in white
            out.append(f'<text x="{x1 - 4:.1f}" y="{y + 15}" text-anchor="end" '
                       f'fill="white">{v.ratio:.0f} (off the scale)</text>')
        else:
            out.append(f'<text x="{max(x0, x1) + 4:.1f}" y="{y + 15}">{v.ratio:.2f}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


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


def code_version():
    run = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return run.stdout.strip() or "unknown"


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


# ----------------------------------------------------------- /UNSORTED
# Unsorted lines of four tab fields, about 115 MB (2,000,000 lines), whose
# line values are drawn at random from 10 % and from 90 % of the line count:
# about 200,000 and 1,200,000 distinct lines. SIFTONE /UNSORTED against awk's
# seen[] idiom, datamash rmdup and sort -u (which loses the input order),
# and its peak memory against the distinct keys' bytes, 48 bytes a key and
# 16 MiB.
UNSORTED_INPUTS = {"unsorted10": 0.10, "unsorted90": 0.90}
UNSORTED_LINES = 2000000
UNSORTED_TARGETS = {"mawk": 5.0, "datamash": 3.0, "sort": 3.0, "mawk2": 5.0}


def unsorted_line(k):
    return b"user%07d\tsite%06d\t/path/to/some/page/%d.html\t%d\n" % (k, k % 50000, k, k % 997)


def generate_unsorted(kinds):
    import random
    os.makedirs(DATA, exist_ok=True)
    for kind in kinds:
        path = data(kind + ".txt")
        if os.path.exists(path):
            continue
        print(f"generating {path}", flush=True)
        draw = random.Random(7)
        distinct = int(UNSORTED_LINES * UNSORTED_INPUTS[kind])
        with open(path + ".part", "wb") as f:
            for _ in range(UNSORTED_LINES // 10000):
                f.write(b"".join(unsorted_line(draw.randrange(distinct)) for _ in range(10000)))
        os.rename(path + ".part", path)


def unsorted_key_bytes(kind, field=None):
    """The distinct keys (whole lines, or one tab field) and their bytes."""
    keys = set()
    with open(data(kind + ".txt"), "rb") as f:
        for line in f:
            line = line[:-1]
            keys.add(line.split(b"\t")[field - 1] if field else line)
    return len(keys), sum(len(k) for k in keys)


def unsorted_peers(kind):
    mawk = shutil.which("mawk") or "awk"
    return {
        "mawk": Command("mawk '!seen[$0]++'", [mawk, "!seen[$0]++", kind + ".txt"],
                        stdout=data("out-mawk.txt")),
        "datamash": Command("datamash rmdup 1", ["datamash", "rmdup", "1"],
                            stdin=data(kind + ".txt"), stdout=data("out-datamash.txt")),
        "sort": Command("LC_ALL=C sort -u", ["sort", "-u", kind + ".txt"],
                        stdout=data("out-sort.txt")),
        "mawk2": Command("mawk -F'\\t' '!seen[$2]++'",
                         [mawk, "-F\t", "!seen[$2]++", kind + ".txt"],
                         stdout=data("out-mawk2.txt")),
    }


def unsorted_ours(kind):
    out = "out-" + kind + ".txt"
    line = Command("siftone /LF /Q /UNSORTED",
                   [SIFTONE, kind + ".txt", out, "/OVERWRITE", "/LF", "/Q", "/UNSORTED"],
                   writes=out)
    first = Command("siftone /LF /Q /UNSORTED /FIELDS 1-1",
                    [SIFTONE, kind + ".txt", out, "/OVERWRITE", "/LF", "/Q", "/UNSORTED",
                     "/FIELDS", "1-1"], writes=out)
    second = Command("siftone /LF /Q /UNSORTED /FIELDS 2-2",
                     [SIFTONE, kind + ".txt", out, "/OVERWRITE", "/LF", "/Q", "/UNSORTED",
                      "/FIELDS", "2-2"], writes=out)
    return line, first, second


# The memory limit of the spilled rows (MiB): small enough that both inputs
# spill to temporary files ($TMPDIR, else /tmp); their peak memory must
# stay within it, and their time at most 1 / 0.3 of the same run's unspilled.
SPILL_LIMIT = 16


def unsorted_spilled(kind):
    """The first line of each key and the counts (a file read twice),
    spilled past SPILL_LIMIT, and the counts without a limit. A run that
    may spill takes the one pass: the one pass's unspilled runs too
    (--threads=1)."""
    out = "out-" + kind + ".txt"
    base = [SIFTONE, kind + ".txt", out, "/OVERWRITE", "/LF", "/Q", "/UNSORTED"]
    line = Command(f"siftone /LF /Q /UNSORTED /MEMORY={SPILL_LIMIT}",
                   base + [f"/MEMORY={SPILL_LIMIT}"], writes=out)
    count = Command("siftone /LF /Q /UNSORTED /COUNT", base + ["/COUNT"], writes=out)
    spilled_count = Command(f"siftone /LF /Q /UNSORTED /COUNT /MEMORY={SPILL_LIMIT}",
                            base + ["/COUNT", f"/MEMORY={SPILL_LIMIT}"], writes=out)
    one_line = Command("siftone /LF /Q /UNSORTED --threads=1", base + ["--threads=1"],
                       writes=out)
    one_count = Command("siftone /LF /Q /UNSORTED /COUNT --threads=1",
                        base + ["/COUNT", "--threads=1"], writes=out)
    return line, count, spilled_count, one_line, one_count


def check_unsorted(kinds):
    """SIFTONE's output equals each peer's that keeps the input order."""
    for kind in kinds:
        line, first, second = unsorted_ours(kind)
        peers = unsorted_peers(kind)
        for ours, peer in ((line, peers["mawk"]), (first, peers["datamash"]),
                           (second, peers["mawk2"])):
            ours.run()
            peer.run()
            with open(data(ours.writes), "rb") as f:
                got = f.read()
            with open(peer.stdout, "rb") as f:
                expected = f.read()
            if got != expected:
                sys.exit(f"output check FAILED for {kind}: {ours.label} wrote {len(got)} "
                         f"bytes, {peer.label} {len(expected)}")
            print(f"output check ok: {kind} {ours.label} = {peer.label}", flush=True)
        # Spilled, the same bytes as without a spill.
        spilled_line, count, spilled_count, _, _ = unsorted_spilled(kind)
        for spilled, plain in ((spilled_line, line), (spilled_count, count)):
            outputs = []
            for command in (plain, spilled):
                command.run()
                with open(data(command.writes), "rb") as f:
                    outputs.append(f.read())
            if outputs[0] != outputs[1]:
                sys.exit(f"output check FAILED for {kind}: {spilled.label} differs from "
                         f"{plain.label}")
            print(f"output check ok: {kind} {spilled.label} = {plain.label}", flush=True)


def unsorted_groups(kind):
    line, first, second = unsorted_ours(kind)
    peers = unsorted_peers(kind)
    share = f"{round(UNSORTED_INPUTS[kind] * 100)} % distinct"
    comparisons = [
        Comparison(line, peers["mawk"], UNSORTED_TARGETS["mawk"], ">= 5x",
                   f"{kind} /UNSORTED vs mawk !seen[$0]++"),
        Comparison(first, peers["datamash"], UNSORTED_TARGETS["datamash"], ">= 3x",
                   f"{kind} /UNSORTED /FIELDS 1-1 vs datamash rmdup 1"),
        Comparison(line, peers["sort"], UNSORTED_TARGETS["sort"], ">= 3x",
                   f"{kind} /UNSORTED vs sort -u"),
        Comparison(second, peers["mawk2"], UNSORTED_TARGETS["mawk2"], ">= 5x",
                   f"{kind} /UNSORTED /FIELDS 2-2 vs mawk !seen[$2]++"),
    ]
    spilled_line, count, spilled_count, one_line, one_count = unsorted_spilled(kind)
    comparisons += [
        Comparison(spilled_line, line, 0.3, ">= 0.3x",
                   f"{kind} /UNSORTED spilled vs unspilled"),
        Comparison(spilled_count, count, 0.3, ">= 0.3x",
                   f"{kind} /UNSORTED /COUNT spilled vs unspilled"),
        Comparison(spilled_line, one_line, 0.3, ">= 0.3x",
                   f"{kind} /UNSORTED spilled vs unspilled, one pass"),
        Comparison(spilled_count, one_count, 0.3, ">= 0.3x",
                   f"{kind} /UNSORTED /COUNT spilled vs unspilled, one pass"),
    ]
    commands = [line, first, second] + list(peers.values()) + [
        spilled_line, count, spilled_count, one_line, one_count]
    return [(f"{kind}: 2,000,000 unsorted lines, {share}", commands, comparisons, None)]


def unsorted_memory(kinds):
    """Peak memory of /UNSORTED against the distinct keys' bytes, 48 bytes a
    key and 16 MiB."""
    lines = ["### /UNSORTED peak memory", "",
             "| run | keys | keys' bytes | peak RSS KiB | bound KiB |", "|---|---|---|---|---|"]
    verdicts = []
    for kind in kinds:
        for field, (label_words, command) in zip(
                (None, 1, 2), zip(("", "/FIELDS 1-1", "/FIELDS 2-2"), unsorted_ours(kind))):
            count, key_bytes = unsorted_key_bytes(kind, field)
            _, rss = command.run()
            bound = (key_bytes + 48 * count) // 1024 + 16 * 1024
            lines.append(f"| siftone {kind} /UNSORTED {label_words} | {count} | {key_bytes} | "
                         f"{rss} | {bound} |")
            met = rss <= bound
            verdicts.append(Verdict(f"{kind} /UNSORTED {label_words} memory",
                                    f"- {kind} /UNSORTED {label_words}: peak {rss} KiB, bound "
                                    f"{bound} KiB: " + ("**met**" if met else "**MISSED**"),
                                    met))
        for command in unsorted_spilled(kind)[0:3:2]:
            _, rss = command.run()
            bound = SPILL_LIMIT * 1024
            lines.append(f"| {command.label} | | | {rss} | {bound} (the limit) |")
            met = rss <= bound
            verdicts.append(Verdict(f"{kind} {command.label} memory",
                                    f"- {kind} {command.label}: peak {rss} KiB, limit "
                                    f"{bound} KiB: " + ("**met**" if met else "**MISSED**"),
                                    met))
    lines.append("")
    lines += [v.line for v in verdicts] + [""]
    print("\n".join(lines), flush=True)
    return lines, verdicts


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=11, help="timed rounds (at least 5)")
    parser.add_argument("--only", choices=sorted(list(INPUTS) + ["unsorted"]), action="append",
                        help="time only this input and its LF version (may be repeated)")
    parser.add_argument("--no-big", action="store_true",
                        help="skip the memory check on the ten times larger file")
    parser.add_argument("--no-strace", action="store_true", help="skip the system call counts")
    parser.add_argument("--record", action="store_true",
                        help="write the figures into RESULTS.md and the chart into bench/")
    parser.add_argument("--landed", help="a landed binary, timed beside SIFTONE on one core")
    parser.add_argument("--front-door", action="store_true",
                        help="time only siftone uniq against GNU uniq (on names-lf)")
    args = parser.parse_args()
    global LANDED
    LANDED = os.path.abspath(args.landed) if args.landed else None
    if args.runs < 5:
        parser.error("--runs must be at least 5")
    chosen = args.only or ["names", "wide", "short", "adversarial", "unsorted"]
    big = not args.no_big and "names" in chosen

    build()
    if args.front_door:
        generate(["names", FRONT_DOOR_INPUT], False)
        lines, verdicts = time_groups(front_door_groups(FRONT_DOOR_INPUT), args.runs)
        print("\n".join(lines))
        missed = [v.line for v in verdicts if not v.met]
        print(f"{len(verdicts) - len(missed)} of {len(verdicts)} targets met"
              + ("; missed:\n" + "\n".join(missed) if missed else "."))
        return
    lf_ok, lf_note = lf_support()
    if not lf_ok:
        print(lf_note, flush=True)
    unsorted_kinds = sorted(UNSORTED_INPUTS) if "unsorted" in chosen else []
    kinds = [k for k in ("names", "wide", "short", "adversarial") if k in chosen]
    if lf_ok:
        kinds += [k + LF for k in GROUPED if k in chosen]
    needed = set(kinds) | ({"names"} if big else set())
    # An LF input is made from its CR LF one.
    needed |= {k[:-len(LF)] for k in kinds if k.endswith(LF)}
    generate(sorted(needed, key=lambda k: k.endswith(LF)), big)
    check_outputs(kinds)
    generate_unsorted(unsorted_kinds)
    check_unsorted(unsorted_kinds)
    os.sync()  # the files written so far go to disk now, not during the timing

    lines = [f"Run of {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')} on code "
             f"{code_version()}, {args.runs} alternating rounds after one warm-up round, inputs "
             f"in the page cache,",
             f"outputs written to files in bench/data/. Machine: {machine()}.",
             f"Peers: {tool_versions()}.", "",
             "Before the timing, SIFTONE's output (with and without /Q) equalled the awk "
             "reference on every input below: " + ", ".join(kinds) + ".", ""]
    if not lf_ok:
        lines += [lf_note, ""]
    if args.record:
        lines += [f"![The ratios of this run]({CHART})", ""]
    verdicts = []
    for kind in kinds:
        group_lines, group_verdicts = time_groups(groups_for(kind), args.runs)
        lines += group_lines
        verdicts += group_verdicts
    for kind in unsorted_kinds:
        group_lines, group_verdicts = time_groups(unsorted_groups(kind), args.runs)
        lines += group_lines
        verdicts += group_verdicts
    if unsorted_kinds:
        memory_lines, memory_verdicts = unsorted_memory(unsorted_kinds)
        lines += memory_lines
        verdicts += memory_verdicts
    memory_lines, memory_verdicts = memory_check(kinds, big)
    lines += memory_lines
    verdicts += memory_verdicts
    if not args.no_strace:
        strace_lines, strace_verdicts = strace_counts(kinds)
        lines += strace_lines
        verdicts += strace_verdicts

    missed = [v.line for v in verdicts if not v.met]
    lines.append(f"Targets met: {len(verdicts) - len(missed)} of {len(verdicts)}.")
    lines.append("")
    text = "\n".join(lines)
    svg = chart(verdicts, f"SIFTONE against its peers, run of "
                          f"{datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}")
    with open(data("last-run.md"), "w") as f:
        f.write(text)
    with open(data(CHART), "w") as f:
        f.write(svg)
    if args.record:
        record(text)
        with open(os.path.join(BENCH, CHART), "w") as f:
            f.write(svg)
    print(f"\n{len(verdicts) - len(missed)} of {len(verdicts)} targets met"
          + ("; missed:\n" + "\n".join(missed) if missed else "."))
    for name in os.listdir(DATA):
        if name.startswith(("out-", "check-")) or name in ("console.txt", "strace.txt",
                                                           "rss.txt"):
            os.remove(data(name))


if __name__ == "__main__":
    main()
