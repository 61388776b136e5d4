#!/usr/bin/env python3
"""The figures of a match played through xboard with Torvik as the first engine.

    bench/match_report.py OUTDIR INCREMENT_SECONDS

Reads OUTDIR/games.pgn and xboard's debug log OUTDIR/debug.txt (and
OUTDIR/xboard.out) and prints the score, the results and their reasons, the
illegal moves and false claims, the time losses and crashes, and for each game
Torvik's moves, its average time per move and its clock at the end.

The clock comes from the debug log: xboard sends the first engine `time CS`
(its clock in centiseconds) before each of its moves, and logs every line with
its time in milliseconds; a move's time runs from the last line xboard sent
the engine to the engine's `move`. The clock at the end is the last `time`
less the last move's time, plus the increment; the lowest clock is the least
of `time` less the move's time over the game's moves.
"""
import collections
import os
import re
import sys


def games_from_pgn(path):
    text = open(path, errors="replace").read() if os.path.exists(path) else ""
    games = []
    for chunk in re.split(r"\n(?=\[Event )", text):
        tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]', chunk, re.M))
        if "Result" not in tags:
            continue
        body = re.sub(r"^\[.*\]$", "", chunk, flags=re.M)
        m = re.search(r"\{([^}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$", " ".join(body.split()))
        games.append((tags.get("White", "?"), tags.get("Black", "?"), tags["Result"], m.group(1) if m else ""))
    return games


def clocks_from_log(path, inc_ms):
    """Per game of the first engine: (moves, ms per move, clock at the end in ms,
    the lowest clock right after a move in ms)."""
    games, moves, lowest = [], [], None
    last_sent = last_time_cs = None
    line_re = re.compile(r"^(\d+) ([<>])first : (.*)$")
    for line in open(path, errors="replace") if os.path.exists(path) else []:
        m = line_re.match(line)
        if not m:
            continue
        ts, way, text = int(m.group(1)), m.group(2), m.group(3)
        if way == ">":
            if text.startswith("time "):
                last_time_cs = int(text.split()[1])
            elif text.startswith("result"):
                end = last_time_cs * 10 - moves[-1] + inc_ms if moves and last_time_cs is not None else None
                games.append((len(moves), moves, end, lowest))
                moves, last_time_cs, lowest = [], None, None
            last_sent = ts
        elif text.startswith("move ") and last_sent is not None:
            moves.append(ts - last_sent)
            if last_time_cs is not None:
                after = last_time_cs * 10 - moves[-1]
                lowest = after if lowest is None else min(lowest, after)
    return games


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    out, inc_ms = sys.argv[1], round(float(sys.argv[2]) * 1000)
    games = games_from_pgn(os.path.join(out, "games.pgn"))
    debug = os.path.join(out, "debug.txt")
    log = open(debug, errors="replace").read() if os.path.exists(debug) else ""
    xout = os.path.join(out, "xboard.out")
    log_out = open(xout, errors="replace").read() if os.path.exists(xout) else ""

    print(f"Games: {len(games)}")
    score, results = collections.defaultdict(float), collections.Counter()
    for white, black, result, _ in games:
        results[result] += 1
        score[white] += {"1-0": 1, "1/2-1/2": 0.5}.get(result, 0)
        score[black] += {"0-1": 1, "1/2-1/2": 0.5}.get(result, 0)
    for player, points in score.items():
        print(f"{player}: {points:.1f}")
    for result, n in results.items():
        print(f"result {result}: {n}")
    print("Termination reasons:")
    for reason, n in collections.Counter(r for _, _, _, r in games).most_common():
        print(f"{n:7} {reason}")
    illegal = len(re.findall(r"illegal move|false (?:draw|win|mate) claim|forfeit", log, re.I))
    print(f"Illegal moves or false claims in xboard's log: {illegal}")

    # Torvik's name: its own under polyglot, its path under xboard directly.
    def is_torvik(name):
        return "torvik" in name.lower()

    def torvik_lost(white, black, result):
        return (is_torvik(white) and result == "0-1") or (is_torvik(black) and result == "1-0")

    time_losses = sum(1 for w, b, res, reason in games
                      if torvik_lost(w, b, res) and re.search(r"on time|flag fell", reason, re.I))
    crashes = len(re.findall(r"exited unexpectedly", log + log_out, re.I))
    print(f"Torvik's time losses: {time_losses}; engine crashes: {crashes}")

    clocks = clocks_from_log(debug, inc_ms)
    all_moves = [t for _, ts, _, _ in clocks for t in ts]
    for i, (n, ts, end, low) in enumerate(clocks):
        colour = result = ""
        if i < len(games):
            w, b, result, _ = games[i]
            colour = "white" if is_torvik(w) else "black"
        end_text = f"{end / 1000:6.2f} s" if end is not None else "     -"
        avg = f"{sum(ts) / n:5.0f} ms" if n else "    - ms"
        low_text = f"{low / 1000:5.2f} s" if low is not None else "    -"
        print(f"game {i + 1:2} Torvik {colour:5} {result:7}: {n:3} moves, {avg} a move, clock at the end {end_text},"
              f" lowest after a move {low_text}")
    ends = [e for _, _, e, _ in clocks if e is not None]
    lows = [low for _, _, _, low in clocks if low is not None]
    if all_moves:
        print(f"Torvik: {len(all_moves)} moves, {sum(all_moves) / len(all_moves):.0f} ms a move on average, "
              f"longest {max(all_moves)} ms; clock at the end of a game {min(ends) / 1000:.2f} to "
              f"{max(ends) / 1000:.2f} s, {sum(ends) / len(ends) / 1000:.2f} s on average; lowest after a move {min(lows) / 1000:.3f} s")


if __name__ == "__main__":
    main()
