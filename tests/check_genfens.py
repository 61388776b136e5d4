#!/usr/bin/env python3
"""OpenBench's data generation: `ENGINE "genfens N seed S book <None|FILE>" quit`.

    tests/check_genfens.py ENGINE BOOK

Exactly N lines `info string genfens FEN` and nothing else, the same for the
same seed and others for another; every FEN a legal position with moves to
play (checked with python-chess when it is there), from the start or, with a
book, two plies from one of its positions; positions lost at once are drawn
again; bad arguments stop with status 2 and print nothing on standard output.
"""
import os
import subprocess
import sys
import tempfile

try:
    import chess
except ImportError:
    chess = None

PREFIX = "info string genfens "


def genfens(engine, command, *more):
    return subprocess.run([engine, command, *more, "quit"], capture_output=True, text=True, timeout=120)


def fens(engine, command):
    done = genfens(engine, command)
    assert done.returncode == 0 and done.stderr == "", (command, done)
    lines = done.stdout.splitlines()
    assert all(line.startswith(PREFIX) for line in lines), done.stdout
    return [line[len(PREFIX) :] for line in lines]


def placements_two_plies_from(fen):
    board, seen = chess.Board(fen), set()
    for first in list(board.legal_moves):
        board.push(first)
        for second in list(board.legal_moves):
            board.push(second)
            seen.add(board.board_fen())
            board.pop()
        board.pop()
    return seen


def check_legal(fen):
    if chess is None:
        return
    board = chess.Board(fen)
    assert board.is_valid() and not board.is_game_over(), fen


def main():
    engine, book = sys.argv[1], sys.argv[2]
    first = fens(engine, "genfens 24 seed 1 book None")
    assert len(first) == 24 and len(set(first)) > 20, first
    assert fens(engine, "genfens 24 seed 1 book None") == first
    other = fens(engine, "genfens 24 seed 2 book None")
    assert len(other) == 24 and other != first
    assert fens(engine, "genfens 0 seed 1 book None") == []
    for fen in first + other:
        check_legal(fen)
        fields = fen.split()
        assert fields[1] == "w" and fields[5] == "5", fen  # eight plies from the start

    from_book = fens(engine, "genfens 12 seed 3 book " + book)
    assert len(from_book) == 12 and from_book == fens(engine, "genfens 12 book %s seed 3" % book)
    if chess is not None:
        reachable = set()
        for line in open(book):
            fields = line.split()[:4]
            if len(fields) == 4 and "/" in fields[0]:
                reachable |= placements_two_plies_from(" ".join(fields) + " 0 1")
        for fen in from_book:
            check_legal(fen)
            assert chess.Board(fen).board_fen() in reachable, fen

    with tempfile.TemporaryDirectory() as tmp:
        # A book of a won position beside a balanced one: only the balanced one gives openings.
        mixed = os.path.join(tmp, "mixed.epd")
        with open(mixed, "w") as f:
            f.write("4k3/8/8/8/8/8/8/QQ2K3 w - -\n")
            f.write("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -\n")
        for fen in fens(engine, "genfens 8 seed 4 book " + mixed):
            assert fen.split()[0].count("p") >= 7, fen
        empty = os.path.join(tmp, "empty.epd")
        with open(empty, "w") as f:
            f.write("no position here\n")
        for command in (
            "genfens",
            "genfens x seed 1 book None",
            "genfens -3 seed 1 book None",
            "genfens 5 book None",
            "genfens 5 seed one book None",
            "genfens 5 seed 1 book",
            "genfens 5 seed 1 book None colour white",
            "genfens 5 seed 1 book " + os.path.join(tmp, "missing.epd"),
            "genfens 5 seed 1 book " + empty,
        ):
            done = genfens(engine, command)
            assert done.returncode == 2 and done.stdout == "" and ": genfens: " in done.stderr, (command, done)
    print("ok")


if __name__ == "__main__":
    main()
