#!/usr/bin/env python3
"""Long tablebase wins converted against Stockfish with the same tables.

    bench/tb_conversion.py ENGINE [SECONDS_PER_MOVE]

Torvik (modern search, SyzygyPath at ../shared/data/syzygy/3-4) plays the
winning side of each position below; Stockfish (/usr/games/stockfish, the
same SyzygyPath) defends, at SECONDS_PER_MOVE (0.2) a move each, both through
python-chess. A game is converted when the winner mates before the fifty-move rule,
a repetition or too little material draws it; each position is played once. Every start is checked to be a win with the
tables (python-chess's reader) before it is played.

Prints one line per game and the counts by kind of endgame.
"""
import os
import sys

import chess
import chess.engine
import chess.syzygy

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.abspath(os.path.join(HERE, "..", "..", "shared", "data", "syzygy", "3-4"))

# Long wins: bishop and knight mates, a queen against a rook, a rook against
# a knight (only some of those are wins: each is checked).
POSITIONS = [
    ("KBNvK", "8/8/5k2/8/2K5/3N4/2B5/8 w - - 0 1"),
    ("KBNvK", "8/8/8/4k3/8/8/8/KBN5 w - - 0 1"),
    ("KBNvK", "8/8/3k4/8/8/8/8/2B1KN2 w - - 0 1"),
    ("KBNvK", "7k/8/8/8/8/8/8/NBK5 w - - 0 1"),
    ("KBNvK", "8/8/8/3k4/8/8/8/4KBN1 w - - 0 1"),
    ("KBNvK", "k7/8/8/8/8/8/8/5BNK w - - 0 1"),
    ("KQvKR", "8/8/8/4k3/8/3r4/8/KQ6 w - - 0 1"),
    ("KQvKR", "8/8/3rk3/8/8/8/8/3QK3 w - - 0 1"),
    ("KQvKR", "1r6/8/8/8/3k4/8/8/K6Q w - - 0 1"),
    ("KRvKN", "8/8/8/8/8/2k5/1n6/K3R3 w - - 0 1"),
    ("KRvKN", "8/8/8/8/8/8/kn6/2K4R w - - 0 1"),
    ("KRvKN", "n7/8/1k6/8/8/8/8/4K2R w - - 0 1"),
]


def main():
    exe = os.path.abspath(sys.argv[1])
    per_move = float(sys.argv[2]) if len(sys.argv) > 2 else 0.2
    tables = chess.syzygy.open_tablebase(TABLES)
    torvik = chess.engine.SimpleEngine.popen_uci(exe)
    torvik.configure({"Search": "modern", "SyzygyPath": TABLES})
    stockfish = chess.engine.SimpleEngine.popen_uci("/usr/games/stockfish")
    stockfish.configure({"SyzygyPath": TABLES})
    counts = {}
    try:
        for kind, fen in POSITIONS:
            board = chess.Board(fen)
            if tables.probe_wdl(board) != 2:
                print("%s %s: not a win, skipped" % (kind, fen))
                continue
            winner = board.turn
            result = "not converted"
            while True:
                if board.is_checkmate():
                    result = "mate"
                    break
                if board.is_game_over(claim_draw=True):
                    result = "draw: " + board.outcome(claim_draw=True).termination.name.lower()
                    break
                engine = torvik if board.turn == winner else stockfish
                move = engine.play(board, chess.engine.Limit(time=per_move)).move
                board.push(move)
            ok = result == "mate"
            done, played = counts.get(kind, (0, 0))
            counts[kind] = (done + ok, played + 1)
            print("%s %s: %s after %d plies" % (kind, fen, result, board.ply()))
    finally:
        torvik.quit()
        stockfish.quit()
    for kind, (done, played) in counts.items():
        print("%s: %d of %d converted" % (kind, done, played))


if __name__ == "__main__":
    main()
