#!/usr/bin/env python3
"""train/spsa.py, the SPSA tuner, with a made-up engine and a made-up fastchess.

    tests/check_spsa.py SPSA [ENGINE]

The fake fastchess logs its arguments and writes a PGN of fixed results. Over
two iterations the settings played are theta +- c_k d, rounded and kept within
the bounds, and theta moves by R_k c_k (W - L) d, towards the side that won; a
run stopped by a failed match goes on, started again, to the very state and
matches of a run never stopped, and the failed match moves nothing; a state
of other settings is refused; --print gives the lines for params.h and the
SPRT; every fault is one line and status 1. ENGINE, a normal build, is
refused as not a tuning build.
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

FAKE_ENGINE = """#!/usr/bin/env python3
import sys
for line in sys.stdin:
    if line.strip() == "uci":
        print("id name Fake")
        print("option name Hash type spin default 16 min 1 max 1024")
        print("option name Move Overhead type spin default 10 min 0 max 5000")
        print("option name Search type combo default classic var classic var modern")
        print("option name Alpha type spin default 100 min 0 max 400")
        print("option name Beta type spin default 3 min 1 max 10")
        print("option name Gamma type spin default -5 min -10 max 10")
        print("uciok", flush=True)
    elif line.strip() == "quit":
        break
"""

# FAKE_SCORES "w,l,d;w,l,d;...": the results of plus in its n-th match (the
# last again after the list); FAKE_MODE fail, empty or short; FAKE_FAIL_AT n:
# the n-th match fails. Every match that does not fail logs its arguments.
FAKE_FASTCHESS = """#!/usr/bin/env python3
import json, os, sys
argv = sys.argv[1:]
log = os.environ["FAKE_LOG"]
calls = len(open(log).read().splitlines()) if os.path.exists(log) else 0
mode = os.environ.get("FAKE_MODE", "")
if mode == "fail" or os.environ.get("FAKE_FAIL_AT") == str(calls + 1):
    print("Fatal; boom")
    sys.exit(1)
with open(log, "a") as f:
    f.write(json.dumps(argv) + "\\n")
pgn = next(a[5:] for a in argv if a.startswith("file=") and a.endswith(".pgn"))
rounds = int(argv[argv.index("-rounds") + 1])
scores = os.environ["FAKE_SCORES"].split(";")
w, l, d = map(int, scores[min(calls, len(scores) - 1)].split(","))
assert w + l + d == 2 * rounds
games = ["1"] * w + ["0"] * l + ["h"] * d
if mode == "empty":
    games = []
if mode == "short":
    games = games[:3]
with open(pgn, "w") as f:
    for i, g in enumerate(games):
        white, black = ("plus", "minus") if i % 2 == 0 else ("minus", "plus")
        plus_white = white == "plus"
        result = {"h": "1/2-1/2", "1": "1-0" if plus_white else "0-1", "0": "0-1" if plus_white else "1-0"}[g]
        f.write(f'[Event "Fastchess Tournament"]\\n[White "{white}"]\\n[Black "{black}"]\\n')
        f.write(f'[Result "{result}"]\\n')
        if i == 0:
            f.write('[Termination "time forfeit"]\\n')
        f.write(f'\\n1. e4 e5 {result}\\n\\n')
print("Finished match")
"""

BOUNDS = {"Alpha": (0, 400), "Beta": (1, 10), "Gamma": (-10, 10)}


class Setup:
    def __init__(self, spsa, folder):
        self.spsa, self.folder = spsa, folder
        self.engine = self.script("engine", FAKE_ENGINE)
        self.fastchess = self.script("fastchess", FAKE_FASTCHESS)
        self.book = os.path.join(folder, "book.epd")
        with open(self.book, "w") as f:
            f.write("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n")

    def script(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
        return path

    def run(self, *args, log="log", env=None, state="state.json"):
        """spsa.py on the fakes; a later --engine, --fastchess or --state in args wins."""
        command = [sys.executable, self.spsa, "--engine", self.engine, "--fastchess", self.fastchess]
        command += ["--book", self.book, "--state", os.path.join(self.folder, state), "--seed", "7", *args]
        environ = dict(os.environ, FAKE_LOG=os.path.join(self.folder, log), TMPDIR=self.folder, **(env or {}))
        return subprocess.run(command, capture_output=True, text=True, timeout=60, env=environ)

    def state(self, name="state.json"):
        with open(os.path.join(self.folder, name)) as f:
            return json.load(f)

    def matches(self, log="log"):
        """Per logged match: ({plus options}, {minus options}), fastchess's
        arguments without the PGN's path (a folder of its own each time)."""
        out = []
        with open(os.path.join(self.folder, log)) as f:
            for line in f:
                argv = json.loads(line)
                sides, side = ({}, {}), None
                for a in argv:
                    if a in ("-engine", "-each"):
                        side = {"-engine": 0 if side is None else 1, "-each": None}[a]
                    elif side is not None and a.startswith("option."):
                        name, value = a[len("option.") :].split("=")
                        sides[side][name] = int(value)
                rest = [a for a in argv if not a.endswith(".pgn")]
                out.append((sides[0], sides[1], rest))
        return out


def expected_gains(name, iterations, k, r_end=0.002):
    lo, hi = BOUNDS[name]
    c = max((hi - lo) / 20, 1)
    big_a = iterations / 10
    a = r_end * (c / iterations**0.101) ** 2 * (big_a + iterations) ** 0.602
    c_k = c / (k + 1) ** 0.101
    return c_k, a / (big_a + k + 1) ** 0.602 / c_k**2


def check_two_iterations(s):
    """The settings played and the steps, by hand; Gamma starts at its bound."""
    start = os.path.join(s.folder, "start.txt")
    with open(start, "w") as f:
        f.write("# from an earlier run\nGamma 10\nAlpha 100.25\n")
    scores = [(5, 1, 2), (0, 3, 5)]
    done = s.run("--iterations", "2", "--pairs", "4", "--start", start, env={"FAKE_SCORES": "5,1,2;0,3,5"})
    assert done.returncode == 0 and done.stderr == "", done
    lines = done.stdout.splitlines()
    assert lines[0].startswith("spsa: 3 parameters, 2 iterations of 4 pairs at 5+0.05, seed 7"), lines
    for line, wld in zip(lines[1:], ("1/2  W-L-D 5-1-2  ", "2/2  W-L-D 0-3-5  ")):
        assert line.startswith("iteration " + wld) and line.endswith("(1 game ended by a fault: time forfeit 1)"), line
    theta = {"Alpha": 100.25, "Beta": 3.0, "Gamma": 10.0}
    matches = s.matches()
    assert len(matches) == 2
    for k, ((plus, minus, argv), (w, l, _)) in enumerate(zip(matches, scores)):
        for side in (plus, minus):
            assert set(side) == set(BOUNDS), side
        for flag in ("-repeat", "tc=5+0.05", "option.Hash=16", "option.Search=modern", "order=random"):
            assert flag in argv, (flag, argv)
        assert argv[argv.index("-rounds") + 1] == "4" and argv[argv.index("-games") + 1] == "2"
        before = dict(theta)
        for name, (lo, hi) in BOUNDS.items():
            c_k, r_k = expected_gains(name, 2, k)
            d = 1 if plus[name] > minus[name] else -1
            assert plus[name] != minus[name], (name, plus, minus)
            for side, sign in ((plus, d), (minus, -d)):
                assert side[name] == math.floor(min(max(theta[name] + sign * c_k, lo), hi) + 0.5), (name, k, side)
            theta[name] = min(max(theta[name] + r_k * c_k * (w - l) * d, lo), hi)
            # Towards the side that won, unless held by a bound.
            moved = theta[name] - before[name]
            assert moved == 0 and theta[name] in (lo, hi) or (moved > 0) == ((w > l) == (d > 0)), (name, k)
    state = s.state()
    assert state["iteration"] == 2 and state["games"] == [5, 4, 7], state
    for name in BOUNDS:
        assert math.isclose(state["theta"][name], theta[name], rel_tol=0, abs_tol=1e-9), (name, state, theta)
    return state


def check_resume(s):
    """Stopped by a failed second match, then run again: the same state and
    the same matches as a run never stopped."""
    args = ("--iterations", "3", "--pairs", "4")
    env = {"FAKE_SCORES": "6,1,1;1,2,5;4,0,4"}
    whole = s.run(*args, log="whole.log", state="whole.json", env=env)
    assert whole.returncode == 0, whole
    cut = s.run(*args, log="cut.log", state="cut.json", env=dict(env, FAKE_FAIL_AT="2"))
    assert cut.returncode == 1 and cut.stderr.count("\n") == 1, cut
    assert cut.stderr.startswith("spsa: fastchess failed in iteration 2 (status 1): Fatal; boom (its output: "), cut
    after_one = s.state("cut.json")
    assert after_one["iteration"] == 1, after_one
    again = s.run(*args, log="cut.log", state="cut.json", env=env)
    assert again.returncode == 0 and "(from iteration 2)" in again.stdout.splitlines()[0], again
    assert s.state("cut.json") == s.state("whole.json")
    assert [m[2] for m in s.matches("cut.log")] == [m[2] for m in s.matches("whole.log")]
    assert again.stdout.splitlines()[1:] == whole.stdout.splitlines()[2:], (again.stdout, whole.stdout)
    # The same command once more only reports; other settings are refused.
    finished = s.run(*args, log="cut.log", state="cut.json", env=env)
    assert finished.returncode == 0 and finished.stdout.startswith("spsa: the run in "), finished
    other = s.run("--iterations", "3", "--pairs", "4", "--tc", "1+0.01", state="cut.json", env=env)
    assert other.returncode == 1 and "other settings: --tc (5+0.05 there, 1+0.01 here)" in other.stderr, other
    return s.state("whole.json")


def check_print(s, state):
    done = subprocess.run(
        [sys.executable, s.spsa, "--print", "--state", os.path.join(s.folder, "whole.json")],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert done.returncode == 0 and done.stderr == "", done
    values = {name: math.floor(state["theta"][name] + 0.5) for name in BOUNDS}
    lines = done.stdout.splitlines()
    w, l, d = state["games"]
    assert lines[0] == f"after 3 of 3 iterations (games W-L-D {w}-{l}-{d} of theta+):", lines
    assert lines[1:4] == [f"X({n}, {values[n]}, {lo}, {hi})" for n, (lo, hi) in BOUNDS.items()], lines
    assert lines[4] == "fastchess options: " + " ".join(f"option.{n}={values[n]}" for n in BOUNDS), lines
    defaults = {"Alpha": 100, "Beta": 3, "Gamma": -5}
    changed = ";".join(f"option.{n}={values[n]}" for n in BOUNDS if values[n] != defaults[n])
    if changed:
        assert lines[5] == "SPRT against the defaults:", lines
        sprt = f'  NEW_OPTS="option.Search=modern;{changed}" OLD_OPTS="option.Search=modern" bench/sprt.sh '
        assert lines[6].startswith(sprt), lines


def check_faults(s, normal_engine):
    start = os.path.join(s.folder, "bad_start.txt")
    with open(start, "w") as f:
        f.write("Beta 11\n")
    scores = {"FAKE_SCORES": "4,2,2"}
    cases = [
        (["--engine", os.path.join(s.folder, "missing")], {}, "spsa: no engine at "),
        (["--fastchess", os.path.join(s.folder, "missing")], {}, "spsa: no fastchess at "),
        (["--params", "Alpha,Bogus,Hash"], {}, "spsa: unknown parameters Bogus, Hash (the engine's: Alpha, Beta, "),
        (["--start", start], {}, "spsa: " + start + ":1: Beta 11 is outside [1, 10]"),
        (["--state", os.path.join(s.folder, "no", "state.json")], {}, "spsa: cannot write the state "),
        ([], dict(scores, FAKE_MODE="fail"), "spsa: fastchess failed in iteration 1 (status 1): Fatal; boom"),
        ([], dict(scores, FAKE_MODE="empty"), "spsa: the match played no games in iteration 1"),
        ([], dict(scores, FAKE_MODE="short"), "spsa: the match played 3 games of 8 in iteration 1"),
    ]
    if normal_engine:
        cases.append((["--engine", normal_engine], {}, "spsa: the engine " + normal_engine + " is not a tuning build"))
    for args, env, said in cases:
        done = s.run("--iterations", "2", "--pairs", "4", *args, env=env, state="fault.json", log="fault.log")
        assert done.returncode == 1 and done.stdout.count("\n") <= 1, (args, env, done)
        assert done.stderr.startswith(said) and done.stderr.count("\n") == 1, (args, env, said, done.stderr)
        assert not os.path.exists(os.path.join(s.folder, "fault.json")), (args, env)
        # Faults of the command are found before any game.
        assert "FAKE_MODE" in env or not os.path.exists(os.path.join(s.folder, "fault.log")), (args, env)
        if os.path.exists(os.path.join(s.folder, "fault.log")):
            os.unlink(os.path.join(s.folder, "fault.log"))
    missing = subprocess.run([sys.executable, s.spsa, "--print", "--state", os.path.join(s.folder, "none.json")],
                             capture_output=True, text=True, timeout=60)
    assert missing.returncode == 1 and missing.stderr.startswith("spsa: no state at "), missing


def main():
    spsa = sys.argv[1]
    normal_engine = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    if normal_engine:
        reply = subprocess.run([normal_engine], input="uci\nquit\n", capture_output=True, text=True, timeout=60)
        if "option name AspirationWindow " in reply.stdout:
            normal_engine = None  # a tuning build: nothing to refuse
    folder = tempfile.mkdtemp(prefix="check_spsa-")
    try:
        s = Setup(spsa, folder)
        check_two_iterations(s)
        state = check_resume(s)
        check_print(s, state)
        check_faults(s, normal_engine)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("spsa: all checks passed")


if __name__ == "__main__":
    main()
