#!/usr/bin/env python3
"""train/datagen.cpp: self-play positions, packed or as text, and the converter.

    tests/check_datagen.py DATAGEN BOOK

A run depends on its arguments alone (the same bytes again, others for
another seed); a file cut anywhere, even inside a record, is finished by a
run with the same arguments to the very bytes of an uncut run, and one made
with other arguments, or damaged, is refused and left as it was; every game
ends in its mark (index, positions); --text writes the positions the packed
file holds, and the converter turns each form into the other and back;
bad arguments stop with status 2.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

RECORD = 32
NODES = "300"


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=120)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def games_of(data):
    """The end-of-game marks of a packed file: (offset after it, index, positions)."""
    assert data[:8] == bytes(8) and data[8:17] == b"TORVIKPK\x01", data[:32]
    marks, in_game = [], 0
    for at in range(RECORD, len(data), RECORD):
        record = data[at : at + RECORD]
        if record[:8] != bytes(8):
            in_game += 1
            continue
        assert record[8:17] == b"TORVIKPK\x02", record
        index, positions = struct.unpack_from("<QI", record, 20)
        marks.append((at + RECORD, index, positions))
        assert positions == in_game, (index, positions, in_game)
        in_game = 0
    assert [index for _, index, _ in marks] == list(range(len(marks)))
    return marks


def main():
    datagen, book = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        path = lambda name: os.path.join(tmp, name)
        whole = path("whole.bin")
        done = run(datagen, whole, "6", NODES, "5", book)
        assert done.returncode == 0 and done.stdout == "", done
        data = read(whole)
        marks = games_of(data)
        assert len(marks) == 6 and sum(n for _, _, n in marks) > 100, marks
        assert "games 6/6, positions %d," % sum(n for _, _, n in marks) in done.stderr, done.stderr
        assert run(datagen, path("again.bin"), "6", NODES, "5", book).returncode == 0
        assert read(path("again.bin")) == data
        assert run(datagen, path("other.bin"), "6", NODES, "6", book).returncode == 0
        assert read(path("other.bin"))[RECORD:] != data[RECORD:]

        # Cut after a game, inside one, inside a record, after the header: finished alike.
        third = marks[2][0]
        for cut in (third, third + 5 * RECORD, third + 5 * RECORD + 7, RECORD):
            part = path("part.bin")
            with open(part, "wb") as f:
                f.write(data[:cut])
            done = run(datagen, part, "6", NODES, "5", book)
            assert done.returncode == 0, done
            assert read(part) == data, cut
            kept = 3 if cut > RECORD else 0
            assert "holds %d games" % kept in done.stderr, done.stderr
        # More games later: the file grows by the new ones only.
        assert run(datagen, path("again.bin"), "7", NODES, "5", book).returncode == 0
        longer = read(path("again.bin"))
        assert longer[: len(data)] == data and len(games_of(longer)) == 7

        # Other arguments, a damaged file, a file of text: refused, untouched.
        damaged = bytearray(data)
        damaged[marks[1][0] + 8] = 0x66  # a piece code of no piece
        with open(path("damaged.bin"), "wb") as f:
            f.write(damaged)
        with open(path("text.txt"), "w") as f:
            f.write("4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 0 | 0.5\n")
        shutil.copy(whole, path("copy.bin"))
        for args in (
            [path("copy.bin"), "6", NODES, "4", book],
            [path("copy.bin"), "6", "301", "5", book],
            [path("damaged.bin"), "6", NODES, "5", book],
            [path("text.txt"), "6", NODES, "5", book],
            ["--text", path("copy.bin"), "6", NODES, "5", book],
        ):
            before = read(args[-5])
            done = run(datagen, *args)
            assert done.returncode == 2 and done.stderr.startswith("torvik_datagen: "), (args, done)
            assert read(args[-5]) == before, args

        # Text: the same positions, and the converter between the forms.
        text = path("whole.txt")
        assert run(datagen, "--text", text, "6", NODES, "5", book).returncode == 0
        lines = open(text).read()
        assert lines.count("\n") == len(data) // RECORD - 7
        done = run(datagen, "--convert", whole, path("conv.txt"))
        assert done.returncode == 0 and open(path("conv.txt")).read() == lines, done
        done = run(datagen, "--convert", text, path("conv.bin"))
        assert done.returncode == 0, done
        assert run(datagen, "--convert", path("conv.bin"), path("back.txt")).returncode == 0
        assert open(path("back.txt")).read() == lines
        # A text still being written: its bad lines and its unfinished last line left out.
        growing = path("growing.txt")
        with open(growing, "w") as f:
            f.write("bad line\n" + lines + "\n" + lines.splitlines()[0][:30])
        done = run(datagen, "--convert", growing, path("growing.bin"))
        assert done.returncode == 0 and "%d positions, 2 left out" % lines.count("\n") in done.stderr, done
        converted = read(path("growing.bin"))
        assert converted[19] == 1 and converted[RECORD:] == read(path("conv.bin"))[RECORD:]
        done = run(datagen, path("growing.bin"), "6", NODES, "5")
        assert done.returncode == 2 and "converted from text" in done.stderr, done

        for args in (
            [],
            [path("x.bin"), "6", NODES],
            [path("x.bin"), "six", NODES, "5"],
            [path("x.bin"), "6", "0", "5"],
            [path("x.bin"), "6", NODES, "-5"],
            [path("x.bin"), "6", NODES, "5", path("missing.epd")],
            [path("x.bin"), "6", NODES, "5", book, "extra"],
            ["--convert", text],
            ["--convert", path("missing.txt"), path("y.bin")],
            ["--convert", text, whole],  # never written over
        ):
            done = run(datagen, *args)
            assert done.returncode == 2 and done.stderr.startswith("torvik_datagen: "), (args, done)
        assert read(whole) == data and not os.path.exists(path("x.bin"))
    print("ok")


if __name__ == "__main__":
    main()
