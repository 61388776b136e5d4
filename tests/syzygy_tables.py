#!/usr/bin/env python3
"""The modern search with Syzygy tablebases, through UCI and xboard pipes.

    syzygy_tables.py ENGINE

- Every endgame of the 3-4 men suite (tests/data/syzygy-3-4-moves.txt, made
  from ../shared/data/suites/syzygy-3-4.epd by make_syzygy_fixture.py): the
  move played keeps the position's value, the score is of its kind (a table
  win or a mate, 0, a table loss or a mate against) and tbhits are counted.
- The options: Syzygy50MoveRule on a win the fifty-move rule spoils,
  SyzygyProbeLimit 0 and an empty SyzygyPath (no tables).
- Bad tables: a missing folder, a truncated file, random bytes under a
  table's name, an empty file, a damaged one with a sound header: one info
  string each, the engine plays on with the tables that are sound.
- xboard: feature egt="syzygy" and egtpath syzygy.

The tables are read from ../shared/data/syzygy/3-4 beside the checkout; the
test is skipped (exit 77) when they are not there.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TABLES = os.path.abspath(os.path.join(HERE, "..", "..", "shared", "data", "syzygy", "3-4"))
FIXTURE = os.path.join(HERE, "data", "syzygy-3-4-moves.txt")
TABLE_WIN_BOUND = 19743 - 128  # a table win at any ply of the search is at least this
TIMEOUT = 120

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


class Engine:
    def __init__(self, exe):
        self.p = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def until(self, pred):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("the engine ended; read so far: %r" % lines[-5:])
            lines.append(line.rstrip("\n"))
            if pred(lines[-1]):
                return lines

    def ready(self):
        self.send("isready")
        return [l for l in self.until(lambda l: l == "readyok")[:-1]]

    def go(self, fen, go="go nodes 3000"):
        self.send("position fen " + fen)
        self.send(go)
        lines = self.until(lambda l: l.startswith("bestmove"))
        info = [l for l in lines if l.startswith("info depth")]
        return lines[-1].split()[1], info[-1] if info else ""

    def close(self):
        self.send("quit")
        self.p.wait(timeout=10)


def uci_engine(exe, path=None):
    e = Engine(exe)
    e.send("uci")
    e.until(lambda l: l == "uciok")
    e.send("setoption name Search value modern")
    if path is not None:
        e.send("setoption name SyzygyPath value " + path)
    return e


def score_of(info):
    m = re.search(r"score (cp|mate) (-?\d+)", info)
    return (m.group(1), int(m.group(2))) if m else (None, 0)


def tbhits_of(info):
    m = re.search(r"tbhits (\d+)", info)
    return int(m.group(1)) if m else -1


def kind_ok(wdl, kind, value):
    if wdl == 2:
        return (kind == "mate" and value > 0) or (kind == "cp" and value >= TABLE_WIN_BOUND)
    if wdl == -2:
        return (kind == "mate" and value < 0) or (kind == "cp" and value <= -TABLE_WIN_BOUND)
    return kind == "cp" and value == 0


def suite(exe):
    e = uci_engine(exe, TABLES)
    check(e.ready() == ["info string found 3-4 men tablebases: 35 WDL and 35 DTZ files"], "tables found")
    for line in open(FIXTURE):
        fen, wdl, keep = line.rstrip("\n").split(";")
        wdl, keep = int(wdl), keep.split()
        move, info = e.go(fen)
        kind, value = score_of(info)
        check(move in keep, "%s: %s loses the value %d (keeping it: %s)" % (fen, move, wdl, " ".join(keep)))
        check(kind_ok(wdl, kind, value), "%s: value %d, score %s %d" % (fen, wdl, kind, value))
        check(tbhits_of(info) > 0, "%s: no tbhits in %r" % (fen, info))
    e.close()


def options(exe):
    # Black wins in 56 plies to zeroing, 60 plies after the last: past the rule.
    cursed = "4k3/8/8/8/8/4b3/1K6/n7 b - - 60 80"
    e = uci_engine(exe, TABLES)
    e.ready()
    _, info = e.go(cursed)
    kind, value = score_of(info)
    check(kind == "cp" and 0 < value < 100, "a win spoilt by the rule scores a little: %r" % info)
    e.send("setoption name Syzygy50MoveRule value false")
    _, info = e.go(cursed)
    kind, value = score_of(info)
    check((kind == "cp" and value >= TABLE_WIN_BOUND) or (kind == "mate" and value > 0),
          "without the rule it is a win: %r" % info)
    # KQ against K without tables: no table score, no hits.
    e.send("setoption name SyzygyProbeLimit value 0")
    _, info = e.go("8/8/8/8/3k4/8/8/KQ6 w - - 0 1")
    check(tbhits_of(info) == 0 and score_of(info)[1] < TABLE_WIN_BOUND, "probe limit 0: %r" % info)
    e.send("setoption name SyzygyProbeLimit value 7")
    e.send("setoption name SyzygyPath value <empty>")
    check(e.ready() == [], "an empty path says nothing")
    _, info = e.go("8/8/8/8/3k4/8/8/KQ6 w - - 0 1")
    check(tbhits_of(info) == 0, "no tables after <empty>: %r" % info)
    # Words that are not values.
    for option, value, reply in [
        ("SyzygyProbeDepth", "deep", "info string SyzygyProbeDepth needs a depth, not 'deep'"),
        ("Syzygy50MoveRule", "maybe", "info string Syzygy50MoveRule is true or false, not 'maybe'"),
        ("SyzygyProbeLimit", "", "info string SyzygyProbeLimit needs a number of men, not ''"),
    ]:
        e.send("setoption name %s value %s" % (option, value))
        check(e.ready() == [reply], "setoption %s %r" % (option, value))
    e.close()


def bad_tables(exe):
    tmp = tempfile.mkdtemp(prefix="torvik-bad-tables-")
    try:
        good, bad = os.path.join(tmp, "good"), os.path.join(tmp, "bad")
        os.mkdir(good)
        os.mkdir(bad)
        for name in ("KQvK.rtbw", "KQvK.rtbz"):
            shutil.copy(os.path.join(TABLES, name), good)
        rng = random.Random(27)
        data = open(os.path.join(TABLES, "KRvK.rtbw"), "rb").read()
        open(os.path.join(bad, "KRvK.rtbw"), "wb").write(data[: len(data) - 100])  # truncated
        open(os.path.join(bad, "KBNvK.rtbw"), "wb").write(bytes(rng.randrange(256) for _ in range(16400)))
        open(os.path.join(bad, "KPvK.rtbw"), "wb").close()  # empty
        data = open(os.path.join(TABLES, "KRvKN.rtbw"), "rb").read()
        body = bytes(rng.randrange(256) for _ in range(len(data) - 64))
        open(os.path.join(bad, "KRvKN.rtbw"), "wb").write(data[:64] + body)  # damaged past its header
        missing = os.path.join(tmp, "missing")
        e = uci_engine(exe, ":".join([missing, bad, good]))
        said = e.ready()
        expected = [
            "info string SyzygyPath: cannot read the folder %s: No such file or directory; left out" % missing,
            "info string SyzygyPath: %s/KBNvK.rtbw: not a Syzygy table (wrong header); left out" % bad,
            "info string SyzygyPath: %s/KPvK.rtbw: empty; left out" % bad,
            "info string SyzygyPath: %s/KRvK.rtbw: truncated or damaged (%d bytes, no table's size); left out"
            % (bad, len(open(os.path.join(TABLES, "KRvK.rtbw"), "rb").read()) - 100),
            "info string SyzygyPath: %s/KRvKN.rtbw: damaged (the library cannot read it); left out" % bad,
            "info string found 3 men tablebases: 1 WDL and 1 DTZ files",
        ]
        check(said == expected, "bad tables: said %r" % said)
        # The sound table is used, the others' positions are searched as any.
        _, info = e.go("8/8/8/8/3k4/8/8/KQ6 w - - 0 1")
        check(score_of(info)[1] >= TABLE_WIN_BOUND or score_of(info)[0] == "mate", "KQvK from the sound table: %r" % info)
        for fen in ("8/8/8/8/3k4/8/8/KR6 w - - 0 1", "8/8/8/8/3k4/1n6/8/KR6 w - - 0 1"):
            move, info = e.go(fen)
            check(abs(score_of(info)[1]) < TABLE_WIN_BOUND and move != "0000", "%s without its table: %r" % (fen, info))
        check(e.ready() == [], "the engine plays on")
        e.close()
    finally:
        shutil.rmtree(tmp)


def xboard(exe):
    e = Engine(exe)
    e.send("xboard")
    e.send("protover 2")
    lines = e.until(lambda l: l == "feature done=1")
    check('feature egt="syzygy"' in lines, "feature egt in %r" % lines)
    e.send("egtpath syzygy " + TABLES)
    e.send("ping 1")
    check(e.until(lambda l: l == "pong 1")[:-1] == ["# found 3-4 men tablebases: 35 WDL and 35 DTZ files"],
          "egtpath syzygy")
    e.send("egtpath syzygy /no/such/folder")
    e.send("ping 2")
    check(e.until(lambda l: l == "pong 2")[:-1] == [
        "telluser SyzygyPath: cannot read the folder /no/such/folder: No such file or directory; left out"],
        "egtpath to no folder")
    empty = tempfile.mkdtemp()
    e.send("egtpath syzygy " + empty)
    e.send("ping 3")
    check(e.until(lambda l: l == "pong 3")[:-1] == ["telluser SyzygyPath: no tablebase files found in " + empty],
          "egtpath to a folder without tables")
    os.rmdir(empty)
    e.close()


def main():
    exe = sys.argv[1]
    if not os.path.isdir(TABLES):
        print("skipped: no tables at " + TABLES)
        return 77
    probe = subprocess.run([exe, "--help"], capture_output=True, text=True)
    if "no tablebase support" in probe.stdout:
        print("skipped: this build has no tablebase support")
        return 77
    suite(exe)
    options(exe)
    bad_tables(exe)
    xboard(exe)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
