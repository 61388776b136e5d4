#!/usr/bin/env python3
"""Writes tests/data/chess960-random.perft: Chess960 positions reached by random
games from random start positions, castling played whenever the dice allow, with
their perft counts to depth 4 as python-chess counts them. The unit tests check
the engine against the file, so `make test` needs no python-chess.

    tests/gen_960_fixture.py [--count 200] [--seed 960] [--out tests/data/chess960-random.perft]

Half the positions are written with X-FEN castling (KQkq where the rook is the
outermost of its wing), half with Shredder-FEN (the rooks' files). Most keep a
castling right, and many have a castling among their legal moves or just played.
"""
import argparse
import multiprocessing
import random
import sys

try:
    import chess
except ImportError:
    sys.exit("gen_960_fixture.py needs python-chess (import chess)")

DEPTH = 4


def perft(board, depth):
    if depth == 1:
        return board.legal_moves.count()
    total = 0
    for move in board.legal_moves:
        board.push(move)
        total += perft(board, depth - 1)
        board.pop()
    return total


def random_position(rng):
    """A position some random plies into a game, castling taken with odds 2 in 3."""
    board = chess.Board.from_chess960_pos(rng.randrange(960))
    board.chess960 = True
    plies = rng.randrange(4, 50)
    castled = False
    for _ in range(plies):
        moves = list(board.legal_moves)
        if not moves:
            break
        castles = [m for m in moves if board.is_castling(m)]
        # Castling is kept in reach: rook and king moves that spend a right are rarer.
        if castles and rng.random() < 2 / 3:
            move = rng.choice(castles)
        else:
            keep = [m for m in moves if not board.piece_type_at(m.from_square) in (chess.KING, chess.ROOK)]
            move = rng.choice(keep if keep and rng.random() < 0.8 else moves)
        castled = board.is_castling(move)
        board.push(move)
    if board.is_game_over():
        return None
    can_castle = any(board.is_castling(m) for m in board.legal_moves)
    return board, can_castle, castled


def counts(fen):
    board = chess.Board(fen, chess960=True)
    return [perft(board, d) for d in range(1, DEPTH + 1)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--seed", type=int, default=960)
    parser.add_argument("--out", default="tests/data/chess960-random.perft")
    args = parser.parse_args()
    rng = random.Random(args.seed)

    # Positions where a castling can be made, or was just made, fill most of the list.
    chosen, castling = [], 0
    while len(chosen) < args.count:
        found = random_position(rng)
        if not found:
            continue
        board, can_castle, castled = found
        if not (can_castle or castled) and (len(chosen) - castling) * 3 >= len(chosen) + 1:
            continue
        castling += can_castle or castled
        fen = board.shredder_fen() if len(chosen) % 2 else board.fen()
        chosen.append(fen)

    with multiprocessing.Pool(4) as pool:
        results = pool.map(counts, chosen)
    with open(args.out, "w") as out:
        out.write("# Written by tests/gen_960_fixture.py --count %d --seed %d (python-chess %s).\n"
                  % (args.count, args.seed, chess.__version__))
        out.write("# Chess960 positions after random moves with their perft counts.\n\n")
        for i, (fen, found) in enumerate(zip(chosen, results)):
            out.write("id %d\nfen %s\n" % (i, fen))
            for depth, n in enumerate(found, 1):
                out.write("perft %d %d\n" % (depth, n))
            out.write("\n")
    print("%d positions (%d with a castling to make or just made) written to %s" % (len(chosen), castling, args.out))


if __name__ == "__main__":
    main()
