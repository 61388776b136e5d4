#!/usr/bin/env python3
"""Runs Torvik's command-line tests against one engine binary.

    run_transcripts.py BINARY CASE...      run the named cases
    run_transcripts.py BINARY              run every case in tests/transcripts/

A CASE is a path to a case file, or to its stem (tests/transcripts/ping). The
engine is started as BINARY itself (so argv[0] is BINARY exactly as given), in
a fresh empty temporary directory, and must end within the case's timeout.

Transcript cases: the files of one stem.
    NAME.in       the bytes sent to standard input; the input is then closed
    NAME.out      the exact expected standard output
    NAME.err      the exact expected standard error (absent: it must be empty)
    NAME.status   the expected exit status (absent: 0)
    NAME.timeout  seconds the engine may take (absent: 60)
    NAME.args     the engine's command-line arguments, on one line, split on
                  white space (absent: none)
    NAME.files    files to put in the working directory first, one a line:
                  SOURCE [NAME], SOURCE relative to tests/, NAME its name there
                  (absent: the base name of SOURCE)
    NAME.env      environment settings for the engine, NAME=VALUE one a
                  line; the engine's environment is the runner's less
                  TORVIK_PROGRESS, so that a setting of the caller's
                  changes no case

Protocol cases drive the engine through pipes as an interface would, with the
input kept open between lines:
    NAME.script   one step per line; blank lines and lines starting with '#'
                  are skipped
        send TEXT     write TEXT and a newline to the engine
        repeat N TEXT write TEXT N times and a newline: one long line
        burst TEXT    TEXT is several lines separated by " | ": they are
                      written, each with its newline, in one write, so the
                      engine finds them all waiting once it reads the first
                      (for what the engine does with input already pending)
        part TEXT     write TEXT without a newline: the start of a line whose
                      rest a later step writes, or a last line left unended
        expect TEXT   the next line of standard output, read within the case's
                      timeout, must be TEXT (masks allowed); the last line
                      of the output may lack its newline (a console prompt
                      left when the engine ends)
        until TEXT    output lines are read and passed over until one
                      matches TEXT (masks allowed), within the case's timeout
                      for each line; for output of variable length, such as a
                      search's thinking lines
        silent SECS   no output line may arrive within SECS seconds (for
                      what the engine must not do on its own, e.g. move)
        wait SECS     let SECS seconds pass; what arrives meanwhile is read by
                      the steps that follow
        timed MIN MAX TEXT
                      as until, and the matching line must arrive between MIN
                      and MAX seconds after the last send or burst (for replies
                      that must come at once, or after a time given to search)
        close         close the engine's standard input (a send, for timed
                      and ends)
        rest TEXT     the engine has ended or ends within the case's timeout,
                      and every output line not yet read matches TEXT (masks
                      allowed) and ends with its newline
        exit N        the engine must end by itself (its input is not closed
                      for it) with status N, every output line expected
        ends SECS N   the engine must end by itself within SECS seconds of the
                      last send, with status N; output until then is not read
    NAME.timeout, NAME.files, NAME.env, NAME.args  as above

TORVIK_TEST_THREADS=N in the runner's environment (tests/check_tsan.sh):
the first `send uci` of a protocol case is followed by `setoption name Threads
value N`, and the one line the classic search answers it with is passed over;
the first `send xboard` is followed by `cores N`: the modern searches of
protocol cases run on N threads.

Masks, in expected text (NAME.out, NAME.err, expect lines):
    {{NUM}}       one number: an optional '-', digits, optionally '.' and
                  digits. For clock readings (seconds elapsed, the time column
                  of thinking lines, knps): the field is still required.
    {{PROGRAM}}   BINARY exactly as given (the engine's argv[0]).
    {{MOVE}}      one move in coordinate notation: from- and to-square and
                  an optional promotion letter (e2e4, e7e8Q, e7e8q).
    {{ANY}}       any text, possibly empty, within the line.
Nothing else is special; a mask never spans a line.

A new kind of case is a new suffix: add a runner function and an entry in
RUNNERS.
"""

import difflib
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TEST_THREADS = os.environ.get("TORVIK_TEST_THREADS", "")
CLASSIC_THREADS_LINE = "info string the classic search uses one thread; Threads is for the modern search\n"
DEFAULT_TIMEOUT = 60.0

NUM = r"-?[0-9]+(?:\.[0-9]+)?"
MOVE = r"[a-h][1-8][a-h][1-8][QRBNqrbn]?"
ANY = r"[^\n]*"


class Failure(Exception):
    pass


def line_pattern(expected_line, binary):
    """Regex for one expected line (masks expanded, everything else literal)."""
    parts = re.split(r"(\{\{NUM\}\}|\{\{PROGRAM\}\}|\{\{MOVE\}\}|\{\{ANY\}\})", expected_line)
    out = []
    for part in parts:
        if part == "{{NUM}}":
            out.append(NUM)
        elif part == "{{MOVE}}":
            out.append(MOVE)
        elif part == "{{ANY}}":
            out.append(ANY)
        elif part == "{{PROGRAM}}":
            out.append(re.escape(binary))
        else:
            out.append(re.escape(part))
    return re.compile("".join(out), re.DOTALL)


def line_matches(expected_line, actual_line, binary):
    return line_pattern(expected_line, binary).fullmatch(actual_line) is not None


def compare(what, expected, actual, binary):
    """Raises Failure with a diff unless `actual` matches `expected` exactly."""
    exp = expected.splitlines(keepends=True)
    act = actual.splitlines(keepends=True)
    # Where an expected line matches, show the actual one, so the diff points
    # at the lines that really differ.
    shown = []
    for i, e in enumerate(exp):
        a = act[i] if i < len(act) else None
        shown.append(a if a is not None and line_matches(e, a, binary) else e)
    if len(exp) == len(act) and shown == act:
        return
    diff = difflib.unified_diff([repr(s) + "\n" for s in shown],
                                [repr(s) + "\n" for s in act],
                                "expected " + what, "actual " + what)
    raise Failure("".join(diff))


def read_text(path, default=None):
    if not os.path.exists(path):
        return default
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "surrogateescape")


def case_timeout(stem):
    text = read_text(stem + ".timeout")
    return float(text) if text else DEFAULT_TIMEOUT


def engine_env(stem):
    env = {k: v for k, v in os.environ.items() if k != "TORVIK_PROGRESS"}
    for line in (read_text(stem + ".env") or "").splitlines():
        name, eq, value = line.partition("=")
        if eq and not name.startswith("#"):
            env[name.strip()] = value
    return env


def case_args(stem):
    return (read_text(stem + ".args") or "").split()


def lay_out_files(stem, cwd):
    for line in (read_text(stem + ".files") or "").splitlines():
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        source = os.path.join(HERE, words[0])
        name = words[1] if len(words) > 1 else os.path.basename(words[0])
        shutil.copyfile(source, os.path.join(cwd, name))


class Engine:
    """The engine under test on pipes; output lines are collected by reader
    threads so that a reply can be waited for with a timeout."""

    def __init__(self, binary, cwd, env, args=()):
        self.proc = subprocess.Popen([binary] + list(args), executable=os.path.abspath(binary), cwd=cwd, env=env,
                                     stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        self.err = []
        self.threads_set = False  # TEST_THREADS sent after the first uci
        self.threads_answer = False  # the classic search's answer to it yet to be passed over
        self._out_reader = threading.Thread(target=self._read_out, daemon=True)
        self._err_reader = threading.Thread(target=self._read_err, daemon=True)
        self._out_reader.start()
        self._err_reader.start()

    def _read_out(self):
        for raw in iter(self.proc.stdout.readline, b""):
            line = raw.decode("utf-8", "surrogateescape")
            if self.threads_answer and line == CLASSIC_THREADS_LINE:
                self.threads_answer = False
                continue
            self.lines.put(line)
        self.lines.put(None)  # end of output

    def _read_err(self):
        self.err.append(self.proc.stderr.read().decode("utf-8", "surrogateescape"))

    def send(self, text):
        self.sent_at = time.monotonic()
        if TEST_THREADS and not self.threads_set and text.strip().lower() == "uci":
            self.threads_set = self.threads_answer = True
            text += "\nsetoption name Threads value " + TEST_THREADS
        elif TEST_THREADS and not self.threads_set and text.strip().lower() == "xboard":
            self.threads_set = True
            text += "\ncores " + TEST_THREADS
        self.proc.stdin.write(text.encode("utf-8", "surrogateescape") + b"\n")
        self.proc.stdin.flush()

    def send_part(self, text):
        self.sent_at = time.monotonic()
        self.proc.stdin.write(text.encode("utf-8", "surrogateescape"))
        self.proc.stdin.flush()

    def send_together(self, lines):
        self.sent_at = time.monotonic()
        self.proc.stdin.write(b"".join(l.encode("utf-8", "surrogateescape") + b"\n"
                                       for l in lines))
        self.proc.stdin.flush()

    def close(self):
        if not self.proc.stdin.closed:
            self.sent_at = time.monotonic()
            self.proc.stdin.close()

    def read_line(self, timeout):
        """The next output line (with its newline), or None at end of output."""
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            raise Failure("no output line within %.0f s" % timeout)

    def wait(self, timeout):
        """The exit status; the input is left as it is (see close)."""
        try:
            status = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("engine still running after %.0f s" % timeout)
        self._err_reader.join(timeout)
        return status

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def run_transcript(binary, stem, cwd):
    timeout = case_timeout(stem)
    with open(stem + ".in", "rb") as f:
        stdin = f.read()
    try:
        proc = subprocess.run([binary] + case_args(stem), executable=os.path.abspath(binary), cwd=cwd,
                              input=stdin, env=engine_env(stem),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("engine still running after %.0f s" % timeout)
    out = proc.stdout.decode("utf-8", "surrogateescape")
    err = proc.stderr.decode("utf-8", "surrogateescape")
    problems = []
    for what, expected, actual in (("stdout", read_text(stem + ".out", ""), out),
                                   ("stderr", read_text(stem + ".err", ""), err)):
        try:
            compare(what, expected, actual, binary)
        except Failure as f:
            problems.append(str(f))
    want = int(read_text(stem + ".status", "0"))
    if proc.returncode != want:
        problems.append("exit status %d, expected %d" % (proc.returncode, want))
    if problems:
        raise Failure("\n".join(problems))


def run_script(binary, stem, cwd):
    timeout = case_timeout(stem)
    engine = Engine(binary, cwd, engine_env(stem), case_args(stem))
    try:
        for number, raw in enumerate(read_text(stem + ".script").splitlines(), 1):
            if not raw.strip() or raw.startswith("#"):
                continue
            step, _, arg = raw.partition(" ")
            where = "%s.script:%d: " % (os.path.basename(stem), number)
            if step == "send":
                engine.send(arg)
            elif step == "repeat":
                count, _, text = arg.partition(" ")
                engine.send(text * int(count))
            elif step == "burst":
                engine.send_together(arg.split(" | "))
            elif step == "part":
                engine.send_part(arg)
            elif step == "expect":
                got = engine.read_line(timeout)
                if got is None:
                    raise Failure(where + "end of output, expected %r" % arg)
                ending = "\n" if got.endswith("\n") else ""
                if not line_matches(arg + ending, got, binary):
                    raise Failure(where + "got %r, expected %r" % (got, arg))
            elif step in ("until", "timed"):
                if step == "timed":
                    low, high, arg = arg.split(" ", 2)
                passed = []
                while True:
                    try:
                        got = engine.read_line(timeout)
                    except Failure as f:
                        raise Failure(where + "%s, waiting for %r after %r"
                                      % (f, arg, passed[-5:]))
                    if got is None:
                        raise Failure(where + "end of output, waiting for %r after %r"
                                      % (arg, passed[-5:]))
                    if line_matches(arg + "\n", got, binary):
                        break
                    passed.append(got)
                if step == "timed":
                    took = time.monotonic() - engine.sent_at
                    if not float(low) <= took <= float(high):
                        raise Failure(where + "%r came after %.3f s, expected %s to %s s"
                                      % (got, took, low, high))
            elif step == "silent":
                try:
                    got = engine.lines.get(timeout=float(arg))
                except queue.Empty:
                    continue
                raise Failure(where + "got %r, expected nothing" % got)
            elif step == "wait":
                time.sleep(float(arg))
            elif step == "close":
                engine.close()
            elif step == "rest":
                while True:
                    got = engine.read_line(timeout)
                    if got is None:
                        break
                    if not got.endswith("\n") or not line_matches(arg + "\n", got, binary):
                        raise Failure(where + "got %r, expected only lines matching %r" % (got, arg))
            elif step == "ends":
                secs, want = arg.split(" ", 1)
                try:
                    status = engine.proc.wait(timeout=max(0.0, engine.sent_at + float(secs) - time.monotonic()))
                except subprocess.TimeoutExpired:
                    raise Failure(where + "engine still running %s s after the last send" % secs)
                if status != int(want):
                    raise Failure(where + "exit status %d, expected %s" % (status, want))
            elif step == "exit":
                status = engine.wait(timeout)
                rest = []
                while True:
                    line = engine.read_line(timeout)
                    if line is None:
                        break
                    rest.append(line)
                if rest:
                    raise Failure(where + "unexpected output %r" % "".join(rest))
                if status != int(arg):
                    raise Failure(where + "exit status %d, expected %s" % (status, arg))
            else:
                raise Failure(where + "unknown step %r" % step)
    finally:
        engine.kill()
    if engine.err and engine.err[0]:
        raise Failure("unexpected stderr %r" % engine.err[0])


RUNNERS = {".in": run_transcript, ".script": run_script}


def find_cases(args):
    if not args:
        names = sorted(os.listdir(os.path.join(HERE, "transcripts")))
        args = [os.path.join(HERE, "transcripts", n) for n in names
                if os.path.splitext(n)[1] in RUNNERS]
    cases = []
    for arg in args:
        stem, suffix = os.path.splitext(arg)
        if suffix not in RUNNERS:
            stem = arg
            found = [s for s in RUNNERS if os.path.exists(arg + s)]
            if not found:
                sys.exit("no case file for %s" % arg)
            suffix = found[0]
        cases.append((stem, RUNNERS[suffix]))
    return cases


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    binary = argv[1]
    passed = failed = 0
    for stem, runner in find_cases(argv[2:]):
        name = os.path.basename(stem)
        with tempfile.TemporaryDirectory(prefix="torvik-") as cwd:
            try:
                lay_out_files(stem, cwd)
                runner(binary, stem, cwd)
                passed += 1
                print("ok   " + name)
            except Failure as f:
                failed += 1
                print("FAIL " + name + "\n" + str(f))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
