#!/usr/bin/env python3
"""Chess960 perft beyond the unit tests: the positions of the shared suite
(../shared/data/suites/chess960.perft) at depth 6 by default, through the
engine's console (setboard, perft). The unit tests check every position to
depth 5; this checks a sample, or all of them, deeper.

    bench/perft960.py BINARY [--depth 6] [--sample 12 | --all] [--seed 1]
"""
import argparse
import os
import random
import subprocess
import sys
import time

SUITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "data", "suites",
                     "chess960.perft")


def read_suite(path):
    records = []
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "id":
            records.append({"id": words[1], "counts": {}})
        elif words[0] == "epd":
            records[-1]["fen"] = " ".join(words[1:]) + " 0 1"
        elif words[0] == "perft":
            records[-1]["counts"][int(words[1])] = int(words[2])
    return records


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("--depth", type=int, default=6)
    parser.add_argument("--sample", type=int, default=12)
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--suite", default=SUITE)
    args = parser.parse_args()
    records = [r for r in read_suite(args.suite) if args.depth in r["counts"]]
    if not args.all:
        records = random.Random(args.seed).sample(records, min(args.sample, len(records)))
    script = "".join("setboard %s\nperft %d\n" % (r["fen"], args.depth) for r in records) + "quit\n"
    start = time.time()
    out = subprocess.run([args.binary], input=script, capture_output=True, text=True, check=True).stdout
    counts = [int(line.split("=")[1]) for line in out.splitlines() if "moves = " in line]
    failures = 0
    for r, n in zip(records, counts):
        expected = r["counts"][args.depth]
        if n != expected:
            failures += 1
            print("FAIL id %s %s: perft %d = %d, expected %d" % (r["id"], r["fen"], args.depth, n, expected))
    if len(counts) != len(records):
        failures += 1
        print("FAIL: %d counts for %d positions" % (len(counts), len(records)))
    total = sum(counts)
    elapsed = time.time() - start
    print("%d positions at depth %d: %d exact, %d nodes in %.1f s (%.0f M nodes/s)"
          % (len(records), args.depth, len(records) - failures, total, elapsed, total / elapsed / 1e6))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
