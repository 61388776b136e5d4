#!/usr/bin/env python3
"""The table of a gauntlet: one engine's games against each peer.

    bench/gauntlet_report.py ENGINE_NAME PGN...       the table
    bench/gauntlet_report.py --score ENGINE_NAME PGN  the engine's score in percent

Each PGN holds the games against one peer (the other player of its games), as
bench/gauntlet.sh writes them with fastchess. For each peer: games, wins,
draws and losses of ENGINE_NAME, its score, the Elo difference that score
stands for with its 95% error, and the games the engine lost by a fault
(on time, by an illegal move, by leaving the game: fastchess's Termination).
A peer behind bench/xboard_uci.py that resigns shows there as an illegal move
of the peer: those are counted as the peer's resignations, not as faults.
"""
import math
import os
import re
import sys

POINTS = {"1-0": (1.0, 0.0), "0-1": (0.0, 1.0), "1/2-1/2": (0.5, 0.5)}


def games(path):
    text = open(path, errors="replace").read() if os.path.exists(path) else ""
    for chunk in re.split(r"\n(?=\[Event )", text):
        tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]', chunk, re.M))
        if tags.get("Result") in POINTS:
            yield tags


def elo(score):
    return -400 * math.log10(1 / score - 1)


def elo_text(points, scores):
    """The Elo of the mean score with the 95% interval, from the spread of
    the game scores; a score of 0 or 1 has an open end."""
    n = len(scores)
    mean = points / n
    if mean <= 0 or mean >= 1:
        return "-inf" if mean <= 0 else "+inf"
    spread = math.sqrt(sum((s - mean) ** 2 for s in scores) / n / n)
    low, high = max(mean - 1.96 * spread, 1e-6), min(mean + 1.96 * spread, 1 - 1e-6)
    return f"{elo(mean) + 0.0:+.0f} +/- {(elo(high) - elo(low)) / 2:.0f}"  # + 0.0: no "-0"


def tally(engine, path):
    rows = {"peer": "?", "scores": [], "w": 0, "d": 0, "l": 0, "faults": {}, "resigned": 0}
    for tags in games(path):
        white = tags.get("White") == engine
        if not white and tags.get("Black") != engine:
            continue
        rows["peer"] = tags.get("Black") if white else tags.get("White")
        mine = POINTS[tags["Result"]][0 if white else 1]
        rows["scores"].append(mine)
        rows["w" if mine == 1 else "d" if mine == 0.5 else "l"] += 1
        reason = tags.get("Termination", "normal")
        if reason in ("time forfeit", "illegal move", "abandoned"):
            if mine == 0:
                rows["faults"][reason] = rows["faults"].get(reason, 0) + 1
            elif reason == "illegal move":
                rows["resigned"] += 1
    return rows


def main():
    args = sys.argv[1:]
    if args[:1] == ["--score"]:
        if len(args) != 3:
            sys.exit(__doc__)
        scores = tally(args[1], args[2])["scores"]
        print(f"{100 * sum(scores) / len(scores):.1f}" if scores else "50.0")
        return
    if len(args) < 2:
        sys.exit(__doc__)
    engine = args[0]
    print(f"{'peer':32} {'games':>5} {'W/D/L':>11} {'score':>7} {'Elo':>12}  engine faults")
    for path in args[1:]:
        r = tally(engine, path)
        n = len(r["scores"])
        if not n:
            continue
        points = sum(r["scores"])
        faults = ", ".join(f"{k}: {v}" for k, v in r["faults"].items()) or "none"
        if r["resigned"]:
            faults += f" (peer resigned {r['resigned']})"
        wdl = f"{r['w']}/{r['d']}/{r['l']}"
        print(f"{r['peer']:32} {n:5} {wdl:>11} {100 * points / n:6.1f}% {elo_text(points, r['scores']):>12}  {faults}")


if __name__ == "__main__":
    main()
