"""`siftone uniq` against the installed GNU uniq, byte for byte: random
inputs (LF and NUL records, blanks and tabs before and between fields,
keys equal only folded or only after the skipped part, empty lines, a last
line without its end, long lines, runs at the end) under every option and
every combination GNU allows, from a file, from a pipe and into an output
file; standard output, the output file, the status and standard error
(with "uniq" named "siftone uniq") must be the same. The command lines
that GNU refuses are refused the same way. Large inputs take the parallel
pass, whose seams must give the same bytes."""
import os
import random
import shutil
import subprocess
import unittest

import harness
from harness import TestCase

GNU_UNIQ = shutil.which("uniq")


def gnu_uniq_version():
    if GNU_UNIQ is None:
        return None
    try:
        out = subprocess.run([GNU_UNIQ, "--version"], capture_output=True, timeout=10).stdout
    except OSError:
        return None
    first = out.split(b"\n", 1)[0]
    return first if b"GNU coreutils" in first else None


ENV = dict(os.environ, LC_ALL="C")
ENV.pop("POSIXLY_CORRECT", None)


def as_siftone(stderr):
    """GNU's standard error with the program named as siftone names itself."""
    return (stderr.replace(b"uniq: ", b"siftone uniq: ")
            .replace(b"'uniq --help'", b"'siftone uniq --help'"))


# Pieces of lines: fields that differ only in case, only in their first
# letters, blanks of every kind between them.
WORDS = ["a", "A", "b", "B", "ab", "aB", "Ab", "x1", "x2", "y", "\xe4", "\xc4", "abc", "abd", "ABC",
         "zz", "-", "1", "10", "2"]
BLANKS = [" ", "  ", "\t", " \t", "\t ", "   "]
ODD = ["\r", "\v", "\f", "\x00", "\x7f", "\xff", "\xe4"]


def random_line(rng, nul_records):
    kind = rng.random()
    if kind < 0.08:
        return b""
    if kind < 0.12:
        return rng.choice(BLANKS).encode()
    if kind < 0.14:
        return (rng.choice(WORDS) * rng.randint(300, 3000)).encode("latin-1")
    parts = []
    if rng.random() < 0.3:
        parts.append(rng.choice(BLANKS))
    for i in range(rng.randint(1, 4)):
        if i:
            parts.append(rng.choice(BLANKS + (["\n"] if nul_records else [])))
        parts.append(rng.choice(WORDS))
    if rng.random() < 0.1:
        parts.append(rng.choice(ODD if not nul_records else ODD[:-4] + ["\n"]))
    if rng.random() < 0.1:
        parts.append(rng.choice(BLANKS))
    line = "".join(parts).encode("latin-1")
    if nul_records:
        line = line.replace(b"\x00", b"")
    return line


def variant(rng, line):
    """A line that may or may not be the same key as `line`."""
    r = rng.random()
    if r < 0.5:
        return line
    if r < 0.65:
        return line.swapcase()
    if r < 0.8 and line:
        # Another first field or first characters.
        return bytes([rng.choice(b"abxyAB")]) + line[1:]
    if r < 0.9:
        return line + rng.choice([b"x", b" ", b"\t", b"A"])
    return rng.choice([b" ", b"\t"]) + line


def random_input(rng, nul_records=False, lines=None):
    count = lines if lines is not None else rng.choice([0, 1, 2, 3, 5, 10, 30, 100])
    end = b"\0" if nul_records else b"\n"
    out = []
    previous = random_line(rng, nul_records)
    for _ in range(count):
        r = rng.random()
        if r < 0.45:
            line = variant(rng, previous)
        elif r < 0.55:
            line = previous
        else:
            line = random_line(rng, nul_records)
        previous = line
        out.append(line)
    if out and rng.random() < 0.3:  # a run at the end
        out += [variant(rng, out[-1]) for _ in range(rng.randint(1, 4))]
    data = end.join(out)
    if out and rng.random() < 0.8:
        data += end
    return data


MODES = [[], ["-c"], ["-d"], ["-u"], ["-d", "-u"], ["-c", "-d"], ["-c", "-u"], ["-D"], ["-D", "-u"],
         ["-D", "-d"], ["--all-repeated"], ["--all-repeated=none"], ["--all-repeated=prepend"],
         ["--all-repeated=separate"], ["--all-repeated=separate", "-u"], ["--all-repeated=p"],
         ["--group"], ["--group=separate"], ["--group=prepend"], ["--group=append"],
         ["--group=both"], ["--gr=a"], ["--count"], ["--repeated"], ["--unique"], ["--rep", "--co"],
         ["-cd"], ["-du"], ["-Du"], ["-c", "-u", "-d"]]


def random_key_options(rng):
    """Groups of words: an option with its value stays together."""
    options = []
    if rng.random() < 0.4:
        n = rng.choice([0, 1, 1, 2, 3, 10])
        options.append(rng.choice([["-f", str(n)], ["-f%d" % n], ["--skip-fields=%d" % n],
                               ["--skip-f", str(n)], ["-%d" % n]]))
    if rng.random() < 0.4:
        n = rng.choice([0, 1, 1, 2, 3, 5, 100])
        options.append(rng.choice([["-s", str(n)], ["-s%d" % n], ["--skip-chars=%d" % n],
                                   ["+%d" % n]]))
    if rng.random() < 0.35:
        n = rng.choice([0, 1, 2, 3, 10, 99999999999999999999])
        options.append(rng.choice([["-w", str(n)], ["-w%d" % n], ["--check-chars=%d" % n],
                                   ["--check", str(n)]]))
    if rng.random() < 0.4:
        options.append([rng.choice(["-i", "--ignore-case", "--i"])])
    return options


def random_options(rng, zero):
    groups = [[word] for word in rng.choice(MODES)] + random_key_options(rng)
    if zero:
        groups.append([rng.choice(["-z", "--zero-terminated", "--z"])])
    rng.shuffle(groups)
    return [word for group in groups for word in group]


# Command lines that GNU refuses (or takes in some odd way): each must be
# refused, or taken, the same way.
REFUSALS = [
    ["-x"], ["--foo"], ["--foo=bar"], ["-f"], ["-s"], ["-w"], ["-f", "x"], ["-f", "-1"],
    ["-s", "-1"], ["-w", "-1"], ["-w", ""], ["-f", ""], ["-f", "1k"], ["-f", "0x1"], ["-f", " 1 "],
    ["-f", " 1"], ["-f", "+1"], ["-f", "01"], ["-w", "1e"], ["--skip-fields"], ["--check"],
    ["--group=x"], ["--group="], ["--group=SEPARATE"], ["--all-repeated=x"], ["--all-repeated="],
    ["--all-repeated=x y"], ["-c", "--group"], ["-d", "--group"], ["-D", "--group"],
    ["-u", "--group"], ["--group", "-c", "-D"], ["-c", "-D"], ["-cD"], ["-c", "--all-repeated=none"],
    ["--s", "1"], ["--c"], ["--=x"], ["--count=3"], ["--zero=1"], ["--help=x"], ["--ver=1"],
    ["IN", "OUT", "extra"], ["IN", "OUT", "it's"], ["IN", "OUT", "a\tb"], ["-1x"],
    ["nofile"], ["no file"], ["it's"], ["a\nb"], ["-", "-", "-"], ["IN", "OUT", "-f", "x"],
    ["-f", "x", "IN", "OUT", "extra"], ["--", "+1"], ["+x"], ["+99999999999999999999"],
    ["+18446744073709551615"], ["-99999999999999999999"], ["-1", "-2"], ["-1", "-f3", "-2"],
    ["-1", "-c", "-2"], ["-1c2"], ["+1", "+9"], ["+9", "-s1"], ["-s9", "+1"], ["IN", "--", "-c"],
    ["-f", "99999999999999999999"], ["-s", "99999999999999999999"], ["-x", "--help"],
    ["--group=\"a'b\""], ["-\x01"], ["--\xe4"], ["--all-repeated=separate", "-D"],
    ["-D", "--all-repeated=separate"], ["IN", "/nonexistent/dir/out"], ["IN", "."], ["."],
]


def first_difference(gnu, ours):
    """Where two results part: which part, and the bytes around it."""
    names = ("status", "stdout", "stderr", "output file", "input after")
    for name, a, b in zip(names, gnu, ours):
        if a == b:
            continue
        if not isinstance(a, bytes) or not isinstance(b, bytes):
            return {name: (a if not isinstance(a, bytes) else a[:200],
                           b if not isinstance(b, bytes) else b[:200])}
        at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
        return {name: {"at": at, "sizes": (len(a), len(b)), "gnu": a[max(0, at - 40):at + 40],
                       "siftone": b[max(0, at - 40):at + 40]}}
    return None


class Differential(TestCase):
    def setUp(self):
        if gnu_uniq_version() is None:
            if os.environ.get("SIFTONE_TESTS_REQUIRED") == "1":
                self.fail("GNU uniq is not installed")
            self.skipTest("GNU uniq is not installed")
        self.cases = 0
        self.failures = []

    def run_both(self, args, data, how):
        """Runs GNU uniq and siftone uniq on the same input; returns the
        difference, or None."""
        results = []
        # GNU uniq names itself by its argv[0].
        for executable, program in ((GNU_UNIQ, ["uniq"]), (harness.SIFTONE, ["siftone", "uniq"])):
            directory = self.tempdir()
            with open(os.path.join(directory, "IN"), "wb") as f:
                f.write(data)
            argv = list(args)
            if how == "file":
                argv.append("IN")
            elif how == "output":
                argv += ["IN", "OUT"]
            stdin = data if how == "pipe" else b""
            done = subprocess.run(program + argv, executable=executable, input=stdin,
                                  capture_output=True, cwd=directory, env=ENV, timeout=60)
            out_file = None
            if os.path.exists(os.path.join(directory, "OUT")):
                with open(os.path.join(directory, "OUT"), "rb") as f:
                    out_file = f.read()
            with open(os.path.join(directory, "IN"), "rb") as f:
                in_after = f.read()
            results.append((done.returncode, done.stdout, done.stderr, out_file, in_after))
            shutil.rmtree(directory, ignore_errors=True)
        gnu, ours = results
        gnu = (gnu[0], gnu[1], as_siftone(gnu[2]), gnu[3], gnu[4])
        self.cases += 1
        if gnu != ours:
            return {"args": args, "how": how, "input": data[:300], "difference": first_difference(gnu, ours)}
        return None

    def check(self, args, data, how):
        difference = self.run_both(args, data, how)
        if difference is not None:
            self.failures.append(difference)

    def report(self, least_cases):
        self.assertGreaterEqual(self.cases, least_cases)
        if self.failures:
            lines = ["%d of %d cases differ; the first ones:" % (len(self.failures), self.cases)]
            for failure in self.failures[:5]:
                lines.append(repr(failure)[:2000])
            self.fail("\n".join(lines))

    def test_random_inputs_and_options(self):
        rng = random.Random(2025)
        for i in range(1800):
            zero = rng.random() < 0.25
            data = random_input(rng, nul_records=zero)
            args = random_options(rng, zero)
            how = ("file", "pipe", "output")[i % 3]
            self.check(args, data, how)
        self.report(1800)

    def test_refusals_and_odd_command_lines(self):
        rng = random.Random(7)
        data = b"a x\nb x\nc  x\nd y\nabcdefghij\nabcdefghiX\n"
        for args in REFUSALS:
            for how in ("pipe", "file"):
                self.check(args, data, how)
        # Random junk among good options.
        junk = ["-q", "--grou", "--all", "-f", "-s", "-w", "--check-chars", "=", "--", "-", "+3",
                "-3", "--group=both", "-cz", "-zD", "--no", "-Z"]
        for _ in range(150):
            args = random_options(rng, False)
            args.insert(rng.randint(0, len(args)), rng.choice(junk))
            self.check(args, data, "pipe")
        self.report(2 * len(REFUSALS) + 150)

    def test_large_inputs_take_the_parallel_pass(self):
        """Several MiB from a file: the parallel pass's seams; the same input
        from a pipe takes the one pass."""
        rng = random.Random(99)
        shapes = [[], ["-c"], ["-d"], ["-u"], ["-D"], ["-D", "-u"], ["--all-repeated=separate"],
                  ["--all-repeated=prepend"], ["--group"], ["--group=both"], ["--group=append"],
                  ["-i"], ["-f", "1"], ["-w", "3"], ["-s", "2", "-c"], ["-c", "-i", "-f1"],
                  ["-z"], ["-z", "-c", "-f", "1"], ["--all-repeated=separate", "-u", "-s1"]]
        for shape in shapes:
            zero = "-z" in shape
            # Runs that cross units: few keys, long runs; and many short ones.
            for runs_long in (False, True):
                lines = []
                size = 0
                while size < 3 * 1024 * 1024:
                    line = random_line(rng, zero)[:60]
                    repeat = rng.randint(1, 40000 if runs_long and rng.random() < 0.2 else 3)
                    for _ in range(repeat):
                        lines.append(variant(rng, line) if rng.random() < 0.3 else line)
                        size += len(lines[-1]) + 1
                end = b"\0" if zero else b"\n"
                data = end.join(lines) + (end if rng.random() < 0.5 else b"")
                self.check(shape, data, "file")
                self.check(shape, data, "output")
            self.check(shape, data, "pipe")
        self.report(len(shapes) * 5)

    def test_the_environments_option_rules(self):
        """POSIXLY_CORRECT (the options end at the first file name) and
        _POSIX2_VERSION (+N a file name from 2001 to 2008): every file the
        runs leave is compared, outputs named by the words included."""
        environments = [{"POSIXLY_CORRECT": "1"}, {"POSIXLY_CORRECT": ""},
                        {"_POSIX2_VERSION": "200112"}, {"_POSIX2_VERSION": "200808"},
                        {"_POSIX2_VERSION": "200809"}, {"_POSIX2_VERSION": "200111"},
                        {"_POSIX2_VERSION": "2001x"}, {"_POSIX2_VERSION": ""},
                        {"_POSIX2_VERSION": "99999999999999999999"},
                        {"POSIXLY_CORRECT": "1", "_POSIX2_VERSION": "200112"}]
        word_lists = [["IN", "-c"], ["-c", "IN"], ["IN", "OUT", "-c"], ["IN", "+1"],
                      ["+1", "IN", "-c"], ["IN", "--", "-c"], ["--", "IN", "-c"],
                      ["IN", "-", "-c"], ["+1", "IN"], ["-1", "IN"], ["-", "-d"]]
        data = b"xa\nya\nb\nb\n"
        for extra in environments:
            for words in word_lists:
                results = []
                for executable, program in ((GNU_UNIQ, ["uniq"]),
                                            (harness.SIFTONE, ["siftone", "uniq"])):
                    directory = self.tempdir()
                    with open(os.path.join(directory, "IN"), "wb") as f:
                        f.write(data)
                    done = subprocess.run(program + words, executable=executable, input=data,
                                          capture_output=True, cwd=directory,
                                          env=dict(ENV, **extra), timeout=60)
                    files = {}
                    for name in sorted(os.listdir(directory)):
                        with open(os.path.join(directory, name), "rb") as f:
                            files[name] = f.read()
                    stderr = done.stderr if program == ["siftone", "uniq"] else \
                        as_siftone(done.stderr)
                    results.append((done.returncode, done.stdout, stderr, files))
                    shutil.rmtree(directory, ignore_errors=True)
                self.cases += 1
                if results[0] != results[1]:
                    self.failures.append({"env": extra, "args": words, "gnu": results[0],
                                          "siftone": results[1]})
        self.report(len(environments) * len(word_lists))

    def test_closed_streams_and_a_failed_read(self):
        """Standard input, output or error closed (a closed output is a
        write error once a line is written, and no file takes its place),
        and a read that fails (GNU names the file, not the cause)."""
        cases = [("", "<&-"), ("IN", ">&-"), ("IN", "2>&- >&-"), ("IN", "2>&-"),
                 ("nofile", "2>&-"), ("/dev/null", ">&-"), ("IN", "<&- >&-"),
                 ("- OUT", "2>&- <IN"), ("-c IN", "<&-"), ("IN OUT", ">&- 2>&-"),
                 ("/proc/self/mem", ""), ("-c /proc/self/mem OUT", "")]
        data = b"a\na\nb\n"
        for words, redirections in cases:
            results = []
            for command in ("uniq", '"$SIFTONE" uniq'):
                directory = self.tempdir()
                with open(os.path.join(directory, "IN"), "wb") as f:
                    f.write(data)
                done = subprocess.run(["sh", "-c", "exec %s %s %s" % (command, words,
                                                                      redirections)],
                                      capture_output=True, cwd=directory,
                                      env=dict(ENV, SIFTONE=harness.SIFTONE), timeout=60)
                files = {}
                for name in sorted(os.listdir(directory)):
                    with open(os.path.join(directory, name), "rb") as f:
                        files[name] = f.read()
                stderr = done.stderr if command != "uniq" else as_siftone(done.stderr)
                results.append((done.returncode, done.stdout, stderr, files))
            self.cases += 1
            if results[0] != results[1]:
                self.failures.append({"args": (words, redirections), "gnu": results[0],
                                      "siftone": results[1]})
        self.report(len(cases))


if __name__ == "__main__":
    unittest.main()
