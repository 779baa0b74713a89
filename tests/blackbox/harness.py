"""Runs the real siftone binary for black-box tests.

run() starts the program in a fresh temporary directory (or the one given),
feeds standard input, and returns the exit status, the console transcript
(standard output) and the directory so that tests can read the files.
The time of day in the Begin and Done lines is replaced by "hh:mm:ss" in
Result.console so transcripts can be compared exactly.
"""
import atexit
import os
import re
import shutil
import subprocess
import tempfile
import unittest

SIFTONE = os.environ.get("SIFTONE") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "siftone")

TIME_RE = re.compile(rb"^\d\d:\d\d:\d\d: (Begin: |Done)", re.M)

TITLE = b"SIFTONE         Last revised 03/22/93      Press Esc to abort early\n"


class Result:
    def __init__(self, status, raw, cwd):
        self.status = status
        self.raw = raw
        self.console = TIME_RE.sub(rb"hh:mm:ss: \1", raw)
        self.cwd = cwd

    def file(self, name):
        with open(os.path.join(self.cwd, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.cwd, name))


def run(args, stdin=b"", cwd=None, files=None, env=None, timeout=60,
        binary=None):
    """Runs siftone with `args` (a list of str). `files` maps names to bytes
    written into cwd first. `stdin` is bytes, or None for /dev/null."""
    if cwd is None:
        cwd = tempfile.mkdtemp(prefix="siftone-test-")
        atexit.register(shutil.rmtree, cwd, True)
    for name, data in (files or {}).items():
        with open(os.path.join(cwd, name), "wb") as f:
            f.write(data)
    full_env = dict(os.environ)
    full_env.pop("TERM", None)
    if env:
        full_env.update(env)
    proc = subprocess.run(
        [binary or SIFTONE] + list(args),
        input=stdin if stdin is not None else None,
        stdin=subprocess.DEVNULL if stdin is None else None,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        cwd=cwd, env=full_env, timeout=timeout)
    return Result(proc.returncode, proc.stdout, cwd)


def crlf(*lines):
    """The bytes of an output file holding `lines` (str or bytes)."""
    out = b""
    for line in lines:
        out += (line.encode("latin-1") if isinstance(line, str) else line) + b"\r\n"
    return out


class TestCase(unittest.TestCase):
    maxDiff = None
