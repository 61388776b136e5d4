#!/usr/bin/env python3
"""bench/xboard_uci.py, the UCI face of the gauntlet's xboard engines, driven
as fastchess drives it, with Fairy-Max behind it (scripts/bootstrap installs it).

    tests/check_xboard_uci.py

A game's first `go` sets the engine up; a position one move further only
passes that move on (the engine is not started afresh); a position that is not
gets a fresh start; the engine's castling in SAN comes out as the king's move.
A position from FEN reaches HoiChess by setboard; Fairy-Max, which has no
setboard, cannot be given one, and the adapter stops rather than play another game.
"""
import importlib.util
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ADAPTER = os.path.join(HERE, "..", "bench", "xboard_uci.py")
FAIRYMAX = "/usr/games/fairymax"
HOICHESS = "/usr/games/hoichess"
FEN = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
MOVE = re.compile(r"^bestmove [a-h][1-8][a-h][1-8][qrbn]?$")


def check_notation():
    spec = importlib.util.spec_from_file_location("xboard_uci", ADAPTER)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    cases = [("O-O", True, "e1g1"), ("o-o-o", True, "e1c1"), ("0-0", False, "e8g8"), ("O-O-O", False, "e8c8"),
             ("e7e8Q", True, "e7e8q"), ("a2a1=n", False, "a2a1n"), ("g1f3", True, "g1f3")]
    for text, white, want in cases:
        got = module.normalise(text, white)
        if got != want:
            sys.exit(f"normalise({text!r}, white={white}) = {got!r}, expected {want!r}")


def start(command, log):
    return subprocess.Popen([sys.executable, ADAPTER, "--log", log, "--"] + command,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            bufsize=1)


def check_fen(tmp):
    """HoiChess gets the FEN by setboard; Fairy-Max makes the adapter stop."""
    log = os.path.join(tmp, "fen.log")
    proc = start([HOICHESS], log)
    out, _ = proc.communicate(f"uci\nucinewgame\nposition fen {FEN} moves f1b5\ngo movetime 200\nquit\n",
                              timeout=30)
    moves = [line for line in out.splitlines() if line.startswith("bestmove")]
    if len(moves) != 1 or not MOVE.match(moves[0]):
        sys.exit(f"HoiChess from a FEN: {out!r}")
    sent = open(log).read()
    if f"> setboard {FEN}\n" not in sent or "> f1b5\n" not in sent:
        sys.exit("the FEN and the move did not reach HoiChess:\n" + sent)
    proc = start(["setarch", "-R", FAIRYMAX], os.path.join(tmp, "fm.log"))
    out, err = proc.communicate(f"uci\nposition fen {FEN}\ngo wtime 1000 btime 1000\n", timeout=30)
    if proc.returncode != 1 or "bestmove" in out or "no setboard" not in err:
        sys.exit(f"Fairy-Max from a FEN: status {proc.returncode}, {out!r}, {err!r}")


def main():
    check_notation()
    for engine in (FAIRYMAX, HOICHESS):
        if not os.path.exists(engine):
            sys.exit(f"{engine} is not installed (scripts/bootstrap installs it)")
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "xboard.log")
        proc = start(["setarch", "-R", FAIRYMAX], log)

        def send(text):
            proc.stdin.write(text + "\n")
            proc.stdin.flush()

        def until(pattern):
            for line in proc.stdout:
                line = line.strip()
                if re.match(pattern, line):
                    return line
            sys.exit(f"the adapter ended before a line matching {pattern!r}")

        clock = "wtime 3000 btime 3000 winc 0 binc 0"
        send("uci")
        until(r"^uciok$")
        send("isready")
        until(r"^readyok$")
        send("ucinewgame")
        send("position startpos moves e2e4")
        send(f"go {clock}")
        first = until(r"^bestmove ").split()[1]
        send(f"position startpos moves e2e4 {first} g1f3")
        send(f"go {clock}")
        second = until(r"^bestmove ")
        # Not one move on from what the engine holds: a fresh start.
        send("position startpos moves d2d4")
        send(f"go {clock}")
        third = until(r"^bestmove ")
        send("quit")
        proc.wait(timeout=10)
        for line in (f"bestmove {first}", second, third):
            if not MOVE.match(line):
                sys.exit(f"not a move in UCI notation: {line!r}")
        sent = [line.rstrip("\n").split(" ", 2)[2] for line in open(log) if line.split(" ", 2)[1] == ">"]
        news = sent.count("new")
        if news != 2:
            sys.exit(f"'new' sent {news} times, expected 2 (a game's start and the fresh start):\n" + "\n".join(sent))
        if "g1f3" not in sent or sent.index("g1f3") < sent.index("new") or sent.count("e2e4") != 1:
            sys.exit("the reply g1f3 was not passed on alone:\n" + "\n".join(sent))
        if not any(line.startswith("level 0 0:03") for line in sent) or "time 300" not in sent:
            sys.exit("no level or time from the clock:\n" + "\n".join(sent))
        check_fen(tmp)
    print(f"xboard_uci: three moves from Fairy-Max ({first}, {second.split()[1]}, {third.split()[1]})")


if __name__ == "__main__":
    main()
