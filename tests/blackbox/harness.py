"""Runs the real programs for the black-box and the terminal tests.

Running a program
  run(args, ...) -> Result     runs it to its end.
  start(args, ...) -> Running  starts it and hands it back while it runs
                               (signals, FIFOs, keys sent later);
                               Running.wait() gives the same Result.
  Both take:
    args         the arguments after the binary (str or bytes);
    stdin        bytes (the default b""), given as a regular file that
                 holds them, so that its bytes are the keys one per record
                 whatever the timing (a pipe gives a key only once its byte
                 has come); None for /dev/null; PIPE to send keys later
                 (Running.send); or a descriptor to hand the program;
    cwd          the directory to run in; None makes a fresh one;
    files        {name: bytes} written into cwd first;
    env          overrides of the environment, None removing a variable;
                 TERM is always removed unless given here;
    binary       the program (siftone unless given);
    preexec      a function called in the child just before the exec;
    user         (uid, gid) to run as (see unprivileged_user());
    stdout       a descriptor to hand the program instead of capturing
                 (also with a Pty, which then is standard input only);
    terminal     a Pty: its slave is standard input and output, and the
                 program leads a new session with it as its controlling
                 terminal, in the foreground; TERM=xterm unless env says;
    controlling  False: on the Pty but without a session of its own (the
                 job-control helpers make theirs);
    wrapper      a command put before the binary (a helper that starts it);
    timeout      (run only) seconds before the run is killed and the test
                 fails (times scaled(): every wait of the tests is).
  A Result has status, raw (the console transcript: standard output, or
  what the Pty showed), console (raw with the time of day of the Begin and
  Done lines as "hh:mm:ss"), stderr, cwd, and file(name), exists(name),
  path(name) for the files in cwd.

The pseudo-terminal
  Pty(rows, cols), for the runs that need a terminal of their own (its
  mode, Ctrl-C on the line, job control, what reaches a terminal byte for
  byte). Screens are tested in tmux, a real emulator (tests/terminal).

Temporary directories
  TestCase.dir is the test's own directory, made on first use, open to the
  unprivileged user and removed after the test even when the test locked
  its subdirectories; TestCase.tempdir() makes more; make_tempdir() is the
  same outside a test.

Recording, to compare the transcripts of two builds
  With the environment variable SIFTONE_TRANSCRIPT_DIR set (best an
  absolute path: each test file runs in its own folder), every run through
  run() or start(), on a Pty or not, and every tmux run that a test waits
  for, appends one JSON object on one line to
  $SIFTONE_TRANSCRIPT_DIR/<test file stem>.jsonl (test_console.jsonl, ...):
    "test"      the unittest id of the running test, such as
                "test_console.Keys.test_escape_on_the_first_record"; outside
                a test method, the name of the calling function;
    "seq"       1 for the first run of that test, then 2, 3, ...;
    "program"   the base name of the binary ("siftone", "patchopt");
    "terminal"  null when redirected, "pty" on a Pty, "tmux" in tmux;
    "wrapped"   true when a wrapper started the binary (the status is then
                the wrapper's);
    "args"      the arguments after the binary, each as its bytes read as
                latin-1;
    "stdin"     hex of the bytes fed, sent or typed on the Pty; null for
                /dev/null and for tmux runs;
    "keys"      tmux runs only: what was sent, in order, as ["keys", name,
                ...] (tmux key names) and ["type", text] entries;
    "env"       the overrides of the environment: {} for none, null for a
                removed variable; a Pty run shows its TERM;
    "status"    the exit status, negative when killed by that signal;
    "stdout"    the console as latin-1 text: standard output, the bytes the
                Pty showed, or tmux's final screen rows joined by "\n";
                the time of day of Begin and Done lines as hh:mm:ss;
    "stderr"    standard error as latin-1 text ("" for tmux runs);
    "files"     {name: sha256 hex of the content} for every regular file
                under the run's directory after the run; names relative
                with "/" between parts, sorted; null for an unreadable one.
  In args, stdout and stderr the name of every temporary directory
  ("/tmp/siftone-test-k2j4x_9a" in "/tmp/siftone-test-k2j4x_9a/IN.TXT",
  in any letter case) is replaced by "<tmpdir>", so that two runs compare.
  Unset, the runner records nothing and looks up nothing for it.
"""
import atexit
import collections
import fcntl
import functools
import hashlib
import json
import os
import re
import select
import selectors
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

SIFTONE = os.environ.get("SIFTONE") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "siftone")

TIME_RE = re.compile(rb"^\d\d:\d\d:\d\d: (Begin: |Done)", re.M)
# On a terminal a Begin or Done line may follow control sequences.
TERMINAL_TIME_RE = re.compile(rb"\d\d:\d\d:\d\d: (Begin: |Done)")

TITLE = b"SIFTONE         Last revised 03/22/93      Press Esc to abort early\n"

PIPE = subprocess.PIPE  # stdin=PIPE: keys are sent with Running.send()

RECORD_VARIABLE = "SIFTONE_TRANSCRIPT_DIR"


# ----------------------------------------------------------- directories

def skip_unless(available, what):
    """Skips the test when `what` is not installed, unless the suite was
    configured with the tests required (CI): then its absence fails."""
    if available:
        return
    if os.environ.get("SIFTONE_TESTS_REQUIRED") == "1":
        raise AssertionError("%s is not installed, and the tests are required" % what)
    raise unittest.SkipTest("%s is not installed" % what)


def _remove_tree(path):
    # A test may leave directories locked (0555): open them first.
    for root, dirs, _ in os.walk(path):
        for d in dirs:
            try:
                os.chmod(os.path.join(root, d), 0o755)
            except OSError:
                pass
    shutil.rmtree(path, ignore_errors=True)


def make_tempdir(prefix="siftone-test-", cleanup=None):
    """A new empty directory, readable and searchable by every user (so
    that a run as the unprivileged user reaches it), removed by
    cleanup(function) when given (a TestCase's addCleanup), else at exit."""
    path = tempfile.mkdtemp(prefix=prefix)
    os.chmod(path, 0o755)
    (cleanup or atexit.register)(_remove_tree, path)
    return path


def write_files(cwd, files):
    for name, data in (files or {}).items():
        if os.path.isabs(name) or ".." in name.split(os.sep):
            raise ValueError("test files stay inside the test directory: %r" % name)
        with open(os.path.join(cwd, name), "wb") as f:
            f.write(data)


# ------------------------------------------------------------ privileges

def unprivileged_user():
    """The (uid, gid) to run as for permission tests: nobody when the tests
    run as root, else the tests' own user; None if there is no nobody."""
    if os.getuid() != 0:
        return (os.getuid(), os.getgid())
    try:
        import pwd
        entry = pwd.getpwnam("nobody")
        return (entry.pw_uid, entry.pw_gid)
    except (ImportError, KeyError):
        return None


def _become(user):
    if os.getuid() == 0:
        os.setgroups([])
        os.setgid(user[1])
        os.setuid(user[0])


# ----------------------------------------------------------- the runner

class Result:
    def __init__(self, status, raw, stderr, cwd, terminal=False):
        self.status = status
        self.raw = raw
        self.console = (TERMINAL_TIME_RE if terminal else TIME_RE).sub(rb"hh:mm:ss: \1", raw)
        self.stderr = stderr
        self.cwd = cwd

    def path(self, name):
        return os.path.join(self.cwd, name)

    def file(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(self.path(name))


def _environment(env, terminal):
    full = dict(os.environ)
    full.pop("TERM", None)
    overrides = {"TERM": "xterm"} if terminal is not None else {}
    overrides.update(env or {})
    for name, value in overrides.items():
        if value is None:
            full.pop(name, None)
        else:
            full[name] = value
    return full, overrides


class Running:
    """A started run. `output` is what it has written so far (standard
    output, or the Pty's bytes since the start); wait() ends it."""

    def __init__(self, args, stdin, cwd, env, binary, preexec, user, stdout, terminal,
                 controlling, wrapper):
        self.cwd = cwd
        self.terminal = terminal
        self._pty_start = len(terminal.output) if terminal is not None else 0
        self._typed_start = len(terminal.typed) if terminal is not None else 0
        full_env, overrides = _environment(env, terminal)
        self._record = _record_start(args, stdin, overrides, binary, terminal, wrapper)
        steps = []
        if terminal is not None:
            if stdin not in (b"", None):
                raise ValueError("on a Pty, keys are typed there")
            child_in = terminal.slave
            child_out = terminal.slave if stdout is None else stdout
            if controlling:
                steps.append(_take_terminal)
        else:
            if stdin is None:
                child_in = subprocess.DEVNULL
            elif isinstance(stdin, (bytes, bytearray)):
                child_in = tempfile.TemporaryFile()
                child_in.write(stdin)
                child_in.seek(0)
            else:
                child_in = stdin  # PIPE
            child_out = subprocess.PIPE if stdout is None else stdout
        if preexec is not None:
            steps.append(preexec)
        if user is not None:
            steps.append(lambda: _become(user))

        def child():
            for step in steps:
                step()

        command = list(wrapper or []) + [binary or SIFTONE] + list(args)
        try:
            self.proc = subprocess.Popen(
                command, cwd=cwd, env=full_env, stdin=child_in, stdout=child_out,
                stderr=subprocess.PIPE, preexec_fn=child if steps else None,
                start_new_session=terminal is not None and controlling)
        finally:
            if hasattr(child_in, "close"):
                child_in.close()
        self._out = bytearray()
        self._err = bytearray()
        self._sent = bytearray(stdin if isinstance(stdin, bytes) else b"")
        self._pump_error = None
        self._pump = threading.Thread(target=self._move, daemon=True)
        self._pump.start()
        self.result = None

    def _move(self):
        try:
            self._move_bytes()
        except BaseException as error:  # handed to wait()
            self._pump_error = error

    def _move_bytes(self):
        """Collects standard output and error."""
        selector = selectors.DefaultSelector()
        for stream, sink in ((self.proc.stdout, self._out), (self.proc.stderr, self._err)):
            if stream is not None:
                selector.register(stream, selectors.EVENT_READ, sink)
        while selector.get_map():
            for key, _ in selector.select():
                data = os.read(key.fd, 65536)
                if data:
                    key.data.extend(data)
                else:
                    selector.unregister(key.fileobj)
                    key.fileobj.close()
        selector.close()

    @property
    def pid(self):
        return self.proc.pid

    @property
    def output(self):
        if self.terminal is not None:
            return bytes(self.terminal.output[self._pty_start:])
        return self._out

    def send(self, keys):
        """Writes `keys` to standard input (started with stdin=PIPE)."""
        self._sent += keys
        self.proc.stdin.write(keys)
        self.proc.stdin.flush()

    def close_input(self):
        self.proc.stdin.close()

    def send_signal(self, sig):
        self.proc.send_signal(sig)

    def wait(self, timeout=60, failure=None):
        """Waits for the end and returns the Result; a run still going after
        `timeout` seconds is killed and the test fails with `failure`."""
        if self.result is not None:
            return self.result
        timeout = scaled(timeout)
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            self._pump.join(10)
            raise AssertionError(failure or "the run did not end within %s s; console ends:\n%s"
                                 % (timeout, bytes(self.output[-500:]).decode("latin-1")))
        self._pump.join(30)
        if self._pump_error is not None:
            raise self._pump_error
        if self.terminal is not None:
            self.terminal.settle()
            raw = bytes(self.terminal.output[self._pty_start:])
            typed = bytes(self.terminal.typed[self._typed_start:])
        else:
            raw = bytes(self._out)
            typed = bytes(self._sent)
        self.result = Result(self.proc.returncode, raw, bytes(self._err), self.cwd,
                             terminal=self.terminal is not None)
        if self._record is not None:
            if self._record["stdin"] is not None or self.terminal is not None:
                self._record["stdin"] = typed.hex()
            _record_finish(self._record, self.result.status, self.result.console,
                           self.result.stderr, self.cwd)
        return self.result

    def stop(self):
        """Kills a run that is still going (a test's cleanup)."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def start(args, stdin=b"", cwd=None, files=None, env=None, binary=None, preexec=None,
          user=None, stdout=None, terminal=None, controlling=True, wrapper=None):
    """Starts a run; see the top of this file for the parameters."""
    if cwd is None:
        cwd = make_tempdir()
    write_files(cwd, files)
    return Running(args, stdin, cwd, env, binary, preexec, user, stdout, terminal,
                   controlling, wrapper)


def run(args, stdin=b"", cwd=None, files=None, env=None, timeout=60, binary=None,
        preexec=None, user=None, stdout=None, terminal=None, controlling=True, wrapper=None):
    """Runs to the end and returns the Result; see the top of this file."""
    running = start(args, stdin=stdin, cwd=cwd, files=files, env=env, binary=binary,
                    preexec=preexec, user=user, stdout=stdout, terminal=terminal,
                    controlling=controlling, wrapper=wrapper)
    return running.wait(timeout)


def plain_pty(rows=24, cols=80):
    """A Pty that neither echoes what is typed nor adds a CR to a line end
    (nor takes Ctrl-S and Ctrl-Q as flow control): what a program writes
    there are its own bytes. Start the run with env={"TERM": "dumb"} for a
    console of plain lines."""
    pty = Pty(rows, cols)
    mode = pty.mode()
    mode[0] &= ~(termios.ICRNL | termios.INLCR | termios.IGNCR | termios.IXON)
    mode[1] &= ~termios.OPOST
    mode[3] &= ~(termios.ECHO | termios.ICANON)
    termios.tcsetattr(pty.slave, termios.TCSANOW, mode)
    return pty


def run_typed(args, keys=b"", stops=b"", cwd=None, files=None, env=None, timeout=60,
              binary=None):
    """Runs as a person at a terminal that takes no control sequence
    (TERM=dumb) would: `keys` are typed before the run starts (the keys of
    the record loop, taken one per record, and the answers of the overwrite
    question), and each byte of `stops` once the next pager stop shows (a
    stop throws away the keys typed ahead). The terminal echoes nothing and
    adds no CR to a line end, so Result.console holds the bytes the program
    wrote, as a redirected console held them when its keys came from
    standard input."""
    with plain_pty() as pty:
        if keys:
            # A lone ESC waits for the rest of an escape sequence, which a
            # second ESC ends at once (ESC ESC is Esc and the start of the
            # next key): the record it is taken at does not depend on time.
            pty.type(keys.replace(b"\x1b", b"\x1b\x1b"))
        environment = {"TERM": "dumb"}
        environment.update(env or {})
        running = start(args, cwd=cwd, files=files, env=environment, terminal=pty,
                        binary=binary)
        try:
            for n, key in enumerate(stops):
                wait_for(lambda: running.output.count(PAGER_STOP) > n,
                         what="pager stop %d" % (n + 1))
                pty.type(bytes([key]))
            return running.wait(timeout)
        finally:
            running.stop()


def wait_for(predicate, timeout=20, what="the condition"):
    """Polls `predicate` until it is true."""
    deadline = time.monotonic() + scaled(timeout)
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.01)


# ---------------------------------------------------- the pseudo-terminal

def _take_terminal():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Pty:
    """A pseudo-terminal of `rows` x `cols`. A run started on it (terminal=)
    has the slave as standard input and output and, unless told otherwise,
    as its controlling terminal, with the run in the foreground. What the
    program writes collects in `output`; type() sends keys; mode() is the
    slave's termios state. TOSTOP is off, as in a usual shell."""

    def __init__(self, rows=24, cols=80):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        mode = termios.tcgetattr(self.slave)
        mode[3] &= ~termios.TOSTOP
        termios.tcsetattr(self.slave, termios.TCSANOW, mode)
        self.output = bytearray()
        self.typed = bytearray()
        self._stop = threading.Event()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        while not self._stop.is_set():
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                break
            if not data:
                break
            self.output.extend(data)

    def mode(self):
        return termios.tcgetattr(self.slave)

    def type(self, keys):
        """Sends `keys` as typed on the terminal (b"\\x03" is Ctrl-C)."""
        self.typed += keys
        os.write(self.master, keys)

    def settle(self, quiet=0.05, limit=5):
        """Waits until no output has come for `quiet` seconds (after a run
        has ended its last bytes may still be on their way)."""
        deadline = time.monotonic() + limit
        seen = -1
        while len(self.output) != seen and time.monotonic() < deadline:
            seen = len(self.output)
            time.sleep(quiet)

    def close(self):
        if self.master is None:
            return
        self._stop.set()
        self._reader.join(5)
        os.close(self.master)
        os.close(self.slave)
        self.master = self.slave = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def raw_mode(mode):
    """True for a termios state without ICANON and ECHO."""
    return not (mode[3] & termios.ICANON) and not (mode[3] & termios.ECHO)


# ------------------------------------------------------------- recording

_SEQUENCE = collections.Counter()
_HERE = os.path.abspath(__file__)
# A temporary directory's name, in any letter case (siftone echoes names
# in capitals).
_TMPDIR_RE = re.compile(re.escape(os.fsencode(tempfile.gettempdir())) + rb"/[^/\s\"']+",
                        re.I)


def _calling_test():
    """(test id, file stem) of the running test, or of the first caller
    outside the harness files."""
    frame = sys._getframe(1)
    fallback = None
    while frame is not None:
        owner = frame.f_locals.get("self")
        if isinstance(owner, unittest.TestCase):
            module = sys.modules.get(type(owner).__module__)
            name = getattr(module, "__file__", None) or type(owner).__module__
            return owner.id(), os.path.splitext(os.path.basename(name))[0]
        filename = frame.f_code.co_filename
        if fallback is None and os.path.abspath(filename) != _HERE and \
                not filename.endswith("tmuxpane.py"):
            fallback = (frame.f_code.co_name, os.path.splitext(os.path.basename(filename))[0])
        frame = frame.f_back
    return fallback or ("?", "unknown")


def _latin1(data):
    return (data if isinstance(data, bytes) else os.fsencode(data)).decode("latin-1")


def _record_start(args, stdin, env, binary, terminal, wrapper, kind=None):
    """The record of a run about to start, or None when not recording.
    `env` is the overrides of the environment."""
    directory = os.environ.get(RECORD_VARIABLE)
    if not directory:
        return None
    test, stem = _calling_test()
    _SEQUENCE[test] += 1
    return {
        "directory": directory, "stem": stem,
        "test": test, "seq": _SEQUENCE[test],
        "program": os.path.basename(binary or SIFTONE),
        "terminal": kind or ("pty" if terminal is not None else None),
        "wrapped": bool(wrapper),
        "args": [_latin1(a) for a in args],
        "stdin": None if stdin is None else "",  # the bytes are filled in at the end
        "env": dict(env),
    }


def _file_hashes(cwd):
    hashes = {}
    for root, dirs, names in os.walk(cwd):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(root, name)
            try:
                if not stat.S_ISREG(os.lstat(path).st_mode):
                    continue
                digest = hashlib.sha256()
                with open(path, "rb") as f:
                    for block in iter(lambda: f.read(1 << 20), b""):
                        digest.update(block)
                value = digest.hexdigest()
            except OSError:
                value = None
            hashes[os.path.relpath(path, cwd).replace(os.sep, "/")] = value
    return dict(sorted(hashes.items()))


def _record_finish(record, status, stdout, stderr, cwd):
    tmp = _TMPDIR_RE
    directory, stem = record.pop("directory"), record.pop("stem")
    record["args"] = [tmp.sub(b"<tmpdir>", a.encode("latin-1")).decode("latin-1")
                      for a in record["args"]]
    record["env"] = {name: None if value is None else _latin1(value)
                     for name, value in record["env"].items()}
    line = {key: record[key] for key in ("test", "seq", "program", "terminal", "wrapped",
                                         "args", "stdin")}
    if "keys" in record:
        line["keys"] = record["keys"]
    line["env"] = record["env"]
    line["status"] = status
    line["stdout"] = tmp.sub(b"<tmpdir>", stdout).decode("latin-1")
    line["stderr"] = tmp.sub(b"<tmpdir>", stderr).decode("latin-1")
    line["files"] = _file_hashes(cwd)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, stem + ".jsonl"), "a") as f:
        f.write(json.dumps(line) + "\n")


def record_terminal_run(args, env, keys, status, screen, cwd):
    """Records a tmux run (tests/terminal) when recording is on: `keys` as
    in the record's "keys", `screen` the final rows as text."""
    record = _record_start(args, None, env, None, None, None, kind="tmux")
    if record is None:
        return
    record["keys"] = keys
    _record_finish(record, status, screen.encode("latin-1", "replace"), b"", cwd)


# ------------------------------------------------------------ test cases

class TestCase(unittest.TestCase):
    """A test with its own temporary directory (self.dir)."""
    maxDiff = None

    @property
    def dir(self):
        if getattr(self, "_dir", None) is None:
            self._dir = self.tempdir()
        return self._dir

    def tempdir(self, prefix="siftone-test-"):
        """Another fresh directory, removed after the test."""
        return make_tempdir(prefix, self.addCleanup)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def assertNoSanitizerReport(self, stderr):
        """Standard error holds no sanitizer report and no stray text: at
        most the program's own lines, each beginning with "siftone: " (the
        one line of a failure or refusal, the Linux text hint)."""
        own = re.findall(rb"^siftone: [^\n]*\n", stderr, re.M)
        self.assertLessEqual(len(own), 2, stderr.decode("latin-1", "replace"))
        self.assertEqual(re.sub(rb"^siftone: [^\n]*\n", b"", stderr, flags=re.M), b"",
                         stderr.decode("latin-1", "replace"))

    def small_file_system(self, size="5m"):
        """A tmpfs of `size` mounted for the test (a full disk), unmounted
        after it; or skips the test where none can be mounted."""
        mount = tempfile.mkdtemp(prefix="siftone-tmpfs-")
        self.addCleanup(os.rmdir, mount)
        try:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", mount],
                           check=True, capture_output=True)
        except (OSError, subprocess.CalledProcessError):
            self.skipTest("a small tmpfs cannot be mounted here")
        self.addCleanup(subprocess.run, ["umount", mount], check=False)
        return mount

    def unprivileged_user(self):
        """The (uid, gid) for permission tests, or skips the test."""
        user = unprivileged_user()
        if user is None:
            self.skipTest("cannot drop privileges: no user nobody")
        return user


def crlf(*lines):
    """The bytes of an output file holding `lines` (str or bytes)."""
    out = b""
    for line in lines:
        out += (line.encode("latin-1") if isinstance(line, str) else line) + b"\r\n"
    return out


def came_back(name, runs):
    """The line on standard error after a run of Linux text or NUL records
    whose input was not sorted on its key: `runs` runs came back."""
    return (b"siftone: %s: not sorted on the key: %d %s below the run before; equal keys "
            b"apart are runs of their own (sort the input first, or use /UNSORTED)\n"
            % (name, runs, b"run came back" if runs == 1 else b"runs came back"))


def sanitized_build():
    """True when the binary carries AddressSanitizer or ThreadSanitizer
    (their address-space needs rule out ulimit -v and make peak memory
    meaningless; their runs are slower)."""
    build = os.environ.get("SIFTONE_BUILD")
    if not build:
        return False
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            cache = f.read()
    except OSError:
        return False
    return any(option + ":BOOL=ON" in cache for option in ("SIFTONE_SANITIZE", "SIFTONE_TSAN"))


@functools.lru_cache(maxsize=None)
def timeout_scale():
    """How much longer than on a plain build every wait of the tests may
    take: SIFTONE_TIMEOUT_SCALE when set, 4 under the sanitizers (their
    runs are several times slower), else 1."""
    given = os.environ.get("SIFTONE_TIMEOUT_SCALE")
    if given:
        return max(1.0, float(given))
    return 4.0 if sanitized_build() else 1.0


def scaled(seconds):
    """`seconds` of a wait, scaled for a slower build (timeout_scale())."""
    return seconds * timeout_scale()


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
