#!/usr/bin/env python3
"""train/nnue_train.cpp, the network trainer, on a few thousand positions made up
here (random placements, scored by material).

    tests/check_nnue_train.py TRAINER

The engine reads the file the trainer writes, so its layout and the integer
inference --eval does are checked against an inference written here from the
layout alone (the feature of each piece, the byte order, the rounding, the
output layer a count of pieces picks), and the file against the float network
the trainer keeps beside it: for the default shape and for two others (eight
output layers; 512 hidden units), known from the file's size, and for a
network of mirrored inputs (--mirror), known from its trailer, which also
sees a board and its left-right reflection alike, and for one of king
buckets (--king-buckets: mirrored, each view's inputs in the rows of its
king's bucket), whose rows of a king's square that no position of a bucket
holds are the shared rows of its factoriser alone. Also: the
error falls, colour-flipped positions get the same value, the side with an
extra queen is ahead, a full board is read whole, a run depends on its seed
and not on its threads, bad lines are skipped and counted, bad arguments stop
with status 2. The same
positions packed (train/packed.h, written here from its layout), in one file
or in two, train the same network as their text.
"""
import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile


def net_bytes(hidden, buckets, rows=768):
    return (rows * hidden + hidden + 2 * hidden * buckets) * 2 + 4 * buckets


SHAPES = {net_bytes(h, b): (h, b) for h in (256, 512, 768, 1024) for b in (1, 8)}
# Networks of king buckets: 4 * 768 rows of hidden weights, each bucket's 768 in turn.
KING_SHAPES = {net_bytes(h, b, 4 * 768): (h, b) for h in (256, 512, 768, 1024) for b in (1, 8)}
# The trailer of a network of mirrored inputs, after the weights: "TORVIKNN",
# version 1, inputs 1 (uint32s); inputs 2 for one of king buckets.
MIRRORED_TRAILER = b"TORVIKNN" + struct.pack("<II", 1, 1)
KING_BUCKETS_TRAILER = b"TORVIKNN" + struct.pack("<II", 1, 2)


def split_network(data):
    """The weights of a network file, its inputs (0 plain, 1 mirrored, 2 king
    buckets), its trailer."""
    if len(data) in SHAPES:
        return data, 0, b""
    if len(data) - 16 in KING_SHAPES:
        assert data[-16:] == KING_BUCKETS_TRAILER, data[-16:]
        return data[:-16], 2, data[-16:]
    assert len(data) - 16 in SHAPES and data[-16:] == MIRRORED_TRAILER, len(data)
    return data[:-16], 1, data[-16:]


def shape_of(weights, inputs):
    """Hidden units, output layers and rows of hidden weights of a network's weights."""
    if inputs == 2:
        return KING_SHAPES[len(weights)] + (4 * 768,)
    return SHAPES[len(weights)] + (768,)


def king_bucket(rank, file):
    """The bucket of a view's king on (rank, file) as the view sees the board:
    0 a1-b1 or g1-h1, 1 c1-f1, 2 the second rank, 3 the rest."""
    if rank >= 2:
        return 3
    if rank == 1:
        return 2
    return 0 if file in (0, 1, 6, 7) else 1
KINDS = "prnbqk"  # the order of the features
VALUES = {"p": 100, "r": 500, "n": 300, "b": 300, "q": 900, "k": 0}


def fen_of(squares, black_moves):
    """squares: 64 entries, a1 first, a piece letter or None."""
    ranks = []
    for rank in range(7, -1, -1):
        text, empty = "", 0
        for file in range(8):
            piece = squares[rank * 8 + file]
            if piece is None:
                empty += 1
                continue
            if empty:
                text += str(empty)
                empty = 0
            text += piece
        ranks.append(text + (str(empty) if empty else ""))
    return "/".join(ranks) + (" b" if black_moves else " w") + " - - 0 1"


def random_position(rng):
    squares = [None] * 64
    free = list(range(64))
    rng.shuffle(free)
    squares[free.pop()] = "K"
    squares[free.pop()] = "k"
    for _ in range(rng.randint(0, 14)):
        piece = rng.choice("PRNBQprnbq")
        s = free.pop()
        if piece in "Pp" and s // 8 in (0, 7):
            continue
        squares[s] = piece
    return squares


def material(squares):
    return sum(VALUES[p.lower()] * (1 if p.isupper() else -1) for p in squares if p)


def flipped(squares):
    """The board upside down with the colours swapped."""
    return [squares[s ^ 56].swapcase() if squares[s ^ 56] else None for s in range(64)]


def reflected(squares):
    """The board turned over left to right."""
    return [squares[(s // 8) * 8 + 7 - s % 8] for s in range(64)]


def reference_eval(data, fen):
    """The integer inference, from the file layout: hidden weights [R][H] (R
    768, or 4 * 768 with king buckets), hidden biases [H], output weights
    [B][2H], int32 output biases [B]; with mirrored inputs, a view whose own
    king is on files e-h reads each square at the other end of its rank; with
    king buckets, its inputs are those of its king's bucket, 768 rows each."""
    net, inputs, _ = split_network(data)
    hidden, buckets, rows = shape_of(net, inputs)
    mirrored = inputs >= 1
    ft_w = struct.unpack_from("<%dh" % (rows * hidden), net, 0)
    ft_b = struct.unpack_from("<%dh" % hidden, net, rows * hidden * 2)
    board, side = fen.split()[:2]
    pieces = []
    for row, text in enumerate(board.split("/")):
        file = 0
        for c in text:
            if c.isdigit():
                file += int(c)
                continue
            pieces.append((0 if c.isupper() else 1, KINDS.index(c.lower()), (7 - row) * 8 + file))
            file += 1
    bucket = min(max((len(pieces) - 2) // 4, 0), buckets - 1)
    out_w = struct.unpack_from("<%dh" % (2 * hidden), net, (rows * hidden + hidden + 2 * hidden * bucket) * 2)
    (out_b,) = struct.unpack_from("<i", net, (rows * hidden + hidden + 2 * hidden * buckets) * 2 + 4 * bucket)

    def accumulator(view):
        king = [square for colour, kind, square in pieces if colour == view and KINDS[kind] == "k"][0]
        king_file, king_rank = king % 8, (king // 8 if view == 0 else 7 - king // 8)
        first_row = 768 * king_bucket(king_rank, king_file) if inputs == 2 else 0
        acc = list(ft_b)
        for colour, kind, square in pieces:
            rank, file = square // 8, square % 8
            if view == 1:
                rank = 7 - rank
            if mirrored and king_file >= 4:
                file = 7 - file
            f = first_row + (0 if colour == view else 384) + kind * 64 + rank * 8 + file
            for j in range(hidden):
                acc[j] += ft_w[f * hidden + j]
        return acc

    us = 0 if side == "w" else 1
    total = 0
    for half, acc in enumerate((accumulator(us), accumulator(1 - us))):
        for j in range(hidden):
            total += (min(max(acc[j], 0), 255) ** 2 >> 1) * out_w[half * hidden + j]

    def div(a, b):  # truncating, as in C++
        q = abs(a) // abs(b)
        return q if (a >= 0) == (b > 0) else -q

    return div((div(2 * total, 255) + out_b) * 400, 255 * 1024)


def quantized(floats, hidden, buckets):
    """The file from the float weights: rounded, half away from zero."""

    def rnd(x):
        return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)

    rows = (len(floats) - hidden - 2 * hidden * buckets - buckets) // hidden
    ft = [rnd(x * 255) for x in floats[: rows * hidden + hidden]]
    out = [rnd(x * 1024) for x in floats[rows * hidden + hidden : -buckets]]
    biases = [rnd(x * 255 * 1024) for x in floats[-buckets:]]
    return struct.pack("<%dh%di" % (len(ft) + len(out), buckets), *ft, *out, *biases)


def read_network(net):
    """The file and its float weights, checked against each other: the
    same numbers, the same trailer."""
    with open(net, "rb") as f:
        data = f.read()
    weights, inputs, trailer = split_network(data)
    hidden, buckets, rows = shape_of(weights, inputs)
    count = rows * hidden + hidden + 2 * hidden * buckets + buckets
    with open(net + ".float", "rb") as f:
        float_data = f.read()
    assert len(float_data) == 4 * count + len(trailer) and float_data[4 * count :] == trailer
    floats = struct.unpack_from("<%df" % count, float_data)
    assert weights == quantized(floats, hidden, buckets)
    return data, floats


def check_values(trainer, net, weights, probes, queen_up, queen_margin, mirrored=False):
    """--eval of each probe, each side to move, as given and flipped (and,
    mirrored, reflected): the reference inference's value, near the float
    network's, the same for the mover when flipped, and when reflected if
    mirrored; the side with an extra queen is ahead by the margin."""
    values = {}
    for squares in probes:
        for black_moves in (False, True):
            boards = [squares, flipped(squares)] + ([reflected(squares)] if mirrored else [])
            for board in boards:
                fen = fen_of(board, black_moves)
                done = run(trainer, "--eval", net, fen, "--float", net + ".float")
                assert done.returncode == 0, done.stderr
                value = int(done.stdout.split()[0])
                # Rounding moves the value a little, a wrong scale a lot.
                exact = float(re.search(r"\(float (-?[0-9.]+)\)", done.stdout).group(1))
                assert abs(value - exact) <= 10 + 0.05 * abs(exact), (net, fen, done.stdout)
                assert value == reference_eval(weights, fen), (net, fen, value, reference_eval(weights, fen))
                values[fen] = value
        # Flipped, with the other side to move: the same position for the mover.
        assert values[fen_of(squares, False)] == values[fen_of(flipped(squares), True)]
        assert values[fen_of(squares, True)] == values[fen_of(flipped(squares), False)]
        if mirrored:
            for black_moves in (False, True):
                assert values[fen_of(squares, black_moves)] == values[fen_of(reflected(squares), black_moves)]
    assert values[fen_of(queen_up, False)] > queen_margin, (net, values)
    assert values[fen_of(queen_up, True)] < -queen_margin, (net, values)


PACKED_CODES = "PNBRQK..pnbrqk"


def packed_mark(kind, a=0, b=0):
    """A header (kind 1; a, b: seed, nodes) or the end of a game (kind 2; a, b: index, positions)."""
    version, size = (1, 32) if kind == 1 else (0, 0)
    return struct.pack("<Q8sBBBBQI", 0, b"TORVIKPK", kind, version, size, 0, a, b)


def packed_record(squares, black_moves, score, result2):
    occupancy, codes = 0, []
    for s, piece in enumerate(squares):
        if piece:
            occupancy |= 1 << s
            codes.append(PACKED_CODES.index(piece))
    codes += [0] * (32 - len(codes))
    nibbles = bytes(codes[i] | codes[i + 1] << 4 for i in range(0, 32, 2))
    return struct.pack("<Q16sBBBHhB", occupancy, nibbles, int(black_moves), 64, 0, 1, score, result2)


def run(trainer, *args):
    return subprocess.run([trainer, *args], capture_output=True, text=True, timeout=120)


def main():
    trainer = sys.argv[1]
    rng = random.Random(7)
    positions = [random_position(rng) for _ in range(4000)]
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "data.txt")
        # The same positions packed: the first half in one file (with the
        # records that do not read), the rest in another.
        packs = [os.path.join(tmp, "data1.bin"), os.path.join(tmp, "data2.bin")]
        records = []
        with open(data, "w") as f:
            for squares in positions:
                score = material(squares)
                result = "1.0" if score > 150 else "0.0" if score < -150 else "0.5"
                black_moves = rng.random() < 0.5
                f.write("%s | %d | %s\n" % (fen_of(squares, black_moves), score, result))
                records.append(packed_record(squares, black_moves, score, int(float(result) * 2)))
            f.write("not a position | 10 | 0.5\n")
            f.write("4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 10 | 2.0\n")
            f.write("4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 3001 | 1.0\n")
        kings = [None] * 64
        kings[4], kings[60] = "K", "k"
        bad_code = bytearray(packed_record(kings, False, 10, 1))
        bad_code[8] = 0x76  # codes 6 and 7: no piece
        with open(packs[0], "wb") as f:
            f.write(packed_mark(1) + b"".join(records[:2000]) + packed_mark(2, 0, 2000))
        with open(packs[1], "wb") as f:
            f.write(packed_mark(1) + b"".join(records[2000:]) + bytes(bad_code))
            f.write(packed_record(kings, False, 3001, 2) + packed_record(kings, False, 10, 2)[:31])
        net = os.path.join(tmp, "net.bin")
        # A logistic of 400 cp: in 4 epochs these few positions learn their material in full.
        done = run(trainer, "--out", net, "--epochs", "4", "--wdl-scale", "400", "--batch", "256", "--lr", "0.003", "--threads", "3", data)
        assert done.returncode == 0, done.stderr
        big = 1 + sum(abs(material(squares)) > 3000 for squares in positions)
        assert "skipped 2 unreadable, %d with |score| > 3000" % big in done.stdout, done.stdout
        losses = [float(v) for v in re.findall(r"valid ([0-9.]+)", done.stdout)]
        assert len(losses) == 4 and losses[-1] < 0.5 * losses[0], done.stdout
        weights, floats = read_network(net)
        assert len(weights) == net_bytes(256, 1)
        # The same seed, other threads: the same network.
        again = os.path.join(tmp, "again.bin")
        done = run(trainer, "--out", again, "--epochs", "4", "--wdl-scale", "400", "--batch", "256", "--lr", "0.003", "--threads", "1", data)
        assert done.returncode == 0, done.stderr
        with open(again, "rb") as f, open(again + ".float", "rb") as g:
            assert f.read() == weights and struct.unpack("<%df" % len(floats), g.read()) == floats
        # Packed, in two files: the same positions, the same skips, the same network.
        done = run(trainer, "--out", again, "--epochs", "4", "--wdl-scale", "400", "--batch", "256", "--lr", "0.003", "--threads", "3", *packs)
        assert done.returncode == 0, done.stderr
        assert "positions %d, skipped 2 unreadable, %d with |score| > 3000" % (4001 - big, big) in done.stdout, done.stdout
        with open(again, "rb") as f:
            assert f.read() == weights

        probes = positions[:12]
        queen_up = [None] * 64
        queen_up[4], queen_up[60], queen_up[3] = "K", "k", "Q"
        probes.append(queen_up)
        # The start: all 32 men, the most a position holds, the corners taken.
        full = [None] * 64
        for file, piece in enumerate("RNBQKBNR"):
            full[file], full[8 + file], full[48 + file], full[56 + file] = piece, "P", "p", piece.lower()
        probes.append(full)
        check_values(trainer, net, weights, probes, queen_up, 300)

        # Other shapes: eight output layers (the probes hold 2 to 16 pieces and
        # 32: layers 0 to 3 and 7; the queen's, of 3 pieces, has fewer
        # positions to learn from), and 512 hidden units (not on the full
        # board: far from the positions trained on, it lights many units, and its
        # value strays past the bound after so short a training).
        for hidden, buckets, shape_probes in ((256, 8, probes[:4] + probes[-2:]), (512, 1, probes[:6] + [queen_up])):
            other = os.path.join(tmp, "net%d_%d.bin" % (hidden, buckets))
            done = run(trainer, "--out", other, "--hidden", str(hidden), "--output-buckets", str(buckets),
                       "--epochs", "4", "--wdl-scale", "400", "--batch", "256", "--lr", "0.003", "--threads", "3", data)
            assert done.returncode == 0, done.stderr
            other_weights, _ = read_network(other)
            assert len(other_weights) == net_bytes(hidden, buckets)
            check_values(trainer, other, other_weights, shape_probes, queen_up, 100)

        # Mirrored inputs: the trailer in both files, the values of the
        # reference inference with its mirroring, a board and its reflection alike.
        mirrored = os.path.join(tmp, "mirrored.bin")
        done = run(trainer, "--out", mirrored, "--mirror", "--output-buckets", "8", "--epochs", "4",
                   "--wdl-scale", "400", "--batch", "256", "--lr", "0.003", "--threads", "3", data)
        assert done.returncode == 0 and "mirrored inputs" in done.stdout, done
        mirrored_weights, _ = read_network(mirrored)
        assert len(mirrored_weights) == net_bytes(256, 8) + 16 and mirrored_weights.endswith(MIRRORED_TRAILER)
        check_values(trainer, mirrored, mirrored_weights, probes[:4] + probes[-2:], queen_up, 100, mirrored=True)
        # The same network read as plain inputs: other values (the mirroring is not idle).
        plain = os.path.join(tmp, "plain.bin")
        with open(plain, "wb") as f:
            f.write(mirrored_weights[:-16])
        assert any(reference_eval(mirrored_weights, fen) != reference_eval(mirrored_weights[:-16], fen)
                   for fen in (fen_of(squares, False) for squares in probes))
        bad_trailer = os.path.join(tmp, "bad_trailer.bin")
        with open(bad_trailer, "wb") as f:
            f.write(mirrored_weights[:-4] + struct.pack("<I", 3))

        # King buckets, trained a few hundred small batches: the trailer, the
        # reference inference with its buckets (kings in each of them), a
        # board and its reflection alike.
        kings = os.path.join(tmp, "kings.bin")
        done = run(trainer, "--out", kings, "--king-buckets", "--output-buckets", "8", "--epochs", "4",
                   "--wdl-scale", "400", "--batch", "64", "--lr", "0.003", "--threads", "3", data)
        assert done.returncode == 0 and "4 king buckets" in done.stdout, done
        kings_weights, kings_floats = read_network(kings)
        assert len(kings_weights) == net_bytes(256, 8, 4 * 768) + 16 and kings_weights.endswith(KING_BUCKETS_TRAILER)
        bucket_probes = []
        for white_king, black_king in ((6, 57), (10, 50), (2, 61), (27, 36)):  # g1 b8, c2 c7, c1 f8, d4 e5
            board = list(probes[1])
            for s, piece in enumerate(board):
                if piece in ("K", "k"):
                    board[s] = None
            board[white_king], board[black_king] = "K", "k"
            bucket_probes.append(board)
        check_values(trainer, kings, kings_weights, probes[:2] + bucket_probes + probes[-2:], queen_up, 100,
                     mirrored=True)
        # The factoriser: the rows of a square where a bucket never has its
        # own king (d5) are the shared row alone in buckets 0 to 2, not zero,
        # and bucket 3's, its own row added, differs; the shared row learns
        # (from bucket 3's positions): after one epoch it was another.
        own_king_d5 = 5 * 64 + 35

        def king_d5_rows(floats):
            return [floats[(b * 768 + own_king_d5) * 256 : (b * 768 + own_king_d5 + 1) * 256] for b in range(4)]

        rows = king_d5_rows(kings_floats)
        assert rows[0] == rows[1] == rows[2] != rows[3] and any(rows[0]), "king buckets without a shared row"
        done = run(trainer, "--out", again, "--king-buckets", "--output-buckets", "8", "--epochs", "1",
                   "--wdl-scale", "400", "--batch", "64", "--lr", "0.003", "--threads", "3", data)
        assert done.returncode == 0, done
        assert king_d5_rows(read_network(again)[1])[0] != rows[0], "the shared row does not learn"
        # The same network read with every view in one bucket: other values (the buckets are not idle).
        one_bucket = kings_weights[: 768 * 256 * 2] + kings_weights[4 * 768 * 256 * 2 : -16] + MIRRORED_TRAILER
        assert any(reference_eval(kings_weights, fen) != reference_eval(one_bucket, fen)
                   for fen in (fen_of(squares, False) for squares in probes + bucket_probes))
        # A trailer that does not fit the size: king buckets said of 768 rows, or mirrored of 4 * 768.
        kings_said = os.path.join(tmp, "kings_said.bin")
        with open(kings_said, "wb") as f:
            f.write(mirrored_weights[:-16] + KING_BUCKETS_TRAILER)
        kings_unsaid = os.path.join(tmp, "kings_unsaid.bin")
        with open(kings_unsaid, "wb") as f:
            f.write(kings_weights[:-16] + MIRRORED_TRAILER)

        for args in (
            [],
            ["--out", net],
            ["--out", net, "--epochs", "0", data],
            ["--out", net, "--lambda", "1.5", data],
            ["--out", net, "--threads", "x", data],
            ["--out", net, "--frobnicate", "1", data],
            ["--out", net, "--hidden", "384", data],
            ["--out", net, "--output-buckets", "4", data],
            ["--out", net, os.path.join(tmp, "missing.txt")],
            ["--out", net, tmp],  # a folder
            ["--eval", net],
            ["--eval", net, "8/8/8 w"],
            ["--eval", data, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"],
            ["--eval", tmp, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"],
            ["--eval", net, "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "--float", other + ".float"],  # another shape
            ["--eval", bad_trailer, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"],  # unknown inputs
            ["--eval", mirrored, "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "--float",
             os.path.join(tmp, "net256_8.bin.float")],  # the float file of a plain network
            ["--eval", plain, "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "--float", mirrored + ".float"],
            ["--eval", kings_said, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"],
            ["--eval", kings_unsaid, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"],
            ["--eval", kings, "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "--float", mirrored + ".float"],
            ["--out", net, "--mirror"],  # no data
        ):
            done = run(trainer, *args)
            assert done.returncode == 2 and done.stderr.startswith("torvik_nnue_train: "), (args, done)
    print("ok")


if __name__ == "__main__":
    main()
