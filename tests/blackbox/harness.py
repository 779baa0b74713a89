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


def keys_file(data):
    """Standard input holding `data`: a regular file, so that its bytes are
    the keys one per record whatever the timing (a pipe gives a key only
    once its byte has come)."""
    f = tempfile.TemporaryFile()
    f.write(data)
    f.seek(0)
    return f


def run(args, stdin=b"", cwd=None, files=None, env=None, timeout=60,
        binary=None):
    """Runs siftone with `args` (a list of str). `files` maps names to bytes
    written into cwd first. `stdin` is bytes (a regular file holding them,
    see keys_file), or None for /dev/null."""
    if cwd is None:
        cwd = tempfile.mkdtemp(prefix="siftone-test-")
        atexit.register(shutil.rmtree, cwd, True)
    for name, data in (files or {}).items():
        if os.path.isabs(name) or ".." in name.split(os.sep):
            raise ValueError("test files stay inside the test directory: %r" % name)
        with open(os.path.join(cwd, name), "wb") as f:
            f.write(data)
    full_env = dict(os.environ)
    full_env.pop("TERM", None)
    if env:
        full_env.update(env)
    keys = keys_file(stdin) if stdin is not None else subprocess.DEVNULL
    try:
        proc = subprocess.run(
            [binary or SIFTONE] + list(args), stdin=keys,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            cwd=cwd, env=full_env, timeout=timeout)
    finally:
        if stdin is not None:
            keys.close()
    return Result(proc.returncode, proc.stdout, cwd)


def crlf(*lines):
    """The bytes of an output file holding `lines` (str or bytes)."""
    out = b""
    for line in lines:
        out += (line.encode("latin-1") if isinstance(line, str) else line) + b"\r\n"
    return out


def sanitized_build():
    """True when the binary carries AddressSanitizer (its address-space
    needs rule out ulimit -v and make peak memory meaningless)."""
    build = os.environ.get("SIFTONE_BUILD")
    if not build:
        return False
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            return "SIFTONE_SANITIZE:BOOL=ON" in f.read()
    except OSError:
        return False


class TestCase(unittest.TestCase):
    maxDiff = None


# The help screens as a redirected console shows them (line ends "\n").
HELP_PAGE1 = b"".join(line + b"\n" for line in [
    b"SIFTONE 1.0, (c) 2026 the SIFTONE developers, MIT licence.  Command syntax:",
    b"  SIFTONE infile outfile [ /COLUMNS { col1-col2 | col1 colct } ...] ",
    b"    [ /LINES { line1-line2 | line1 linect } ... ]",
    b"    [ /OVERWRITE | /APPEND | /-OVERWRITE | /OVERASK ]",
    b"    [ /V | /-V ] [ /I | /-I ] [ /IN search ]",
    b"    [ /UNIQUE | /DUPLICATES ] [ /GROUP=n ] [ /Q ] [ /? ]",
    b"where:",
    b"  infile      input file",
    b"  outfile     output file",
    b"  /COLUMNS    specifies columns of data to base duplicate values upon.",
    b"  col1-col2   says to take from column col1 through col2.  Defaults to",
    b"              /COLUMNS 1-100 (same as /COLUMNS 1 100).",
    b"  col1 colct  says to take from column col1 and take the next colct-1 chars ",
    b"  /LINES specifies lines to add up.  Multiple specifications can",
    b"         be used.  Defaults to /LINES=1-9999999",
    b"  line1-line2  says to take from line line1 through line2 (also line1/line2)",
    b"  line1 linect says to take from line line1 and take the next linect-1 lines",
    b"  /OVERWRITE  says to write over the output file if it already exists",
    b"  /APPEND     says to append to the output file if it already exists",
    b"  /-OVERWRITE says to abort if the output file exists already",
    b"  /OVERASK    says to prompt if the output file exists already; default",
])
HELP_PAGE2 = b"".join(line + b"\n" for line in [
    b"  /V   says to find those items that do NOT match the specification",
    b"  /-V  reverses /V and is typically the default; PATCHOPT-able",
    b"  /I   says to make it a case-insensitive search",
    b"  /-I  reverses /I and is typically the default; PATCHOPT-able",
    b"  /IN search   says to take lines matching some search string criteria;",
    b"         the option is described below",
    b"  /UNIQUE     writes out only the unique lines to outfile; the default",
    b"  /DUPLICATES writes out the duplicate entries, not the unique ones",
    b"  /GROUP=n    says to take the first n-number of matches.  Defaults to /GROUP=1.",
    b"              Only relevant with /UNIQUE",
    b"  /Q          skips the line-by-line status report",
    b"  /? or /HELP or HELP gives you this syntactical help",
])
HELP_PAGE3 = b"".join(line + b"\n" for line in [
    b"for search, the syntax is:",
    b"  [ ( ]... search_item [ boolean [ ( ]... search_item [ ) ]...] [ ) ]...",
    b"where:",
    b"  ( and )     are used to group items",
    b"  search_item is shown below",
    b"  boolean     is AND, OR, or XOR (NOT is included with search_item)",
    b"",
    b"for search_item, the syntax is:",
    b'  [ NOT ] "string" [ column ]',
    b"where:",
    b"  NOT         is obvious",
    b"  string      the string to search; the quotation marks are typically not",
    b"              required unless the string contains a space or a reserved word",
    b"  column      is the column in which the string must be found.",
    b"",
    b"Example:",
    b'  SIFTONE TEST.TXT TEST.OUT /IN "Bugs Bunny" 12',
    b'  SIFTONE TEST.TXT TEST.OUT /I /IN (Elmer OR Daffy) AND "Marvin Martian"',
])
PAGER_STOP = b"-- more -- -- press any key, Esc to abort"
ESCAPE_LINE = b"Escape pressed.  Aborting...\n"


def help_transcript(keys):
    """The console text of the help screens when standard input (not a
    terminal) holds the bytes `keys`: each byte answers one stop; Esc ends
    the help; no byte left ends the run at the stop. Redirected, the erased
    prompt leaves a line end."""
    out = HELP_PAGE1
    for page in (HELP_PAGE2, HELP_PAGE3):
        out += PAGER_STOP
        if not keys:
            return out
        key, keys = keys[:1], keys[1:]
        out += b"\n"
        if key == b"\x1b":
            return out + ESCAPE_LINE
        out += page
    return out
