#!/usr/bin/env python3
"""Network files for the tests, and the build's reading of their trailer.

    tests/network_files.py mirrored IN OUT
        OUT: the weights of the network file IN marked mirrored (its trailer,
        if it has one, replaced): the engine's weights read as mirrored, for
        the network's unit tests of mirrored inputs.
    tests/network_files.py check CMAKE MODULE
        cmake/TorvikNetwork.cmake as a script, on made-up files: the shape
        and the inputs of files with and without a trailer, and a clear stop
        for a bad trailer or a size that fits no shape.

The trailer, 16 bytes after the weights: "TORVIKNN", version 1 (uint32),
inputs (uint32): 0 plain, 1 mirrored.
"""
import os
import struct
import subprocess
import sys
import tempfile


def weights_bytes(hidden, buckets):
    return (768 * hidden + hidden + 2 * hidden * buckets) * 2 + 4 * buckets


SHAPES = {weights_bytes(h, b): (h, b) for h in (256, 512, 768, 1024) for b in (1, 8)}


def trailer(inputs, magic=b"TORVIKNN", version=1):
    return magic + struct.pack("<II", version, inputs)


def make_mirrored(source, out):
    with open(source, "rb") as f:
        data = f.read()
    if len(data) - 16 in SHAPES:
        data = data[:-16]
    assert len(data) in SHAPES, "%s: %d bytes, not a network" % (source, len(data))
    with open(out + ".tmp", "wb") as f:
        f.write(data + trailer(1))
    os.replace(out + ".tmp", out)


def check(cmake, module):
    plain = weights_bytes(256, 8)
    cases = [
        # name, bytes after the weights' zeros, the weights' size, what cmake prints or its error
        ("no trailer", b"", plain, "hidden 256, output buckets 8, mirrored 0, trailer 0"),
        ("mirrored", trailer(1), plain, "hidden 256, output buckets 8, mirrored 1, trailer 16"),
        ("marked plain", trailer(0), weights_bytes(512, 1), "hidden 512, output buckets 1, mirrored 0, trailer 16"),
        ("unknown inputs", trailer(2), plain, "are not a trailer this build reads"),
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
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
