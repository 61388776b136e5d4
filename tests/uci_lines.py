#!/usr/bin/env python3
"""UCI analysis through pipes, as interfaces use it: the lines of a search
and what they promise.

    uci_lines.py BINARY

Checks, in both searches (the Search option's classic and modern):
  - MultiPV 3: each depth has lines 1, 2, 3 in order, with three different
    first moves; bestmove is line 1's move; fewer legal moves, fewer lines;
  - searchmoves: only the listed moves start the lines and are played;
  - the last info line before bestmove, after a depth, a node limit and
    stop, has depth, score, nodes, nps, hashfull, time and pv, and its pv
    starts with the bestmove;
  - mating lines, on mates in 1, 3 and 5 and a mated position: every
    `score mate N` line has 2N - 1 plies (2|N| when mated) and ends in mate
    (set up at the line's end, the position has no move left: bestmove 0000);
  - go mate N: ends by itself once a mate in at most N moves is found (the
    last line has it, bestmove its first move), with a node limit too; with
    only a longer mate there it runs until stop or movetime; with no legal
    move, bestmove 0000 at once;
  - the shortest mate: the modern search, given nodes enough, reports the
    shortest mate of a few positions where a mate a move longer comes first;
  - UCI_Elo: the option's bounds are taken and clamped, and at the lowest
    level a short game is played with legal moves only, each at once;
  - Threads 4: a node limit counts the nodes of all threads, and they stop
    by 1.3 times the limit.
TORVIK_TEST_THREADS=N (tests/check_tsan.sh) runs every check on N threads.
Exits 0 when every check passes, 1 otherwise, naming each failure.
"""

import os
import queue
import re
import subprocess
import sys
import threading
import time

TIMEOUT = 30.0
TEST_THREADS = os.environ.get("TORVIK_TEST_THREADS", "")
CLASSIC_THREADS_LINE = "info string the classic search uses one thread; Threads is for the modern search"

MATES = [
    # (FEN, moves to mate for the side to move; negative: mated)
    ("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1),
    ("8/8/8/8/8/8/2k5/K5RR w - - 0 1", 3),
    ("8/8/8/8/8/8/4k3/K5RR w - - 0 1", 5),
    ("8/8/8/8/8/6R1/2k5/K6R b - - 1 1", -2),
]

# (FEN, moves to the shortest mate, the mating move when it is the only one)
GO_MATES = [
    ("6K1/1r6/4k3/3n4/8/8/8/8 b - - 0 1", 2, "d5f6"),
    ("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1, "d1d8"),
]
# From the mate suite (FEN, moves to the shortest mate): the modern search
# used to end on a mate one move longer as soon as it had gone twice as deep.
SHORTEST_MATES = [
    ("8/5P2/8/p3K3/2QB4/1p6/k4P2/8 w - - 0 1", 2),
    ("r6k/ppp2rR1/2n1P2p/1b1P1p1N/3Q4/1P6/P5BP/5R1K w - - 0 1", 3),
    ("7Q/1K6/4P3/3N1p2/5Pp1/3k2P1/8/8 w - - 0 1", 4),
    ("8/p5P1/3P1P2/2k1K3/P7/8/8/8 w - - 0 1", 5),
]
# Mate in 3, none shorter.
MATE_IN_3 = "8/8/8/8/8/8/2k5/K5RR w - - 0 1"

failures = []


def fail(what):
    failures.append(what)
    print("FAIL " + what)


class Engine:
    def __init__(self, binary):
        self.p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.threads_answer = bool(TEST_THREADS)
        threading.Thread(target=self._read, daemon=True).start()
        self.send("uci")
        self.until(lambda l: l == "uciok")
        if TEST_THREADS:
            self.send("setoption name Threads value " + TEST_THREADS)

    def _read(self):
        for line in self.p.stdout:
            line = line.rstrip("\n")
            if self.threads_answer and line == CLASSIC_THREADS_LINE:
                self.threads_answer = False  # the answer to TEST_THREADS
                continue
            self.lines.put(line)
        self.lines.put(None)

    def send(self, text):
        self.p.stdin.write(text + "\n")
        self.p.stdin.flush()

    def get(self):
        line = self.lines.get(timeout=TIMEOUT)
        if line is None:
            raise RuntimeError("the engine ended")
        return line

    def until(self, pred):
        """Lines read up to and with the first that pred accepts."""
        got = []
        while True:
            line = self.get()
            got.append(line)
            if pred(line):
                return got

    def search(self, go):
        """The lines of one go, up to and with bestmove."""
        self.send(go)
        return self.until(lambda l: l.startswith("bestmove"))

    def quit(self):
        self.send("quit")
        self.p.wait(timeout=TIMEOUT)


def fields(info):
    """An info line's words as a dict, pv as a list."""
    words = info.split()
    out = {}
    i = 1
    while i < len(words):
        key = words[i]
        if key == "pv":
            out["pv"] = words[i + 1:]
            break
        if key == "score":
            out["score"] = (words[i + 1], int(words[i + 2]))
            i += 3
            while i < len(words) and words[i] in ("lowerbound", "upperbound"):
                out["bound"] = words[i]
                i += 1
            continue
        if key == "string":
            out["string"] = " ".join(words[i + 1:])
            break
        out[key] = words[i + 1]
        i += 2
    return out


def bestmove(lines):
    return lines[-1].split()[1]


def infos(lines):
    return [fields(l) for l in lines if l.startswith("info ") and not l.startswith("info string")]


def check_last_line(name, lines, score=True):
    if not infos(lines):
        fail(f"{name}: no info line before bestmove")
        return
    last = infos(lines)[-1]
    for key in ("depth", "score", "nodes", "nps", "hashfull", "time", "pv"):
        if key not in last and (key != "score" or score):
            fail(f"{name}: the last line has no {key}: {lines[-2]}")
    if last.get("pv", [None])[0] != bestmove(lines):
        fail(f"{name}: the last line's pv does not start with the bestmove: {lines[-2]} / {lines[-1]}")


def check_multipv(e, mode):
    e.send("setoption name MultiPV value 3")
    e.send("ucinewgame")
    e.send("position startpos moves e2e4 e7e5 g1f3")
    lines = e.search("go depth 6")
    by_depth = {}
    for f in infos(lines):
        by_depth.setdefault(int(f["depth"]), []).append(f)
    if sorted(by_depth) != list(range(1, 7)):
        fail(f"{mode} MultiPV 3: depths {sorted(by_depth)}")
    for depth, group in sorted(by_depth.items()):
        group = [f for f in group if f.get("multipv")]
        if depth == 6:
            group = group[:3]  # the last line repeats line 1
        indices = [int(f["multipv"]) for f in group]
        firsts = [f["pv"][0] for f in group]
        if indices != [1, 2, 3] or len(set(firsts)) != 3:
            fail(f"{mode} MultiPV 3, depth {depth}: lines {indices}, first moves {firsts}")
    check_last_line(f"{mode} MultiPV 3", lines)
    line1 = [f for f in infos(lines) if f.get("multipv") == "1"][-1]
    if bestmove(lines) != line1["pv"][0]:
        fail(f"{mode} MultiPV 3: bestmove {bestmove(lines)} is not line 1's {line1['pv'][0]}")
    # Fewer legal moves than lines: as many lines as moves.
    e.send("position fen k7/8/8/8/8/8/1r6/K7 w - - 0 1")
    lines = e.search("go depth 3")
    counts = {f.get("multipv") for f in infos(lines)}
    if counts != {"1"}:
        fail(f"{mode} MultiPV 3 with one legal move: lines {sorted(counts)}")
    e.send("position fen k7/8/8/8/8/8/r7/K7 w - - 0 1")
    lines = e.search("go depth 3")
    counts = {f.get("multipv") for f in infos(lines)}
    if counts != {"1", "2"}:
        fail(f"{mode} MultiPV 3 with two legal moves: lines {sorted(counts)}")
    e.send("setoption name MultiPV value 1")


def check_searchmoves(e, mode):
    e.send("position startpos")
    lines = e.search("go depth 5 searchmoves a2a3 h2h4 e2e5")
    strings = [l for l in lines if l.startswith("info string")]
    if strings != ["info string go searchmoves: 'e2e5' is not a legal move here; left out"]:
        fail(f"{mode} searchmoves: info strings {strings}")
    firsts = {f["pv"][0] for f in infos(lines)}
    if not firsts <= {"a2a3", "h2h4"} or bestmove(lines) not in ("a2a3", "h2h4"):
        fail(f"{mode} searchmoves: first moves {sorted(firsts)}, bestmove {bestmove(lines)}")
    check_last_line(f"{mode} searchmoves", lines)
    # None left: every move.
    lines = e.search("go depth 2 searchmoves e2e5")
    if not bestmove(lines) or bestmove(lines) == "0000":
        fail(f"{mode} searchmoves with none left: {lines[-1]}")


def check_endings(e, mode):
    e.send("ucinewgame")
    e.send("position startpos moves d2d4 d7d5")
    check_last_line(f"{mode} go depth 4", e.search("go depth 4"))
    check_last_line(f"{mode} go nodes 30000", e.search("go nodes 30000"))
    e.send("go infinite")
    time.sleep(0.3)
    e.send("stop")
    check_last_line(f"{mode} go infinite, stop", e.until(lambda l: l.startswith("bestmove")))
    # Cut short early: classic's first iteration ends at a node limit (its
    # line then has a bound, or no score when no root move was scored yet).
    e.send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1")
    for nodes in (1, 100, 200):
        check_last_line(f"{mode} go nodes {nodes}", e.search(f"go nodes {nodes}"), score=False)


def is_mated_at(e, fen, pv):
    """The engine's own word: the position after pv has no move left
    (bestmove 0000)."""
    e.send(f"position fen {fen} moves {' '.join(pv)}")
    lines = e.search("go depth 1")
    return lines[-1] == "bestmove 0000"


def check_mates(e, mode):
    for fen, n in MATES:
        e.send("ucinewgame")
        e.send(f"position fen {fen}")
        # The modern search's network sees these endings as won without a
        # mate in sight, and prunes its way to the mate some plies later.
        lines = e.search("go depth 16" if mode == "classic" else "go depth 24")
        mates = [f for f in infos(lines) if f.get("score", ("", 0))[0] == "mate" and "bound" not in f]
        if not mates:
            fail(f"{mode} {fen}: no mate score")
            continue
        # The classic search finds the shortest mate here; the modern one
        # may settle for a longer one, never a shorter.
        found = mates[-1]["score"][1]
        if found != n if mode == "classic" else abs(found) < abs(n) or found * n < 0:
            fail(f"{mode} {fen}: mate {found}, not {n}")
        for f in mates:
            m = f["score"][1]
            plies = 2 * m - 1 if m > 0 else -2 * m
            if len(f["pv"]) != plies or not is_mated_at(e, fen, f["pv"]):
                fail(f"{mode} {fen}: score mate {m} with a line of {len(f['pv'])} plies that does not mate: "
                     f"{' '.join(f['pv'])}")
        check_last_line(f"{mode} {fen}", lines)


def check_go_mate(e, mode):
    for fen, n, key in GO_MATES:
        for go in (f"go mate {n}", f"go mate {n + 1}", f"go mate {n} nodes 2000000"):
            e.send("ucinewgame")
            e.send(f"position fen {fen}")
            lines = e.search(go)  # ends by itself (else the read times out)
            last = infos(lines)[-1] if infos(lines) else {}
            if last.get("score") != ("mate", n) or "bound" in last or bestmove(lines) != key:
                fail(f"{mode} {fen} {go}: {lines[-2:]}")
            check_last_line(f"{mode} {fen} {go}", lines)
    # Only a longer mate: the search waits for stop, or ends at another limit.
    e.send("ucinewgame")
    e.send(f"position fen {MATE_IN_3}")
    e.send("go mate 1")
    time.sleep(0.5)
    e.send("isready")
    waited = e.until(lambda l: l == "readyok" or l.startswith("bestmove"))
    e.send("stop")
    if waited[-1] != "readyok":
        fail(f"{mode} go mate 1 with a mate in 3: ended before stop: {waited[-2:]}")
    else:
        lines = e.until(lambda l: l.startswith("bestmove"))
        check_last_line(f"{mode} go mate 1, stop", waited + lines)
    for go in ("go mate 1 movetime 300", "go mate 1 nodes 20000", "go mate 1 depth 3"):
        lines = e.search(go)
        check_last_line(f"{mode} {go}", lines)
    # No legal move (stalemate): bestmove 0000 at once.
    e.send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")
    lines = e.search("go mate 2")
    if lines[-1] != "bestmove 0000":
        fail(f"{mode} go mate 2 with no legal move: {lines}")


def check_shortest_mates(e):
    """The modern search with time to spare ends at its node limit (a clock
    far away, so that the clock's rules apply but never end it) on the
    shortest mate. On one thread: a node count shared by several threads
    makes no fixed budget. The budget leaves room: how deep the shortest
    mate of the last position lies depends on the network (one network of
    the same shape needed 3.5M nodes)."""
    if TEST_THREADS:
        e.send("setoption name Threads value 1")
    for fen, n in SHORTEST_MATES:
        e.send("ucinewgame")
        e.send(f"position fen {fen}")
        lines = e.search("go nodes 8000000 movetime 600000")
        last = infos(lines)[-1] if infos(lines) else {}
        if last.get("score") != ("mate", n):
            fail(f"modern {fen}: {last.get('score')}, not the mate in {n}")
        check_last_line(f"modern shortest mate {fen}", lines)
    if TEST_THREADS:
        e.send("setoption name Threads value " + TEST_THREADS)


def check_levels(binary):
    e = Engine(binary)
    e.send("uci")
    options = e.until(lambda l: l == "uciok")
    elo = [l for l in options if l.startswith("option name UCI_Elo ")]
    m = re.fullmatch(r"option name UCI_Elo type spin default (\d+) min (\d+) max (\d+)", elo[0] if elo else "")
    if not m or int(m.group(2)) != 1000 or int(m.group(1)) != int(m.group(3)):
        fail(f"UCI_Elo option: {elo}")
    if "option name UCI_LimitStrength type check default false" not in options:
        fail("no UCI_LimitStrength option")
    e.send("setoption name UCI_LimitStrength value true")
    e.send("setoption name UCI_Elo value 10")  # below the lowest: the lowest
    e.send("ucinewgame")
    moves = []
    for _ in range(30):
        e.send("position startpos moves " + " ".join(moves))
        e.send("isready")
        e.until(lambda l: l == "readyok")
        start = time.monotonic()
        lines = e.search("go wtime 60000 btime 60000 winc 1000 binc 1000")
        took = time.monotonic() - start
        if [l for l in lines if l.startswith("info string")]:
            fail(f"level 1000: {lines}")
        m = bestmove(lines)
        if m == "0000":
            break
        if took > 1.0:
            fail(f"level 1000: {took:.2f} s for a move")
        check_last_line("level 1000", lines)
        # The engine refuses an illegal move with an info string.
        e.send("position startpos moves " + " ".join(moves + [m]))
        e.send("isready")
        reply = e.until(lambda l: l == "readyok")
        if len(reply) != 1:
            fail(f"level 1000 played {m}, refused: {reply}")
            break
        moves.append(m)
    if len(moves) < 20:
        fail(f"level 1000: only {len(moves)} moves played")
    e.quit()


def check_threads(binary):
    e = Engine(binary)
    e.send("setoption name Search value modern")
    e.send("setoption name Threads value 4")
    e.send("position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8")
    for limit in (20000, 300000):
        lines = e.search(f"go nodes {limit}")
        check_last_line(f"Threads 4, go nodes {limit}", lines)
        nodes = int(infos(lines)[-1]["nodes"])
        if not limit <= nodes <= limit * 13 // 10:
            fail(f"Threads 4, go nodes {limit}: {nodes} nodes searched")
    e.quit()


def main():
    binary = sys.argv[1]
    for mode in ("classic", "modern"):
        e = Engine(binary)
        e.send(f"setoption name Search value {mode}")
        check_multipv(e, mode)
        check_searchmoves(e, mode)
        check_endings(e, mode)
        check_mates(e, mode)
        check_go_mate(e, mode)
        if mode == "modern":
            check_shortest_mates(e)
        e.quit()
    check_levels(binary)
    check_threads(binary)
    print("ok" if not failures else f"{len(failures)} failed")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
