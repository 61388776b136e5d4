#!/usr/bin/env python3
"""Compares two builds of Torvik on random positions: perft counts and the
search's thinking lines (depth, score, nodes, principal variation) must be
the same, the times aside. For speed work, where every answer must stay.

    bench/compare_builds.py OLD_BINARY NEW_BINARY [--positions N] [--seed S]
                            [--depth D] [--perft P]

The positions are random walks from the start position, made with the old
binary's own move list. Exit status 0 when every answer agrees.
"""
import argparse
import os
import random
import re
import subprocess
import sys


class Console:
    """A console session; each request ends with a ping, whose pong marks the
    end of its answer."""

    def __init__(self, binary):
        # Standard error is read too: no progress lines (their clock readings differ).
        env = {k: v for k, v in os.environ.items() if k != "TORVIK_PROGRESS"}
        self.proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, bufsize=1, env=env)
        self.pings = 0

    def ask(self, *commands):
        self.pings += 1
        pong = f"pong {self.pings}"
        return self.ask_until(list(commands) + [f"ping {self.pings}"], lambda line: line == pong)

    def ask_until(self, commands, last):
        """The lines answering the commands, up to the one `last` accepts."""
        for c in commands:
            self.proc.stdin.write(c + "\n")
        self.proc.stdin.flush()
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("the engine ended")
            line = line.rstrip("\n")
            while line.startswith("> "):  # prompts before the answer
                line = line[2:]
            if last(line):
                return lines
            lines.append(line)

    def close(self):
        self.proc.stdin.write("quit\n")
        self.proc.stdin.close()
        self.proc.wait()


def legal_moves(console):
    # DIV 1 lists each legal move in coordinates (on standard error).
    return [l.split()[0] for l in console.ask("div 1") if re.fullmatch(r"[a-h][1-8][a-h][1-8]\S* 1", l)]


def random_positions(binary, count, rng):
    console = Console(binary)
    console.ask("force")
    fens = []
    while len(fens) < count:
        console.ask("new", "force")
        moves = legal_moves(console)
        for _ in range(rng.randrange(0, 90)):
            console.ask("move " + rng.choice(moves))
            moves = legal_moves(console)
            if not moves:
                break
        fen = [l for l in console.ask("fen") if l.count("/") == 7]
        if moves and fen:  # the engine has a move to search for
            fens.append(fen[0])
    console.close()
    return fens


def answers(binary, fens, depth, perft):
    """Each position's perft count and thinking lines, times taken out."""
    console = Console(binary)
    console.ask("force")
    result = []
    for fen in fens:
        lines = console.ask("force", "setboard " + fen, f"perft {perft}")
        counts = [l for l in lines if l.startswith("moves = ")]
        # A clock too long to matter, so that the depth alone ends the search;
        # the engine thinks once no input is waiting, and ends with its move.
        lines = console.ask_until(["level 0 100 0", "time 600000", f"sd {depth}", "go"], lambda line: line.startswith("move "))
        # A thinking line: depth, score ("+Mate 3" too), time, nodes, variation.
        thinking = [re.sub(r"^(\s*\d+\S*\s+(?:[+-]Mate \d+|\S+))\s+[\d.]+", r"\1", l) for l in lines if re.match(r"^\s*\d+[.&]?\s", l)]
        other = [l for l in lines if not re.match(r"^\s*\d", l) and not l.startswith("dlt:")]
        result.append((fen, counts, thinking, other))
    console.close()
    return result


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("old")
    p.add_argument("new")
    p.add_argument("--positions", type=int, default=100)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--depth", type=int, default=5)
    p.add_argument("--perft", type=int, default=3)
    a = p.parse_args()
    fens = random_positions(a.old, a.positions, random.Random(a.seed))
    old = answers(a.old, fens, a.depth, a.perft)
    new = answers(a.new, fens, a.depth, a.perft)
    differ = [(o, n) for o, n in zip(old, new) if o != n]
    for o, n in differ[:5]:
        print("differs:", o[0])
        for name, x, y in (("perft", o[1], n[1]), ("thinking", o[2], n[2]), ("other", o[3], n[3])):
            if x != y:
                print(f"  {name}\n    old: {x}\n    new: {y}")
    print(f"{len(fens)} positions, perft {a.perft}, search depth {a.depth}: {len(differ)} differ")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
