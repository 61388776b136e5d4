#!/usr/bin/env python3
"""UCI_ShowWDL through pipes, in both searches (the Search option's classic and
modern, and the classic mode's searches by the modern search: MultiPV,
searchmoves, play at a level).

    uci_wdl.py BINARY

  - the option is offered (check, default false) and a bad value is named;
  - off, no line says wdl;
  - on, every info line with a score, the last one before bestmove and every
    MultiPV line among them, has `wdl W D L` right after the score's value:
    three whole numbers of per mille summing to 1000; a line with no score
    has none;
  - a mate gives 1000 0 0, being mated 0 0 1000;
  - where python-chess is installed, it reads the chances as info["wdl"]
    (skipped, with a word, where it is not).
Exits 0 when every check passes, 1 otherwise, naming each failure.
"""

import re
import sys

from uci_lines import Engine, bestmove

failures = []

WDL = re.compile(r" score (cp -?\d+|mate -?\d+)( wdl (\d+) (\d+) (\d+))?( lowerbound| upperbound)?( |$)")


def fail(what):
    failures.append(what)
    print("FAIL " + what)


def scored(lines):
    return [l for l in lines if l.startswith("info ") and " score " in l]


def check_lines(name, lines, want_wdl, mate=None):
    """Every scored line has wdl (or none has); returns the (score, wdl) pairs."""
    infos = [l for l in lines if l.startswith("info ") and not l.startswith("info string")]
    if not scored(lines):
        fail(f"{name}: no line with a score")
    found = []
    for line in infos:
        if " wdl " in line and " score " not in line:
            fail(f"{name}: wdl without a score: {line}")
        if " score " not in line:
            continue
        m = WDL.search(line)
        if not m or bool(m.group(2)) != want_wdl:
            fail(f"{name}: {'no' if want_wdl else 'a'} wdl right after the score: {line}")
            continue
        if want_wdl:
            w, d, l = (int(m.group(i)) for i in (3, 4, 5))
            if w + d + l != 1000:
                fail(f"{name}: wdl {w} {d} {l} does not sum to 1000: {line}")
            found.append((m.group(1), (w, d, l)))
    if want_wdl and scored(lines)[-1] != [l for l in lines if l.startswith("info ")][-1]:
        fail(f"{name}: the last line has no score")
    if mate is not None:
        last = found[-1] if found else None
        if not last or not last[0].startswith("mate") or last[1] != mate:
            fail(f"{name}: the last line gives {last}, not a mate with {mate}")
    return found


def check_mode(binary, mode):
    e = Engine(binary)
    e.send(f"setoption name Search value {mode}")
    e.send("position startpos moves e2e4 e7e5")
    check_lines(f"{mode} off", e.search("go depth 4"), False)
    e.send("setoption name UCI_ShowWDL value true")
    check_lines(f"{mode} depth 5", e.search("go depth 5"), True)
    # A node limit stops the classic search in its first iteration: its line
    # has a bound, or no score at all.
    e.send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1")
    for nodes in (1, 200, 20000):
        lines = e.search(f"go nodes {nodes}")
        if scored(lines):
            check_lines(f"{mode} nodes {nodes}", lines, True)
    e.send("position startpos")
    check_lines(f"{mode} searchmoves", e.search("go depth 4 searchmoves d2d4 c2c4"), True)
    e.send("setoption name MultiPV value 3")
    lines = e.search("go depth 4")
    check_lines(f"{mode} MultiPV 3", lines, True)
    if not any(" multipv 3 " in l and " wdl " in l for l in lines):
        fail(f"{mode} MultiPV 3: no third line with wdl")
    e.send("setoption name MultiPV value 1")
    # Mates, given and taken.
    e.send("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1")
    check_lines(f"{mode} mate in 1", e.search("go depth 6"), True, mate=(1000, 0, 0))
    # Deep enough for any network: how soon the modern search sees the mate
    # that a quiet check gives depends on its move ordering (with one it
    # took depth 12).
    e.send("position fen 8/8/8/8/8/6R1/2k5/K6R b - - 1 1")
    check_lines(f"{mode} mated in 2", e.search("go depth 14"), True, mate=(0, 0, 1000))
    # A level: the line chosen to play carries its chances too.
    e.send("setoption name UCI_LimitStrength value true")
    e.send("setoption name UCI_Elo value 1000")
    e.send("position startpos")
    check_lines(f"{mode} level 1000", e.search("go wtime 10000 btime 10000"), True)
    e.send("setoption name UCI_LimitStrength value false")
    e.send("setoption name UCI_ShowWDL value false")
    check_lines(f"{mode} off again", e.search("go depth 3"), False)
    e.quit()


def check_option(binary):
    e = Engine(binary)
    e.send("uci")
    options = e.until(lambda l: l == "uciok")
    if "option name UCI_ShowWDL type check default false" not in options:
        fail("no UCI_ShowWDL check option, default false")
    e.send("setoption name UCI_ShowWDL value maybe")
    e.send("isready")
    reply = e.until(lambda l: l == "readyok")
    if reply != ["info string UCI_ShowWDL is true or false, not 'maybe'", "readyok"]:
        fail(f"UCI_ShowWDL maybe: {reply}")
    e.quit()


def check_python_chess(binary):
    try:
        import chess
        import chess.engine
    except ImportError:
        print("python-chess is not installed: its reading of wdl is not checked")
        return
    try:
        with chess.engine.SimpleEngine.popen_uci(binary) as engine:
            engine.configure({"UCI_ShowWDL": True})
            for mode in ("classic", "modern"):
                engine.configure({"Search": mode})
                info = engine.analyse(chess.Board(), chess.engine.Limit(depth=4))
                wdl = info.get("wdl")
                if wdl is None or wdl.relative.total() != 1000 or "score" not in info:
                    fail(f"python-chess, {mode}: info {info}")
    except chess.engine.EngineError as e:
        fail(f"python-chess: {e}")


def main():
    binary = sys.argv[1]
    check_option(binary)
    for mode in ("classic", "modern"):
        check_mode(binary, mode)
    check_python_chess(binary)
    print("ok" if not failures else f"{len(failures)} failed")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
