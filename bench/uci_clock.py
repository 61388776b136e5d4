#!/usr/bin/env python3
"""Time use of Torvik in UCI mode, in real games played through pipes.

    bench/uci_clock.py [--tc 10+0.1 | 40/60 | 40/60+0] [--games N] [--opponent stockfish|torvik]
                       [--skill S] [--opp-movetime MS] [--engine PATH] [--pgn FILE]
    bench/uci_clock.py --movetime 50,100,500,1000,2000 [--engine PATH]

The script is the interface: it keeps Torvik's clock exactly as a match runner
does (the time from `go` to `bestmove` off the clock, then the increment; at
"40/60" the next 60 s after every 40 moves, with movestogo), sends
`position startpos moves ...` and `go wtime .. btime .. winc .. binc ..
[movestogo ..]` before every move, and flags Torvik when its clock goes below
zero. Stockfish referees every move (its `go perft 1` lists the legal moves)
and ends the game on mate, stalemate, threefold repetition, the fifty-move rule,
bare kings, or after --max-moves moves (a draw by adjudication). The opponent
is Stockfish at a low skill on a fixed move time (its own clock does not
matter here), or a second Torvik on the same clock as the first.

Per game it prints the result, Torvik's moves, its average and longest time per
move, its clock after its 60th move and at the end, the lowest its clock fell
(right after a move, before the increment), and any flag or illegal move. --movetime plays `go movetime T` on a few positions and prints how long
each search took against T.

Needs the Debian package stockfish (in /usr/games); installs it when missing.
"""
import argparse
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_ENGINE = os.path.join(HERE, "..", "build", "release", "torvik")

# Short openings in coordinates, one per game in turn, so the games differ.
OPENINGS = [
    "e2e4 e7e5 g1f3 b8c6",
    "d2d4 d7d5 c2c4 e7e6",
    "e2e4 c7c5 g1f3 d7d6",
    "d2d4 g8f6 c2c4 g7g6",
    "e2e4 e7e6 d2d4 d7d5",
    "c2c4 e7e5 b1c3 g8f6",
    "e2e4 c7c6 d2d4 d7d5",
    "g1f3 d7d5 g2g3 g8f6",
    "d2d4 d7d5 g1f3 g8f6",
    "e2e4 d7d5 e4d5 d8d5",
]


def find_program(name):
    found = shutil.which(name) or (f"/usr/games/{name}" if os.access(f"/usr/games/{name}", os.X_OK) else None)
    if found:
        return found
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", name], check=True)
    return shutil.which(name) or f"/usr/games/{name}"


class Engine:
    """A UCI engine on pipes; its lines are read by a thread into a queue."""

    def __init__(self, command, name):
        self.name = name
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\r\n"))
        self.lines.put(None)

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def until(self, prefix, timeout):
        """The first line starting with prefix, and the time it arrived; None at
        the end of the output or past the timeout."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return None, time.monotonic()
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None, time.monotonic()
            if line is None:
                return None, time.monotonic()
            if line.startswith(prefix):
                return line, time.monotonic()

    def start_uci(self, options=()):
        self.send("uci")
        if self.until("uciok", 10)[0] is None:
            raise RuntimeError(f"{self.name}: no uciok")
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.new_game()

    def new_game(self):
        self.send("ucinewgame")
        self.send("isready")
        if self.until("readyok", 10)[0] is None:
            raise RuntimeError(f"{self.name}: no readyok")

    def quit(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()
        return self.proc.returncode


class Referee:
    """Stockfish used only for the rules: the legal moves and the FEN of a position."""

    def __init__(self, program):
        self.engine = Engine([program], "referee")
        self.engine.start_uci()

    def look(self, moves):
        e = self.engine
        e.send("position startpos moves " + " ".join(moves) if moves else "position startpos")
        e.send("go perft 1")
        legal = []
        while True:
            line, _ = e.until("", 10)
            if line is None:
                raise RuntimeError("referee stopped answering")
            if line.startswith("Nodes searched"):
                break
            if ": " in line and len(line.split(":")[0]) in (4, 5):
                legal.append(line.split(":")[0])
        e.send("d")
        fen = e.until("Fen: ", 10)[0][5:]
        checkers = e.until("Checkers:", 10)[0][9:].strip()
        return legal, fen, bool(checkers)


def parse_tc(text):
    """(moves per period or 0, base ms, increment ms) from 10+0.1, 40/60 or 40/60+0."""
    moves = 0
    if "/" in text:
        moves, text = text.split("/", 1)
        moves = int(moves)
    base, _, inc = text.partition("+")
    return moves, round(float(base) * 1000), round(float(inc or 0) * 1000)


def bare_kings(fen):
    pieces = [c for c in fen.split()[0] if c.isalpha() and c not in "kK"]
    return not pieces or (len(pieces) == 1 and pieces[0] in "nNbB")


def play_game(index, args, torvik, opponent, referee, tc):
    """One game; Torvik plays white in even games. Returns a dict of figures."""
    period, base, inc = tc
    torvik_white = index % 2 == 0
    clock = {True: base, False: base}  # by colour: True for white
    moves_done = {True: 0, False: 0}
    moves = OPENINGS[index % len(OPENINGS)].split()
    seen = {}
    spent, clock_at_60, min_clock = [], None, base
    flag = illegal = None
    result = reason = None
    torvik.new_game()
    opponent.new_game()
    while result is None:
        legal, fen, in_check = referee.look(moves)
        key = " ".join(fen.split()[:4])
        seen[key] = seen.get(key, 0) + 1
        white = fen.split()[1] == "w"
        if not legal:
            result, reason = ("0-1" if white else "1-0", "mate") if in_check else ("1/2-1/2", "stalemate")
            break
        if seen[key] >= 3:
            result, reason = "1/2-1/2", "repetition"
            break
        if int(fen.split()[4]) >= 100:
            result, reason = "1/2-1/2", "fifty moves"
            break
        if bare_kings(fen):
            result, reason = "1/2-1/2", "material"
            break
        if len(moves) >= 2 * args.max_moves:
            result, reason = "1/2-1/2", f"adjudicated after {args.max_moves} moves"
            break
        mover_is_torvik = white == torvik_white
        engine = torvik if mover_is_torvik else opponent
        engine.send("position startpos moves " + " ".join(moves))
        if mover_is_torvik or args.opponent == "torvik":
            go = f"go wtime {clock[True]} btime {clock[False]} winc {inc} binc {inc}"
            if period:
                go += f" movestogo {period - moves_done[white] % period}"
        else:
            go = f"go movetime {args.opp_movetime}"
        start = time.monotonic()
        engine.send(go)
        line, arrived = engine.until("bestmove", clock[white] / 1000 + 5 if "wtime" in go else 30)
        used = round((arrived - start) * 1000)
        if "wtime" in go:
            clock[white] -= used
            if mover_is_torvik:
                min_clock = min(min_clock, clock[white])
            if clock[white] < 0:
                flag = f"{'white' if white else 'black'} flagged at move {moves_done[white] + 1}"
                result, reason = ("0-1" if white else "1-0"), "time"
                break
            moves_done[white] += 1
            clock[white] += inc
            if period and moves_done[white] % period == 0:
                clock[white] += base
        if line is None:
            result, reason = ("0-1" if white else "1-0"), f"{engine.name} gave no move"
            break
        move = line.split()[1]
        if move not in legal:
            illegal = f"{engine.name} played {move} after {' '.join(moves)}"
            result, reason = ("0-1" if white else "1-0"), "illegal move"
            break
        if mover_is_torvik:
            spent.append(used)
            if moves_done[white] == 60:
                clock_at_60 = clock[white]
        moves.append(move)
    if args.pgn:
        with open(args.pgn, "a") as f:
            w, b = ("Torvik", opponent.name) if torvik_white else (opponent.name, "Torvik")
            f.write(f'[White "{w}"]\n[Black "{b}"]\n[Result "{result}"]\n[Termination "{reason}"]\n\n'
                    f'{" ".join(moves)} {result}\n\n')
    mine = torvik_white
    score = {"1-0": 1.0 if mine else 0.0, "0-1": 0.0 if mine else 1.0}.get(result, 0.5)
    return {
        "result": result, "reason": reason, "score": score, "moves": len(spent),
        "avg": sum(spent) / len(spent) if spent else 0, "max": max(spent) if spent else 0,
        "at60": clock_at_60, "end": clock[torvik_white], "min": min_clock,
        "flag": flag if flag and (flag.startswith("white") == torvik_white or args.opponent == "torvik") else None,
        "opp_end": clock[not torvik_white] if args.opponent == "torvik" else None,
        "illegal": illegal,
    }


def run_games(args):
    tc = parse_tc(args.tc)
    referee = Referee(find_program("stockfish"))
    torvik = Engine([args.engine], "Torvik")
    torvik.start_uci()
    if args.opponent == "torvik":
        opponent = Engine([args.engine], "Torvik-2")
        opponent.start_uci()
    else:
        opponent = Engine([find_program("stockfish")], f"Stockfish-skill{args.skill}")
        opponent.start_uci([("Skill Level", args.skill), ("Threads", 1), ("Hash", 16)])
    if args.pgn:
        open(args.pgn, "w").close()
    print(f"tc {args.tc}: Torvik (UCI) vs {opponent.name}, {args.games} games")
    games = []
    for i in range(args.games):
        g = play_game(i, args, torvik, opponent, referee, tc)
        games.append(g)
        at60 = f"{g['at60'] / 1000:.2f}" if g["at60"] is not None else "-"
        extra = f" opponent clock {g['opp_end'] / 1000:.2f} s" if g["opp_end"] is not None else ""
        print(f"game {i + 1:2}: {'W' if i % 2 == 0 else 'B'} {g['result']:7} {g['reason']:28} moves {g['moves']:3}"
              f"  avg {g['avg']:6.0f} ms  max {g['max']:5} ms  clock@60 {at60:>5} s  end {g['end'] / 1000:6.2f} s"
              f"  min {g['min'] / 1000:5.2f} s{extra}"
              + (f"  FLAG {g['flag']}" if g["flag"] else "") + (f"  ILLEGAL {g['illegal']}" if g["illegal"] else ""),
              flush=True)
    codes = [torvik.quit(), opponent.quit(), referee.engine.quit()]
    total_moves = sum(g["moves"] for g in games)
    long_games = [g for g in games if g["moves"] >= 60]
    print(f"score {sum(g['score'] for g in games):.1f}/{len(games)}; flags {sum(1 for g in games if g['flag'])}; "
          f"illegal moves {sum(1 for g in games if g['illegal'])}; "
          f"engine exit codes {codes[0]}, {codes[1]}")
    print(f"Torvik: {total_moves} moves, average {sum(g['avg'] * g['moves'] for g in games) / max(total_moves, 1):.0f} ms"
          f" a move; games of 60 moves or more: {len(long_games)}, clock at their end "
          + (f"{min(g['end'] for g in long_games) / 1000:.2f} to {max(g['end'] for g in long_games) / 1000:.2f} s"
             if long_games else "-")
          + f"; lowest clock in any game {min(g['min'] for g in games) / 1000:.3f} s")
    return 0 if all(not g["flag"] and not g["illegal"] for g in games) and codes[0] == 0 else 1


POSITIONS = [
    "startpos",
    "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "fen 8/r3bk2/P4p1p/2p1p1p1/2P5/1n5P/2BrRPPB/1R4K1 w - - 0 1",
    "fen 8/5k2/8/3K4/8/8/4P3/8 w - - 0 1",
]


def run_movetime(args):
    torvik = Engine([args.engine], "Torvik")
    torvik.start_uci()
    worst = 0
    for t in [int(x) for x in args.movetime.split(",")]:
        took = []
        for p in POSITIONS:
            torvik.new_game()
            torvik.send("position " + p)
            start = time.monotonic()
            torvik.send(f"go movetime {t}")
            line, arrived = torvik.until("bestmove", t / 1000 + 5)
            took.append(round((arrived - start) * 1000) if line else None)
        worst = max([worst] + [abs(x - t) for x in took if x is not None])
        print(f"go movetime {t:5}: bestmove after " + ", ".join(f"{x} ms" if x is not None else "NONE" for x in took))
    print(f"largest distance from T: {worst} ms")
    torvik.quit()
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--engine", default=DEFAULT_ENGINE)
    p.add_argument("--tc", default="10+0.1")
    p.add_argument("--games", type=int, default=4)
    p.add_argument("--opponent", choices=["stockfish", "torvik"], default="stockfish")
    p.add_argument("--skill", type=int, default=3)
    p.add_argument("--opp-movetime", type=int, default=50)
    p.add_argument("--max-moves", type=int, default=150)
    p.add_argument("--pgn")
    p.add_argument("--movetime")
    args = p.parse_args()
    sys.exit(run_movetime(args) if args.movetime else run_games(args))


if __name__ == "__main__":
    main()
