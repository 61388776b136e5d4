#!/usr/bin/env python3
"""Makes the mate suite (tests/data/mates.epd) from games that end in mate.

    make_mate_suite.py OUT.epd GAMES.pgn [GAMES.pgn ...]

Every game of the PGN files that ends in checkmate gives the positions 3, 5,
7 and 9 plies before the mate (the mating side to move). Each is put to a
reference engine (Stockfish, /usr/games/stockfish unless STOCKFISH says
otherwise) at depth 30 with at most 3 s, then, since that may settle on a
longer mate than there is, for each shorter mate in turn (`go mate N - 1`,
10 s) until none is found; a position is kept when it proves a mate for the
side to move in 2 moves or more. A position met twice is kept
once. The positions are taken in an order shuffled with a fixed seed until
MAX (default 100) are kept. Each line is the position with `dm N;` (Stockfish's mate
distance, in moves) and an `id`.

The games were Torvik's own, made with fastchess at 2 s + 0.05 s from the
UHO book, the modern search against the classic and against itself:

    fastchess -engine cmd=torvik name=m option.Search=modern \\
              -engine cmd=torvik name=c -each tc=2+0.05 proto=uci \\
              -openings file=UHO_4060_v2.epd format=epd order=random \\
              -rounds 40 -games 2 -concurrency 3 -pgnout file=mates.pgn

Needs python-chess.
"""

import concurrent.futures
import os
import random
import sys

import chess
import chess.engine
import chess.pgn

PLIES_BEFORE = (3, 5, 7, 9)
MAX = int(os.environ.get("MAX", "100"))
STOCKFISH = os.environ.get("STOCKFISH", "/usr/games/stockfish")
WORKERS = int(os.environ.get("WORKERS", "3"))


def candidates(paths):
    """Positions a few plies before each game's mate, once each, in order."""
    seen = set()
    out = []
    for path in paths:
        with open(path) as f:
            while True:
                game = chess.pgn.read_game(f)
                if game is None:
                    break
                boards = [game.board()]
                for move in game.mainline_moves():
                    b = boards[-1].copy(stack=False)
                    b.push(move)
                    boards.append(b)
                if not boards[-1].is_checkmate():
                    continue
                for back in PLIES_BEFORE:
                    if back < len(boards):
                        b = boards[-1 - back]
                        key = b.epd()
                        if key not in seen:
                            seen.add(key)
                            out.append(b)
    return out


def mate_in_one(board):
    for move in board.legal_moves:
        board.push(move)
        mate = board.is_checkmate()
        board.pop()
        if mate:
            return True
    return False


def mate_distance(board):
    """Stockfish's mate in N moves for the side to move, or None. A search to
    a depth may settle on a longer mate than there is, so once one is found
    each shorter one is asked for (`go mate N - 1`, 10 s) until none is."""
    with chess.engine.SimpleEngine.popen_uci(STOCKFISH) as sf:
        sf.configure({"Threads": 1, "Hash": 64})
        score = sf.analyse(board, chess.engine.Limit(depth=30, time=3.0))["score"].pov(board.turn)
        if not score.is_mate() or score.mate() <= 0:
            return None
        n = score.mate()
        while n > 2:
            shorter = sf.analyse(board, chess.engine.Limit(mate=n - 1, time=10.0))
            s = shorter["score"].pov(board.turn)
            if not s.is_mate() or not 0 < s.mate() < n:
                break
            n = s.mate()
    return 1 if n == 2 and mate_in_one(board) else n


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    boards = candidates(sys.argv[2:])
    random.Random(26).shuffle(boards)
    kept = []
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        for start in range(0, len(boards), WORKERS):
            if len(kept) >= MAX:
                break
            chunk = boards[start:start + WORKERS]
            for b, n in zip(chunk, pool.map(mate_distance, chunk)):
                if n is not None and n >= 2 and len(kept) < MAX:
                    kept.append((b, n))
    kept.sort(key=lambda bn: bn[1])
    with open(sys.argv[1], "w") as out:
        for i, (b, n) in enumerate(kept, 1):
            out.write(b.epd(dm=n, id=f"mate.{i:03d}") + "\n")
    print(f"{len(boards)} positions before mates, {len(kept)} kept", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
