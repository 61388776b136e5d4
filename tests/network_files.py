#!/usr/bin/env python3
"""Network files for the tests, and the build's reading of their trailer.

    tests/network_files.py mirrored IN OUT
        OUT: the weights of the network file IN marked mirrored (its trailer,
        if it has one, replaced; of a network of king buckets, the first
        bucket's rows): the engine's weights read as mirrored, for the
        network's unit tests of mirrored inputs.
    tests/network_files.py king-buckets IN OUT
        OUT: the network file IN as a network of king buckets, the rows of
        bucket b its rows with the hidden units rotated by b places (unit j
        takes unit (j + b) mod H's weight), or IN's own buckets: for the
        unit tests of king buckets, with buckets that differ.
    tests/network_files.py check CMAKE MODULE
        cmake/TorvikNetwork.cmake as a script, on made-up files: the shape
        and the inputs of files with and without a trailer, and a clear stop
        for a bad trailer, a trailer that does not fit the size, or a size
        that fits no shape.

The weights: int16 hidden weights [R][H] (R = 768 input rows, 4 * 768 with
king buckets), hidden biases [H], output weights [B][2H], int32 output
biases [B]. The trailer, 16 bytes after them: "TORVIKNN", version 1 (uint32),
inputs (uint32): 0 plain, 1 mirrored, 2 mirrored with king buckets.
"""
import array
import os
import struct
import subprocess
import sys
import tempfile

KING_BUCKETS = 4


def weights_bytes(hidden, buckets, rows=768):
    return (rows * hidden + hidden + 2 * hidden * buckets) * 2 + 4 * buckets


SHAPES = {weights_bytes(h, b): (h, b) for h in (256, 512, 768, 1024) for b in (1, 8)}
KING_SHAPES = {weights_bytes(h, b, 768 * KING_BUCKETS) + 16: (h, b) for h in (256, 512, 768, 1024) for b in (1, 8)}


def trailer(inputs, magic=b"TORVIKNN", version=1):
    return magic + struct.pack("<II", version, inputs)


def read_network(path):
    """The hidden size, the rows of hidden weights (arrays of int16, by king
    bucket then input), and the bytes after them up to the trailer."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) in KING_SHAPES and data[-16:] == trailer(2):
        hidden, _ = KING_SHAPES[len(data)]
        rows = 768 * KING_BUCKETS
    else:
        if len(data) - 16 in SHAPES:
            data = data[:-16]
        assert len(data) in SHAPES, "%s: %d bytes, not a network" % (path, len(data))
        hidden, _ = SHAPES[len(data)]
        rows = 768
    weights = array.array("h", data[: rows * hidden * 2])
    if sys.byteorder != "little":
        weights.byteswap()
    table = [weights[r * hidden : (r + 1) * hidden] for r in range(rows)]
    rest = data[rows * hidden * 2 :]
    if rows > 768:
        rest = rest[:-16]
    return hidden, table, rest


def write_network(out, rows, rest, inputs):
    weights = array.array("h")
    for row in rows:
        weights.extend(row)
    if sys.byteorder != "little":
        weights.byteswap()
    with open(out + ".tmp", "wb") as f:
        f.write(weights.tobytes() + rest + trailer(inputs))
    os.replace(out + ".tmp", out)


def make_mirrored(source, out):
    _, rows, rest = read_network(source)
    write_network(out, rows[:768], rest, 1)


def make_king_buckets(source, out):
    _, rows, rest = read_network(source)
    if len(rows) == 768:
        rows = [row[b:] + row[:b] for b in range(KING_BUCKETS) for row in rows]
    write_network(out, rows, rest, 2)


def check(cmake, module):
    plain = weights_bytes(256, 8)
    kings = weights_bytes(256, 8, 768 * KING_BUCKETS)
    cases = [
        # name, bytes after the weights' zeros, the weights' size, what cmake prints or its error
        ("no trailer", b"", plain, "hidden 256, output buckets 8, mirrored 0, king buckets 1, trailer 0"),
        ("mirrored", trailer(1), plain, "hidden 256, output buckets 8, mirrored 1, king buckets 1, trailer 16"),
        ("marked plain", trailer(0), weights_bytes(512, 1),
         "hidden 512, output buckets 1, mirrored 0, king buckets 1, trailer 16"),
        ("king buckets", trailer(2), kings, "hidden 256, output buckets 8, mirrored 1, king buckets 4, trailer 16"),
        ("king buckets, the largest", trailer(2), weights_bytes(1024, 1, 768 * KING_BUCKETS),
         "hidden 1024, output buckets 1, mirrored 1, king buckets 4, trailer 16"),
        ("king buckets said of 768 rows", trailer(2), plain, "says king buckets"),
        ("the size of king buckets, a mirrored trailer", trailer(1), kings, "not the trailer of one"),
        ("the size of king buckets, no trailer", b"", kings, "not the size of a network"),
        ("unknown inputs", trailer(3), plain, "are not a trailer this build reads"),
        ("unknown version", struct.pack("<8sII", b"TORVIKNN", 2, 1), plain, "are not a trailer"),
        ("another magic", trailer(1, magic=b"TORVIKPK"), plain, "are not a trailer"),
        ("cut short", trailer(1)[:15], plain, "not the size of a network"),
        ("a byte too many", b"\0", plain, "not the size of a network"),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, tail, size, expected in cases:
            path = os.path.join(tmp, "net.nnue")
            with open(path, "wb") as f:
                f.write(bytes(size) + tail)
            done = subprocess.run([cmake, "-DTORVIK_NETWORK=" + path, "-P", module], capture_output=True,
                                  text=True, timeout=60)
            # A stop names the file and says why; a shape is printed alone.
            ok = expected in done.stderr and (done.returncode == 0) == expected.startswith("hidden")
            if ok and done.returncode != 0:
                ok = path in done.stderr
            if not ok:
                failures += 1
                print("FAIL %s: status %d, %r" % (name, done.returncode, done.stderr))
        done = subprocess.run([cmake, "-DTORVIK_NETWORK=" + os.path.join(tmp, "missing"), "-P", module],
                              capture_output=True, text=True, timeout=60)
        if done.returncode == 0 or "no file" not in done.stderr:
            failures += 1
            print("FAIL missing file: %r" % done.stderr)
    print("%d passed, %d failed" % (len(cases) + 1 - failures, failures))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "mirrored":
        make_mirrored(sys.argv[2], sys.argv[3])
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "king-buckets":
        make_king_buckets(sys.argv[2], sys.argv[3])
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
