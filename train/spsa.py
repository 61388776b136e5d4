#!/usr/bin/env python3
"""Tunes the modern search's parameters by SPSA, in games played by fastchess.

    train/spsa.py --engine TUNING_BINARY [--params A,B,...] [--start FILE]
                  [--iterations N] [--pairs N] [--tc TC] [--book FILE]
                  [--concurrency N] [--hash MB] [--r-end R] [--seed S]
                  [--state FILE] [--fastchess PATH]
    train/spsa.py --print --state FILE

The engine is a tuning build (make EXE=path TUNE=1, or CMake's TORVIK_TUNE),
which offers every number of src/search/modern/params.h as a UCI spin option;
all of them are tuned, or those named by --params. They start at their
defaults, or at the values of a --start file (`NAME VALUE` lines, # comments).

Each iteration k (from 0) perturbs every parameter by its own c_k in a random
direction d (+1 or -1), plays --pairs pairs of games (each opening with both
colours) between theta + c_k d and theta - c_k d, and moves theta by
R_k c_k (W - L) d, W and L counted from theta + c_k d's side. As OpenBench
does, with N iterations and A = N / 10:

    c_k = c / (k + 1)^0.101        c = (max - min) / 20, at least 1
    R_k = a_k / c_k^2              a_k = a / (A + k + 1)^0.602

where a is such that the last iteration's R is --r-end: a = r_end c_end^2
(A + N)^0.602. Theta is kept as real numbers within [min, max] and rounded only
when given to the engine.

After every iteration the state (settings, iteration, theta; the random flips
and fastchess's seed follow from --seed and the iteration) is written to the
--state file, atomically: a run that was stopped or killed goes on from where
it stopped when started again with the same command, as if never stopped. A
state made with other settings is refused. At the end, and with --print, the
values are printed as X(...) lines for params.h and as fastchess options for
an SPRT against the defaults (bench/sprt.sh).

A fault (no engine, an engine that is not a tuning build, no fastchess, a
match that failed or did not play all its games) stops the run with one line
on standard error and status 1; theta never moves by a failed match.

Python 3 alone, no packages.
"""
import argparse
import json
import math
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_BOOK = os.path.join(REPO, "..", "shared", "data", "openings", "UHO_4060_v2.epd")

# The session's own spin options, which every build offers: settings of the
# engine, not numbers of the search.
ENGINE_SETTINGS = {"Hash", "Threads", "Move Overhead", "MultiPV", "UCI_Elo", "SyzygyProbeDepth", "SyzygyProbeLimit"}

# The settings of a run that its state must agree with to go on.
RUN_KEYS = ("params", "start", "iterations", "pairs", "tc", "book", "hash", "r_end", "seed")

PLUS, MINUS = "plus", "minus"
POINTS = {"1-0": (1, 0), "0-1": (0, 1), "1/2-1/2": (0.5, 0.5)}
# Games fastchess ended for a fault of an engine: they count as played, and
# are named in the progress line (a setting that crashes or flags shows there).
FAULTS = ("time forfeit", "illegal move", "abandoned", "stalls")


class Fault(Exception):
    """A reason to stop, said in one line."""


# -- the engine ---------------------------------------------------------------


def engine_params(engine):
    """The search parameters a tuning build offers: [(name, default, min, max)]."""
    if not os.path.isfile(engine):
        raise Fault(f"no engine at {engine}")
    try:
        done = subprocess.run([engine], input="uci\nquit\n", capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.SubprocessError) as e:
        raise Fault(f"cannot run the engine {engine}: {e}")
    lines = done.stdout.splitlines()
    if "uciok" not in (line.strip() for line in lines):
        raise Fault(f"the engine {engine} does not answer uci (status {done.returncode})")
    search = [line for line in lines if line.startswith("option name Search type combo")]
    if not search or " var modern " not in search[0] + " ":
        raise Fault(f"the engine {engine} has no modern search (UCI option Search with modern)")
    params = []
    for line in lines:
        m = re.match(r"option name (.+?) type spin default (-?\d+) min (-?\d+) max (-?\d+)\s*$", line)
        if m and m.group(1) not in ENGINE_SETTINGS:
            params.append((m.group(1), int(m.group(2)), int(m.group(3)), int(m.group(4))))
    if not params:
        raise Fault(
            f"the engine {engine} is not a tuning build: it offers no search parameters as UCI options "
            "(build one with make EXE=path TUNE=1 or cmake -DTORVIK_TUNE=ON)"
        )
    return params


def chosen_params(offered, names):
    """The parameters to tune, in the engine's order or --params's."""
    by_name = {p[0]: p for p in offered}
    if names is None:
        return offered
    wanted = list(dict.fromkeys(n.strip() for n in names.split(",") if n.strip()))
    unknown = [n for n in wanted if n not in by_name]
    if unknown:
        raise Fault(
            f"unknown parameter{'s' if len(unknown) > 1 else ''} {', '.join(unknown)} "
            f"(the engine's: {', '.join(by_name)})"
        )
    if not wanted:
        raise Fault("--params names no parameter")
    return [by_name[n] for n in wanted]


def read_start(path, params):
    """Start values from `NAME VALUE` lines; the defaults for the rest."""
    start = {name: float(default) for name, default, _, _ in params}
    bounds = {name: (lo, hi) for name, _, lo, hi in params}
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise Fault(f"cannot read the start file {path}: {e.strerror}")
    for number, line in enumerate(lines, 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        where = f"{path}:{number}"
        if len(words) != 2:
            raise Fault(f"{where}: expected NAME VALUE, not {line.strip()!r}")
        name, text = words
        if name not in bounds:
            raise Fault(f"{where}: {name} is not a parameter being tuned")
        try:
            value = float(text)
        except ValueError:
            raise Fault(f"{where}: {text!r} is not a number")
        lo, hi = bounds[name]
        if not (math.isfinite(value) and lo <= value <= hi):
            raise Fault(f"{where}: {name} {text} is outside [{lo}, {hi}]")
        start[name] = value
    return start


# -- the schedule -------------------------------------------------------------


def schedule(run):
    """Per parameter: c (the first perturbation) and a (the first step's scale)."""
    n = run["iterations"]
    big_a = 0.1 * n
    out = {}
    for name, _, lo, hi in run["params"]:
        c = max((hi - lo) / 20.0, 1.0)
        c_end = c / n**0.101
        out[name] = (c, run["r_end"] * c_end**2 * (big_a + n) ** 0.602)
    return out


def gains(run, k):
    """{name: (c_k, R_k)} of iteration k."""
    big_a = 0.1 * run["iterations"]
    out = {}
    for name, (c, a) in schedule(run).items():
        c_k = c / (k + 1) ** 0.101
        a_k = a / (big_a + k + 1) ** 0.602
        out[name] = (c_k, a_k / c_k**2)
    return out


def flips(run, k):
    """The directions (+1, -1) of iteration k and fastchess's seed for it: from
    the run's seed and k alone, so that a resumed run draws what it would have."""
    rng = random.Random(f"spsa {run['seed']} {k}")
    return {name: rng.choice((-1, 1)) for name, _, _, _ in run["params"]}, rng.randrange(1, 2**31)


def clamp(x, lo, hi):
    return min(max(x, lo), hi)


def engine_value(x):
    return int(math.floor(x + 0.5))


# -- a match ------------------------------------------------------------------


def count_results(pgn, expected):
    """(W, L, D) of PLUS in the games of a PGN, by the players' names, and
    {fault: games} of the games ended by a fault."""
    w = l = d = games = 0
    faults = {}
    for chunk in re.split(r"\n(?=\[Event )", pgn):
        tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]', chunk, re.M))
        if tags.get("Result") not in POINTS or {tags.get("White"), tags.get("Black")} != {PLUS, MINUS}:
            continue
        games += 1
        reason = tags.get("Termination", "")
        if reason in FAULTS:
            faults[reason] = faults.get(reason, 0) + 1
        mine = POINTS[tags["Result"]][0 if tags["White"] == PLUS else 1]
        if mine == 1:
            w += 1
        elif mine == 0:
            l += 1
        else:
            d += 1
    if games == 0:
        raise Fault("the match played no games")
    if games != expected:
        raise Fault(f"the match played {games} games of {expected}")
    return (w, l, d), faults


def book_format(book):
    return "pgn" if book.lower().endswith(".pgn") else "epd"


def why(said):
    """The line of fastchess's output that says why it stopped (with the reason
    it gives on the next line), else its last line."""
    for i, line in enumerate(said):
        if re.search(r"fatal|error|fail|not exist|unrecognized|invalid", line, re.I):
            following = said[i + 1] if i + 1 < len(said) else ""
            return f"{line} {following}" if following.startswith("Reason:") else line
    return said[-1] if said else "no output"


def play(args, run, plus, minus, srand, label):
    """Plays the pairs between the two settings: (W, L, D) of plus, faults.
    fastchess runs in a folder of its own, kept only when a fault names it."""
    work = tempfile.mkdtemp(prefix="spsa-")
    try:
        result = match(args, run, plus, minus, srand, label, work)
    except Fault:
        raise
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    shutil.rmtree(work, ignore_errors=True)
    return result


def match(args, run, plus, minus, srand, label, work):
    pgn_path = os.path.join(work, "games.pgn")
    out_path = os.path.join(work, "fastchess.out")
    command = [args.fastchess]
    for name, values in ((PLUS, plus), (MINUS, minus)):
        command += ["-engine", f"cmd={args.engine}", f"name={name}"]
        command += [f"option.{p}={v}" for p, v in values.items()]
    command += ["-each", "proto=uci", f"tc={run['tc']}", f"option.Hash={run['hash']}", "option.Threads=1"]
    command += ["option.Search=modern"]
    command += ["-openings", f"file={run['book']}", f"format={book_format(run['book'])}", "order=random"]
    command += ["-repeat", "-games", "2", "-rounds", str(run["pairs"]), "-concurrency", str(args.concurrency)]
    command += ["-srand", str(srand), "-pgnout", f"file={pgn_path}"]
    # Adjudicated as bench/sprt.sh's games are.
    command += ["-resign", "movecount=3", "score=400", "twosided=true"]
    command += ["-draw", "movenumber=40", "movecount=8", "score=10"]
    try:
        with open(out_path, "w") as out:
            status = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, stdout=out, stderr=out).returncode
    except OSError as e:
        raise Fault(f"cannot run fastchess {args.fastchess}: {e.strerror}")
    with open(out_path, errors="replace") as f:
        said = [line.strip() for line in f if line.strip()]
    if status != 0:
        raise Fault(f"fastchess failed in {label} (status {status}): {why(said)} (its output: {out_path})")
    try:
        with open(pgn_path, errors="replace") as f:
            pgn = f.read()
    except OSError:
        pgn = ""
    try:
        return count_results(pgn, 2 * run["pairs"])
    except Fault as e:
        raise Fault(f"{e} in {label} (fastchess's output: {out_path})")


# -- the state ----------------------------------------------------------------


def save(path, state):
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".spsa-", dir=folder)
    try:
        with os.fdopen(fd, "w") as f:
            json.dump(state, f, indent=1)
            f.write("\n")
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def load(path):
    try:
        with open(path) as f:
            state = json.load(f)
        state["run"]["params"] = [tuple(p) for p in state["run"]["params"]]
        for key in RUN_KEYS + ("engine",):
            state["run"][key]
        state["iteration"], state["theta"], state["games"]
    except OSError as e:
        raise Fault(f"cannot read the state {path}: {e.strerror}")
    except (ValueError, KeyError, TypeError, AttributeError):
        raise Fault(f"{path} is not a state of this tuner (damaged, or another file)")
    return state


def mismatch(stored, run):
    """The first setting of the command that the stored run differs in, said."""
    names = {"params": "the parameters (names or bounds)", "start": "the start values", "r_end": "--r-end"}
    for key in RUN_KEYS:
        if stored[key] != run[key]:
            if key in names:
                return names[key]
            return f"--{key} ({stored[key]} there, {run[key]} here)"
    return None


# -- output -------------------------------------------------------------------


def report(state):
    run, theta = state["run"], state["theta"]
    w, l, d = state["games"]
    print(f"after {state['iteration']} of {run['iterations']} iterations (games W-L-D {w}-{l}-{d} of theta+):")
    values = {name: engine_value(theta[name]) for name, _, _, _ in run["params"]}
    for name, _, lo, hi in run["params"]:
        print(f"X({name}, {values[name]}, {lo}, {hi})")
    options = [f"option.{name}={v}" for name, v in values.items()]
    print("fastchess options: " + " ".join(options))
    changed = [f"option.{name}={values[name]}" for name, default, _, _ in run["params"] if values[name] != default]
    engine = run["engine"]
    if changed:
        print("SPRT against the defaults:")
        print(
            f'  NEW_OPTS="option.Search=modern;{";".join(changed)}" OLD_OPTS="option.Search=modern" '
            f"bench/sprt.sh {engine} {engine}"
        )
    else:
        print("every value is its default: nothing to test")


def plural(n, word):
    return f"{n} {word}" + ("" if n == 1 else "s")


def progress(run, k, result, faults, before, after):
    scale = {name: c for name, (c, _) in schedule(run).items()}
    moved = sorted(run["params"], key=lambda p: -abs(after[p[0]] - before[p[0]]) / scale[p[0]])[:3]
    parts = [f"{p[0]} {after[p[0]]:.2f} ({after[p[0]] - before[p[0]]:+.2f})" for p in moved]
    w, l, d = result
    if faults:
        said = ", ".join(f"{reason} {n}" for reason, n in faults.items())
        parts.append(f"({plural(sum(faults.values()), 'game')} ended by a fault: {said})")
    print(f"iteration {k + 1}/{run['iterations']}  W-L-D {w}-{l}-{d}  " + "  ".join(parts), flush=True)


# -- the run ------------------------------------------------------------------


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive number")
    return value


def parse_args(argv):
    p = argparse.ArgumentParser(
        description="SPSA tuning of the modern search's parameters with fastchess.",
        epilog="A stopped run goes on where it stopped when run again with the same command.",
    )
    p.add_argument("--engine", help="the tuning build of the engine")
    p.add_argument("--params", help="the parameters to tune, separated by commas (default: all)")
    p.add_argument("--start", help="start values, NAME VALUE a line (default: the engine's defaults)")
    p.add_argument("--iterations", type=positive, default=500, help="iterations of the run (default 500)")
    p.add_argument("--pairs", type=positive, default=8, help="pairs of games an iteration (default 8)")
    p.add_argument("--tc", default="5+0.05", help="time control in fastchess's form (default 5+0.05)")
    p.add_argument("--book", default=DEFAULT_BOOK, help="openings, .epd or .pgn (default UHO_4060_v2.epd)")
    p.add_argument("--concurrency", type=positive, default=4, help="games at a time (default 4)")
    p.add_argument("--hash", type=positive, default=16, help="hash in MB (default 16)")
    p.add_argument("--r-end", type=float, default=0.002, help="R of the last iteration (default 0.002)")
    p.add_argument("--seed", type=int, help="seed of the random flips (default: drawn, kept in the state)")
    p.add_argument("--state", default="spsa.json", help="the state file (default spsa.json)")
    p.add_argument("--fastchess", help="the fastchess binary (default: the one on PATH)")
    p.add_argument("--print", action="store_true", help="print the values of the state and stop")
    args = p.parse_args(argv)
    if not (args.r_end > 0 and math.isfinite(args.r_end)):
        p.error("--r-end must be a positive number")
    return args


def prepare(args):
    """The run the command describes, and its state (a new one or the stored one)."""
    if args.engine is None:
        raise Fault("no engine: name the tuning build with --engine")
    args.engine = os.path.abspath(args.engine)
    stored = load(args.state) if os.path.exists(args.state) else None
    folder = os.path.dirname(os.path.abspath(args.state))
    if not (os.path.isdir(folder) and os.access(folder, os.W_OK | os.X_OK)):
        raise Fault(f"cannot write the state {args.state}: no folder {folder} to write in")
    params = chosen_params(engine_params(args.engine), args.params)
    start = read_start(args.start, params) if args.start else {p[0]: float(p[1]) for p in params}
    if not os.path.isfile(args.book):
        raise Fault(f"no opening book at {args.book}")
    seed = args.seed
    if seed is None:
        seed = stored["run"]["seed"] if stored else random.SystemRandom().randrange(2**31)
    run = {
        "params": params,
        "start": start,
        "iterations": args.iterations,
        "pairs": args.pairs,
        "tc": args.tc,
        "book": os.path.realpath(args.book),
        "hash": args.hash,
        "r_end": args.r_end,
        "seed": seed,
        "engine": args.engine,
    }
    if stored:
        different = mismatch(stored["run"], run)
        if different:
            raise Fault(f"the state {args.state} is of a run with other settings: {different} (name another --state)")
        stored["run"]["engine"] = args.engine
        return run, stored
    return run, {"run": run, "iteration": 0, "theta": dict(start), "games": [0, 0, 0]}


def find_fastchess(args):
    path = args.fastchess or shutil.which("fastchess")
    if not path:
        raise Fault("fastchess not found: put it on PATH or name it with --fastchess")
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise Fault(f"no fastchess at {path}")
    args.fastchess = os.path.abspath(path)


def tune(args):
    run, state = prepare(args)
    find_fastchess(args)
    if state["iteration"] >= run["iterations"]:
        print(f"spsa: the run in {args.state} is finished")
        report(state)
        return
    n = run["iterations"]
    print(
        f"spsa: {plural(len(run['params']), 'parameter')}, {plural(n, 'iteration')} of "
        f"{plural(run['pairs'], 'pair')} at {run['tc']}, seed {run['seed']}, state {args.state}"
        + (f" (from iteration {state['iteration'] + 1})" if state["iteration"] else ""),
        flush=True,
    )
    bounds = {name: (lo, hi) for name, _, lo, hi in run["params"]}
    while state["iteration"] < run["iterations"]:
        k = state["iteration"]
        theta = state["theta"]
        step = gains(run, k)
        delta, srand = flips(run, k)
        plus, minus = {}, {}
        for name, (lo, hi) in bounds.items():
            c_k = step[name][0]
            plus[name] = engine_value(clamp(theta[name] + c_k * delta[name], lo, hi))
            minus[name] = engine_value(clamp(theta[name] - c_k * delta[name], lo, hi))
        (w, l, d), faults = play(args, run, plus, minus, srand, f"iteration {k + 1}")
        after = {}
        for name, (lo, hi) in bounds.items():
            c_k, r_k = step[name]
            after[name] = clamp(theta[name] + r_k * c_k * (w - l) * delta[name], lo, hi)
        state["theta"] = after
        state["iteration"] = k + 1
        state["games"] = [a + b for a, b in zip(state["games"], (w, l, d))]
        try:
            save(args.state, state)
        except OSError as e:
            raise Fault(f"cannot write the state {args.state} after iteration {k + 1}: {e.strerror}")
        progress(run, k, (w, l, d), faults, theta, after)
    report(state)


def stop(signum, frame):
    raise KeyboardInterrupt


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    # Killed, as by Ctrl-C: fastchess is stopped with the match, which counts for nothing.
    signal.signal(signal.SIGTERM, stop)
    try:
        if args.print:
            if not os.path.exists(args.state):
                raise Fault(f"no state at {args.state} to print")
            report(load(args.state))
        else:
            tune(args)
    except Fault as e:
        print(f"spsa: {e}", file=sys.stderr)
        sys.exit(1)
    except KeyboardInterrupt:
        print(f"spsa: stopped; the same command goes on where it stopped (state {args.state})", file=sys.stderr)
        sys.exit(130)


if __name__ == "__main__":
    main()
