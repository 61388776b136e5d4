#!/usr/bin/env python3
"""How an engine does on the mate suite: each position with `go mate N` (N its
`dm`) and with a fixed time, through UCI pipes.

    mate_suite.py [--search classic|modern] [--movetime MS] [--jobs J]
                  [--epd FILE] [--verbose] BINARY

For each position of the suite (tests/data/mates.epd unless --epd says
otherwise), after ucinewgame:
  - `go mate N`: found when the last info line before bestmove scores a mate
    in at most N moves and bestmove is that line's first move. A search
    still running after MATE_WAIT seconds (default 30) is stopped and counts
    as not found;
  - `go movetime MS` (default 1000): shortest when the last info line scores
    the mate in exactly N moves; longer and none are counted apart.
Prints the counts (and, with --verbose, each position's results). The
positions are shared among J engines (default 1) playing at once; more than
the machine's idle cores makes the timed results worse than they are.
"""

import argparse
import concurrent.futures
import os
import queue
import re
import subprocess
import sys
import threading

MATE_WAIT = float(os.environ.get("MATE_WAIT", "30"))
HERE = os.path.dirname(os.path.abspath(__file__))


class Engine:
    def __init__(self, binary, search):
        self.p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.send("uci")
        self.until(lambda l: l == "uciok")
        self.send(f"setoption name Search value {search}")

    def _read(self):
        for line in self.p.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def send(self, text):
        self.p.stdin.write(text + "\n")
        self.p.stdin.flush()

    def until(self, pred, timeout=None):
        got = []
        while True:
            line = self.lines.get(timeout=timeout)
            if line is None:
                raise RuntimeError("the engine ended")
            got.append(line)
            if pred(line):
                return got

    def search(self, fen, go, wait):
        """The last info line's mate in moves (None: no mate), the bestmove,
        the first move of that line, and whether the search ended by itself."""
        self.send("ucinewgame")
        self.send(f"position fen {fen}")
        self.send(go)
        by_itself = True
        try:
            lines = self.until(lambda l: l.startswith("bestmove"), timeout=wait)
        except queue.Empty:
            by_itself = False
            self.send("stop")
            lines = self.until(lambda l: l.startswith("bestmove"))
        infos = [l for l in lines if l.startswith("info") and " pv " in l]
        last = infos[-1] if infos else ""
        m = re.search(r" score mate (-?\d+)(?! (lower|upper)bound)", last)
        pv = last.split(" pv ", 1)[1].split() if last else []
        return (int(m.group(1)) if m else None), lines[-1].split()[1], (pv[0] if pv else None), by_itself

    def quit(self):
        self.send("quit")
        self.p.wait(timeout=10)


def read_suite(path):
    suite = []
    for line in open(path):
        line = line.strip()
        if not line:
            continue
        fields = line.split()
        fen = " ".join(fields[:4]) + " 0 1"
        dm = int(re.search(r"\bdm (\d+);", line).group(1))
        ident = re.search(r'\bid "([^"]*)"', line)
        suite.append((fen, dm, ident.group(1) if ident else fen))
    return suite


def run_share(binary, search, movetime, share):
    e = Engine(binary, search)
    results = []
    for fen, dm, ident in share:
        mate, best, first, by_itself = e.search(fen, f"go mate {dm}", MATE_WAIT)
        found = by_itself and mate is not None and 0 < mate <= dm and best == first
        timed, _, _, _ = e.search(fen, f"go movetime {movetime}", movetime / 1000 + MATE_WAIT)
        results.append((ident, dm, found, mate, timed))
    e.quit()
    return results


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary")
    ap.add_argument("--search", default="modern", choices=("classic", "modern"))
    ap.add_argument("--movetime", type=int, default=1000)
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--epd", default=os.path.join(HERE, "..", "tests", "data", "mates.epd"))
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args()
    suite = read_suite(args.epd)
    shares = [suite[i::args.jobs] for i in range(args.jobs)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = [r for rs in pool.map(lambda s: run_share(args.binary, args.search, args.movetime, s), shares)
                   for r in rs]
    found = shortest = longer = none = 0
    for ident, dm, ok, mate, timed in sorted(results):
        found += ok
        shortest += timed == dm
        longer += timed is not None and timed > dm
        none += timed is None or timed <= 0
        if args.verbose:
            print(f"{ident} dm {dm}: go mate {'found' if ok else 'NOT found'} (mate {mate}); "
                  f"movetime {args.movetime}: mate {timed}")
    n = len(results)
    print(f"{args.search}: go mate N found {found}/{n}; after {args.movetime} ms the shortest mate {shortest}/{n}, "
          f"a longer one {longer}, none {none}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
