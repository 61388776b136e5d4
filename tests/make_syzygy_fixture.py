#!/usr/bin/env python3
"""Writes tests/data/syzygy-3-4-moves.txt, the fixture of syzygy_tables.py:
for each endgame of ../shared/data/suites/syzygy-3-4.epd, its FEN, its value
for the side to move (-2 loss, 0 draw, 2 win) and the moves that keep it,
found with python-chess's Syzygy reader on ../shared/data/syzygy/3-4/.

    tests/make_syzygy_fixture.py            (run from the checkout)
"""
import os
import re
import sys

import chess
import chess.syzygy

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.path.join(HERE, "..", "..", "shared", "data")


def main():
    tables = chess.syzygy.open_tablebase(os.path.join(SHARED, "syzygy", "3-4"))
    out = []
    for line in open(os.path.join(SHARED, "suites", "syzygy-3-4.epd")):
        fields = line.split()
        if len(fields) < 4:
            continue
        fen = " ".join(fields[:4]) + " 0 1"
        wdl = int(re.search(r"\bwdl (-?\d)", line).group(1))
        board = chess.Board(fen)
        assert tables.probe_wdl(board) == wdl, fen
        keep = []
        for move in board.legal_moves:
            board.push(move)
            if board.is_checkmate():
                value = -2
            else:
                value = tables.probe_wdl(board)
            board.pop()
            if -value == wdl:
                keep.append(move.uci())
        out.append("%s;%d;%s\n" % (fen, wdl, " ".join(sorted(keep))))
    with open(os.path.join(HERE, "data", "syzygy-3-4-moves.txt"), "w") as f:
        f.writelines(out)
    print("%d positions" % len(out))


if __name__ == "__main__":
    sys.exit(main())
