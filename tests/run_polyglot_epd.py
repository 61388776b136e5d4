#!/usr/bin/env python3
"""Runs polyglot's EPD test mode over one engine binary, as a UCI client.

    run_polyglot_epd.py BINARY SUITE [SECONDS]

polyglot starts BINARY, sends it `uci` (which puts the engine in UCI mode) and
searches every record of SUITE for at most SECONDS (default 0.2) with
`go movetime`, stopping early once the best move is found. Passes when polyglot
reported every record, in order, with a search behind it (a depth and a move),
printed its summary `score=N/M` with M the number of records, and saw the
engine end with status 0. How many are solved depends on the machine's speed
and is not checked.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

POLYGLOT_PLACES = ["/usr/games/polyglot"]


def find_polyglot():
    found = shutil.which("polyglot")
    if found:
        return found
    for place in POLYGLOT_PLACES:
        if os.access(place, os.X_OK):
            return place
    return None


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    engine, suite = os.path.abspath(sys.argv[1]), sys.argv[2]
    seconds = sys.argv[3] if len(sys.argv) == 4 else "0.2"
    polyglot = find_polyglot()
    if polyglot is None:
        sys.exit("polyglot is not installed (Debian package polyglot; scripts/bootstrap installs it)")
    with open(suite) as f:
        ids = [re.search(r'\bid\s+"([^"]*)"', line).group(1) for line in f if line.strip()]

    with tempfile.TemporaryDirectory() as work:
        log = os.path.join(work, "polyglot.log")
        # polyglot reads and writes its files relative to the working directory.
        run = subprocess.run(
            [polyglot, "epd-test", "-noini", "-log", "true", "-lf", log, "-ec", engine, "-ed", work,
             "-epd", os.path.abspath(suite), "-max-time", seconds, "-min-time", "0", "-min-depth", "1"],
            cwd=work, capture_output=True, text=True, timeout=120)
        with open(log, errors="replace") as f:
            traffic = f.read()

    faults = []
    if run.returncode != 0:
        faults.append(f"polyglot exited with status {run.returncode}")
    # One line per record: "  N: "id"  OK|--  solved score= ...  pv [D= d, T= ..., N= ...] =moves".
    reported = re.findall(r'^\s*(\d+): "([^"]*)"\s+(?:OK|--)\s.*\[D=\s*(\d+),.*\] =(.*)$', run.stdout, re.M)
    if [(int(n), name) for n, name, _, _ in reported] != list(enumerate(ids, 1)):
        faults.append(f"polyglot reported {[name for _, name, _, _ in reported]}, expected {ids}")
    for n, name, depth, pv in reported:
        if int(depth) < 1 or not pv.split():
            faults.append(f'record {n} "{name}": no search behind it (depth {depth}, pv "{pv.strip()}")')
    summary = re.search(r"^score=(\d+)/(\d+)", run.stdout, re.M)
    if not summary:
        faults.append("no summary line score=N/M")
    elif int(summary.group(2)) != len(ids):
        faults.append(f"summary {summary.group(0)}: expected {len(ids)} positions")
    if "Child exited with status 0." not in traffic:
        ends = [l for l in traffic.splitlines() if "child" in l.lower() or "EOF" in l]
        faults.append("the engine did not end with status 0: " + " | ".join(ends[-3:]))

    if faults:
        print(run.stdout)
        print(run.stderr, file=sys.stderr)
        for fault in faults:
            print("FAIL:", fault)
        sys.exit(1)
    print(summary.group(0), "(solved counts vary with the machine's speed)")


if __name__ == "__main__":
    main()
