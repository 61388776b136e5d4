#!/usr/bin/env python3
"""Command-session fuzzer: random sessions of valid and malformed command lines.

    fuzz_sessions.py BINARY [--seed N] [--sessions N] [--jobs N] [--timeout S]
                            [--bound S] [--keep DIR] [--extreme]

Each session is a random mix of every command of the table, the words of
analysis mode (EXIT and ".") and unknown words, or, one in five, a UCI session
(positions, searches, options, bad words), with FENs good and broken, moves
legal and not, numbers at and beyond every limit, long lines, stray quotes and
bytes, and PGN files made by corrupting the test games; some sessions pause
after GO, ANALYZE or a move so that the engine takes its turn. The lines go to
the engine in writes of every shape: all the lines up to a pause in one write,
one line a write, or cut anywhere, a line in parts.
Some sessions probe the answer to stop and "?": the fuzzer waits until the
engine has done every earlier line (a marker line answered), then writes a
search and its stop (UCI: go infinite or go movetime 3000), or the user's move
and "?" (xboard, st 5), in one write; the bestmove or the move must come
within --bound seconds. A session fails when the engine is killed by a
signal, exits with a status other than 0, writes a sanitizer report or an
assertion to standard error, ends a session through the last-resort handler,
answers a probe late or not at all, or is still running after --timeout
seconds. The input and files of each failing session are kept
under --keep (default: fuzz-failures in the working directory) to be replayed
by hand: `BINARY < DIR/session.in` from inside that directory.

The same seed gives the same sessions. `make test` runs a short pass on the
sanitizer build (see tests/CMakeLists.txt); a long run is, for example:

    tests/fuzz_sessions.py build/asan/torvik --seed 7 --sessions 24000 --jobs 12

Searches are kept short where a session could otherwise search for minutes:
depths of PERFT, DIV, BENCH, EPD's D opcodes and TESTHASHING stay small, and
"sd 1" or "sd 2" comes before every PLAYSELF, DUMPPAWNS and pause. --extreme adds
legal positions full of queens, whose first search iteration takes minutes
unless a deadline cuts it short (sessions without a time control may then
hang).
"""

import argparse
import concurrent.futures
import os
import queue
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

PAUSE = object()  # a step of a session: stop writing for a moment


class Probe:
    """A step of a session: once the engine has done every earlier line, a
    search and its stop (or a move and "?") in one write, answered at once."""

    def __init__(self, protocol, lines):
        self.protocol = protocol  # "uci" or "xboard"
        self.lines = lines


def is_line(step):
    return isinstance(step, str)

NUMBERS = ["0", "1", "-1", "2", "3", "5", "40", "49", "50", "99", "100", "101", "255", "256",
           "257", "1000", "4095", "4096", "32767", "32768", "65535", "65536", "2147483647",
           "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
           "9223372036854775807", "9223372036854775808", "-9223372036854775809",
           "99999999999999999999", "-0", "+5", "007", "0x10", "1e9", "abc", "5:30", ":45", "1:",
           "::", ":", "3.5", "-5:-5", "2147483647:2147483647"]
SMALL_DEPTHS = ["-2147483648", "-1", "0", "1", "2", "x", "", "2x"]

GOOD_FENS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "7k/5K2/8/8/8/8/8/R7 w - - 0 1",
    "7k/8/6K1/8/8/8/8/R7 b - - 0 1",
    "k7/8/1Q6/8/8/8/8/7K w - - 0 1",
    "4k3/P7/8/8/8/8/7p/4K3 w - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3 0 3",
    "4k3/8/8/8/8/8/8/4K2R w K - 99 80",
    "4k3/8/8/8/8/8/8/4K2R w K - 100 80",
    "8/8/8/8/8/5k2/8/5K2 w - - 0 1",
    "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1",
]
EXTREME_FENS = [
    "k7/8/8/8/8/8/qqqqqqqq/QQQQQQQK w - - 0 1",
    "1k6/1rbnnbr1/qqqqqqqq/q7/Q7/QQQQQQQQ/1RBNNBR1/1K6 w - - 0 1",
]
BAD_FENS = [
    "qqqqkqqq/qqqqqqqq/qqqqqqqq/3q4/8/8/8/4K3 w - - 0 1",
    "7k/8/8/8/8/8/QQQQQQQQ/QQQQQQQK w - - 0 1",
    "rnbqkbnr/pppppppp/n7/8/8/8/8/4K3 w - - 0 1",
    "4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/7x/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
    "4k2R/8/8/8/8/8/8/4K3 w - - 0 1",
    "8/8/8/8/8/8/8/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/4KK2 w - - 0 1",
    "9/8/8/8/8/8/8/4K2k w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 x ZZzz z9 -3 -7",
    "",
    "/",
    "//////////////////",
    "kK",
    "K7/8/8/8/8/8/8/7k w KQkq a1 65535 65535",
    "K7/8/8/8/8/8/8/7k w KQkq e3 65536 4294967296",
]
OPENING = ["e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "d2d4", "d7d5", "c2c4", "e7e6",
           "b1c3", "f8e7", "e1g1", "e8g8", "e4d5", "d8d5", "a2a4", "h7h5"]
LINES = [
    # The knight dance: a repetition.
    ["g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"],
    # Fool's mate.
    ["f2f3", "e7e5", "g2g4", "d8h4"],
    # An en-passant capture and castling.
    ["e2e4", "a7a6", "e4e5", "d7d5", "e5d6", "c7d6", "g1f3", "b8c6", "f1e2", "c8g4", "e1g1"],
    # A promotion race.
    ["a2a4", "h7h5", "a4a5", "h5h4", "a5a6", "h4h3", "a6b7", "h3g2", "b7a8q", "g2h1n"],
]
MOVES = ["e2e4", "e7e8q", "e7e8Q", "a7a8k", "e7e8x", "e2", "", "e2e4e5", "O-O", "0000", "a0a9",
         "i1i2", "E2E4", "e2-e4", "Nf3", "h8h7", "h8g8", "a1a6", "f7g6", "e1d1", "e1e2", "a1a8",
         "a7a8q", "b7a8N", "\"e2e4\"", "e2e4;", "x" * 300]
COMMANDS = [
    "black", "disp", "dtc", "eval", "fen", "force", "go", "help", "level", "move", "moves",
    "new", "playother", "playself", "quit", "sd", "setboard", "st", "time", "white", "apply",
    "attacks", "bench", "div", "dumppawns", "dumppgn", "epd", "hash", "perft", "testhashing",
    "genmstats", "genpsq", "accepted", "analyze", "bk", "computer", "draw", "easy", "edit",
    "hard", "hint", "ics", "name", "nopost", "otim", "pause", "ping", "post", "protover",
    "qmark", "random", "rating", "rejected", "remove", "result", "resume", "usermove",
    "variant", "xboard", "undo",
]
PGN_SOURCES = ["engine-games.pgn", "pgn/annotated.pgn", "pgn/comments.pgn", "pgn/errors.pgn",
               "pgn/fen_tag.pgn", "pgn/mstats_small.pgn", "pgn/no_result.pgn", "pgn/no_tags.pgn",
               "pgn/psq_small.pgn", "pgn/truncated.pgn", "pgn/two_games.pgn"]
PGN_FILES = ["all.pgn", "a.pgn", "b.pgn"]
FILE_ARGS = PGN_FILES + ["missing.pgn", ".", "/", "/dev/null", "/dev/zero", "sub", "sub/x.pgn",
                         "\"a.pgn\"", "a.pgn;b.pgn"]

# Commands whose running time a stray argument cannot make long.
QUICK_COMMANDS = [c for c in COMMANDS if c not in ("playself", "bench", "testhashing", "dumppawns")]

SANITIZER_MARKS = ["AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                   "runtime error:", "Assertion failed", "terminate called",
                   "Caught exception at top level"]


class Generator:
    def __init__(self, rng, extreme):
        self.r = rng
        self.fens = GOOD_FENS + (EXTREME_FENS if extreme else [])

    def number(self):
        r = self.r
        return r.choice(NUMBERS) if r.random() < 0.8 else str(r.randint(-10**6, 10**6))

    def mutate(self, text):
        r = self.r
        chars = list(text)
        for _ in range(r.randint(1, 4)):
            op = r.randrange(4)
            pos = r.randint(0, len(chars))
            if op == 0 and chars:
                del chars[min(pos, len(chars) - 1)]
            elif op == 1:
                chars.insert(pos, r.choice("pnbrqkPNBRQK12345678/ -wbKQkq\"x;"))
            elif op == 2 and chars:
                chars[min(pos, len(chars) - 1)] = r.choice("pnbrqkPNBRQK12345678/")
            else:
                chars[pos:pos] = list(r.choice(["qqqq", "QQQQ", "PPPPPPPP", "/8", " 0 1", "K", "k"]))
        return "".join(chars)

    def fen(self):
        r = self.r
        x = r.random()
        if x < 0.45:
            return r.choice(self.fens)
        if x < 0.7:
            return r.choice(BAD_FENS)
        fields = r.choice(self.fens + BAD_FENS).split()
        if fields and r.random() < 0.5:
            fields[r.randrange(len(fields))] = r.choice(["b", "w", "W", "-", "KQkq", "e3", "e6",
                                                        "h9", self.number()])
            return " ".join(fields)
        return self.mutate(" ".join(fields))

    def move(self):
        r = self.r
        if r.random() < 0.6:
            return r.choice(OPENING)
        if r.random() < 0.5:
            return r.choice(MOVES)
        sq = lambda: r.choice("abcdefgh") + r.choice("12345678")
        return sq() + sq() + (r.choice("qrbnQRBNkx") if r.random() < 0.2 else "")

    def garbage(self):
        r = self.r
        x = r.random()
        if x < 0.2:
            return ""
        if x < 0.3:
            return " \t ; \"\" ;"
        if x < 0.4:
            return "a\"b c\"d " + r.choice(QUICK_COMMANDS)
        if x < 0.5:
            return r.choice(QUICK_COMMANDS).upper() + "\r"
        if x < 0.6:
            return r.choice(["?", "usermov e2e4", "MOV", "\x00new", "new\x00quit", "\xff\xfe"])
        if x < 0.7:
            return r.choice(QUICK_COMMANDS) + " " + "y" * r.choice([4094, 4095, 4096, 5000, 9000])
        return "".join(chr(r.randint(1, 255)) for _ in range(r.randint(1, 40))).replace("\n", " ")

    def command(self):
        """One or a few lines of one command, with their arguments."""
        lines = self.command_lines()
        last = [i for i, l in enumerate(lines) if is_line(l)][-1]
        if self.r.random() < 0.05:
            word, _, rest = lines[last].partition(" ")
            lines[last] = word.upper() + (" " + rest if rest else "")
        return lines

    def command_lines(self):
        r = self.r
        c = r.choice(COMMANDS + ["move", "usermove", "undo", "remove", "setboard", "go",
                                 "force", "new", "playother", "exit", "."])
        if c in ("move", "usermove", "apply"):
            return ["%s %s" % (c, self.move())]
        if c == "setboard":
            return ["setboard " + self.fen()]
        if c == "level":
            n = r.choice([3, 3, 3, 2, 4, 0])
            return [" ".join(["level"] + [self.number() for _ in range(n)])]
        if c in ("st", "sd", "time", "otim"):
            return ["%s %s" % (c, self.number())]
        if c in ("perft", "div"):
            return ["%s %s" % (c, r.choice(SMALL_DEPTHS))]
        if c == "bench":
            return ["bench " + r.choice(["0", "1", "2"])]
        if c == "testhashing":
            # Five plies deep: only in a small position.
            return ["setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "testhashing"]
        if c == "epd":
            fields = self.fen().split()[:4]
            ops = []
            for _ in range(r.randint(0, 3)):
                op = r.choice(["D1 20", "D2 400", "D3 8902", "D0 1", "D3 8902x", "Dx 1", "D1",
                               "D2 -5", "id \"x\"", "bm", "bm Zf3", "bm e4"])
                if op.startswith("bm ") and r.random() < 0.7:
                    continue  # each bm search takes a second
                ops.append(op)
            return ["epd " + " ".join(fields + ops)]
        if c in ("genpsq", "genmstats"):
            return ["%s %s" % (c, r.choice(FILE_ARGS))] if r.random() < 0.9 else [c]
        if c == "playself":
            return ["sd 1", "playself"]
        if c == "dumppawns":
            return ["sd 1", "dumppawns"]
        if c == "go":
            return ["sd 2", "go", PAUSE]
        if c == "analyze":
            # The analysis runs while the session pauses, until the next line.
            return ["analyze", PAUSE] if r.random() < 0.5 else ["analyze"]
        if c in ("ping", "protover", "name", "result", "variant", "rating", "otim"):
            return ["%s %s" % (c, r.choice([self.number(), "x", "1-0 {White mates}", ""]))]
        return [c]

    def uci_position(self):
        r = self.r
        words = ["position"]
        x = r.random()
        if x < 0.5:
            words.append("startpos")
        elif x < 0.9:
            words += ["fen", self.fen()]
        else:
            words.append(r.choice(["", "fen", "startpos fen", "moves", self.number()]))
        if r.random() < 0.8:
            words.append(r.choice(["moves", "moves", "moves", "MOVES", "move"]))
            line = r.choice(LINES + [OPENING])
            moves = line[: r.randint(0, len(line))]
            if r.random() < 0.3:
                moves = moves + [self.move() for _ in range(r.randint(1, 3))]
            if r.random() < 0.05:
                moves = (LINES[0] * r.randint(10, 60))
            words += moves
        return " ".join(words)

    def uci_go(self):
        """A go that ends by itself (small limits), or one ended by stop."""
        r = self.r
        words = ["go"]
        if r.random() < 0.2:
            return ["go " + r.choice(["infinite", "ponder", "", "ponder wtime 1000 btime 1000"]),
                    PAUSE, r.choice(["stop", "ponderhit", "isready", "stop"]), "stop"]
        for _ in range(r.randint(1, 4)):
            key = r.choice(["wtime", "btime", "winc", "binc", "movestogo", "movetime", "depth",
                            "nodes", "mate", "searchmoves", "bogus"])
            if key in ("wtime", "btime"):
                # Clocks stay small: a search on a clock runs to its budget.
                words += [key, r.choice(["0", "1", "-100", "50", "300", "x", "",
                                         "-9223372036854775808"])]
            elif key in ("winc", "binc", "movestogo"):
                words += [key, self.number()]
            elif key == "movetime":
                words += [key, r.choice(["0", "1", "-5", "20", "100", "x"])]
            elif key == "depth":
                words += [key, r.choice(["1", "2", "3", "0", "-3", "x"])]
            elif key == "nodes":
                words += [key, r.choice(["1", "100", "5000", "0", "-1", "y"])]
            elif key == "mate":
                words += [key, r.choice(["1", "2", "x"])]
            elif key == "searchmoves":
                words += [key] + [self.move() for _ in range(r.randint(0, 3))]
            else:
                words.append(key)
        # Searches without a limit of their own wait for stop.
        return [" ".join(words), PAUSE, "stop"]

    def probe(self, protocol):
        r = self.r
        if protocol == "xboard":
            return Probe(protocol, ["usermove " + r.choice(["e2e4", "d2d4", "g1f3"]), "?"])
        go = r.choice(["go infinite", "go movetime 3000", "go ponder", "go wtime 60000 btime 60000"])
        return Probe(protocol, [r.choice(["position startpos", self.uci_position()]), go, "stop"])

    def uci_session(self):
        r = self.r
        out = ["uci"]
        for _ in range(r.randint(5, 40)):
            if r.random() < 0.03:
                out.append(self.probe("uci"))
            x = r.random()
            if x < 0.3:
                out.append(self.uci_position())
            elif x < 0.55:
                out += self.uci_go()
            elif x < 0.65:
                name = r.choice(["Hash", "hash", "Clear Hash", "Threads", "Ponder", "Nonsense", ""])
                value = r.choice(["1", "2", "16", "0", "-3", "x", "", "true", "99999999999999999999"])
                out.append("setoption name %s value %s" % (name, value) if r.random() < 0.8
                           else "setoption " + r.choice(["", "name", "value 3", "name Hash"]))
            elif x < 0.8:
                out.append(r.choice(["isready", "ucinewgame", "uci", "stop", "ponderhit", "debug on",
                                     "register later"]))
            elif x < 0.9:
                out.append(self.garbage())
            else:
                out.append(r.choice(QUICK_COMMANDS))
        if r.random() < 0.5:
            out.append("quit")
        return out

    def session(self):
        r = self.r
        if r.random() < 0.2:
            return self.uci_session()
        out = []
        xboard = r.random() < 0.4
        if xboard:
            out += ["xboard", "protover 2"]
        for _ in range(r.randint(5, 60)):
            if xboard and r.random() < 0.02:
                out.append(self.probe("xboard"))
            x = r.random()
            if x < 0.12:
                # A game line with takebacks in it, sometimes with pauses.
                out.append(r.choice(["new", "new", "setboard " + GOOD_FENS[0]]))
                if r.random() < 0.5:
                    out.append("force")
                for m in r.choice(LINES)[: r.randint(1, 12)]:
                    out.append(r.choice(["usermove ", "usermove ", "move ", "apply "]) + m)
                    if r.random() < 0.2:
                        out.append(r.choice(["undo", "remove", "playother", "fen"]))
                    if r.random() < 0.05:
                        out += ["sd 2", PAUSE]
            elif x < 0.9:
                out += self.command()
            else:
                out.append(self.garbage())
            if r.random() < 0.03:
                out += ["sd 2", PAUSE]
        if r.random() < 0.5:
            out.append("quit")
        return out

    def pgn(self, text):
        r = self.r
        x = r.random()
        if x < 0.3:
            return text
        if x < 0.5:
            return text[: r.randint(0, len(text))]
        chunks = [text]
        for _ in range(r.randint(1, 6)):
            cut = r.randint(0, len(chunks[-1]))
            piece = r.choice([
                "{ unclosed comment", "( unclosed variation", "[Event \"x", "[FEN \"%s\"]" % self.fen(),
                "1. e4 e5 2. Ke3 1-0", "O-O O-O-O", "a8=Q", "*", "1-0", "\x00", "z" * 5000,
                "[" * 100, "]" * 100, "\"" * 50, "\n\n[Event \"Fuzz\"]\n[FEN \"%s\"]\n\n1. e4 *" % self.fen(),
            ])
            head = chunks.pop()
            chunks += [head[:cut] + piece, head[cut:]]
        return "".join(chunks)


def make_files(gen, directory):
    r = gen.r
    for name in PGN_FILES:
        if r.random() < 0.8:
            source = r.choice(PGN_SOURCES)
            with open(os.path.join(DATA, source), "rb") as f:
                text = f.read().decode("latin-1")
            if source == "engine-games.pgn":
                start = r.randint(0, len(text) - 1)
                text = text[start:start + r.randint(0, 20000)]
            with open(os.path.join(directory, name), "wb") as f:
                f.write(gen.pgn(text).encode("latin-1"))
    os.mkdir(os.path.join(directory, "sub"))


class Output:
    """The engine's standard output, line by line with the time each came,
    read by a thread of its own."""

    def __init__(self, stream):
        self.lines = queue.Queue()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            self.lines.put((time.monotonic(), raw))
        self.lines.put((time.monotonic(), None))

    def wait_for(self, test, timeout):
        """When the first line that passes `test` came; None at the end of the
        output, False when none came within `timeout` seconds."""
        give_up = time.monotonic() + timeout
        while True:
            try:
                at, raw = self.lines.get(timeout=max(0.0, give_up - time.monotonic()))
            except queue.Empty:
                return False
            if raw is None:
                return None
            if test(raw.rstrip(b"\r\n")):
                return at


def write(proc, data, r):
    """`data` in one write, or one line a write, or cut at random places."""
    x = r.random()
    if x < 0.6 or len(data) < 2:
        pieces = [data]
    elif x < 0.8:
        pieces = [l + b"\n" for l in data.split(b"\n")[:-1]]
    else:
        cuts = sorted(r.sample(range(1, len(data)), min(len(data) - 1, r.randint(1, 4))))
        pieces = [data[i:j] for i, j in zip([0] + cuts, cuts + [len(data)])]
    for i, piece in enumerate(pieces):
        if i and r.random() < 0.3:
            time.sleep(0.002)
        proc.stdin.write(piece)
        proc.stdin.flush()


def run_probe(proc, out, probe, number, bound):
    """None when the probe was answered in time (or the engine had already
    ended by a quit of the session); otherwise what went wrong."""
    # A marker line, answered only once every earlier line is done.
    if probe.protocol == "uci":
        mark = "FuzzMark%d" % number
        sync = "stop\nsetoption name %s\n" % mark
        synced = lambda l: l == b"info string unknown option: " + mark.encode()
        answer = lambda l: l.startswith(b"bestmove ")
    else:
        mark = "%d" % (900000 + number)
        # Out of analysis mode and out of a pause, a new game with the engine on black.
        sync = "exit\nnew\nst 5\nping %s\n" % mark
        synced = lambda l: l.endswith(b"pong " + mark.encode())
        answer = lambda l: l.startswith(b"move ")
    try:
        proc.stdin.write(sync.encode())
        proc.stdin.flush()
    except (BrokenPipeError, OSError):
        return None
    got = out.wait_for(synced, 30)
    if got is None:
        return None
    if got is False:
        return "no answer to the marker line %r within 30 s" % mark
    sent = time.monotonic()
    proc.stdin.write(b"".join(l.encode() + b"\n" for l in probe.lines))
    proc.stdin.flush()
    got = out.wait_for(answer, 10)
    if not got:
        return "%r written together: no answer" % " | ".join(probe.lines)
    if got - sent > bound:
        return "%r written together: answered after %.3f s" % (" | ".join(probe.lines), got - sent)
    return None


def session_lines(steps):
    """Every line a session writes, probes included, in order."""
    out = []
    for s in steps:
        if is_line(s):
            out.append(s)
        elif isinstance(s, Probe):
            out += s.lines
    return out


def run_session(binary, seed, index, timeout, extreme, bound):
    """(failure text or None, lines fed) for session `index` of the seed."""
    gen = Generator(random.Random("%d/%d" % (seed, index)), extreme)
    steps = gen.session()
    lines = len(session_lines(steps))
    directory = tempfile.mkdtemp(prefix="torvik-fuzz-")
    try:
        make_files(gen, directory)
        env = dict(os.environ)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=1:allocator_may_return_null=1")
        env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
        err_path = os.path.join(directory, "stderr")
        late = None
        with open(err_path, "wb") as err:
            proc = subprocess.Popen([os.path.abspath(binary)], cwd=directory, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=err, env=env)
            out = Output(proc.stdout)
            give_up = time.monotonic() + timeout
            hung = False
            try:
                # The lines up to each pause or probe are written together;
                # the input is closed right after the last (an engine left
                # waiting on open input would take its turn under whatever
                # clock is set).
                chunk = []
                probes = 0
                for s in steps + [None]:
                    if is_line(s):
                        chunk.append(s.encode("latin-1") + b"\n")
                        continue
                    write(proc, b"".join(chunk), gen.r)
                    chunk = []
                    if s is PAUSE:
                        time.sleep(gen.r.choice([0.05, 0.1, 0.3]))
                    elif isinstance(s, Probe):
                        probes += 1
                        late = late or run_probe(proc, out, s, probes, bound)
                proc.stdin.close()
            except (BrokenPipeError, OSError):
                pass  # the engine ended early (QUIT); its status tells the rest
            try:
                status = proc.wait(timeout=max(0.1, give_up - time.monotonic()))
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                hung = True
                status = None
            out.thread.join(10)
        with open(err_path, "rb") as f:
            stderr = f.read().decode("latin-1")
        failure = None
        if hung:
            failure = "still running after %.0f s" % timeout
        elif status != 0:
            failure = "exit status %d" % status
        elif late:
            failure = late
        else:
            for mark in SANITIZER_MARKS:
                if mark in stderr:
                    failure = "standard error holds %r" % mark
                    break
        if failure:
            return failure, lines, steps, directory
        shutil.rmtree(directory, ignore_errors=True)
        return None, lines, None, None
    except Exception:
        shutil.rmtree(directory, ignore_errors=True)
        raise


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--sessions", type=int, default=100)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--bound", type=float, default=0.25,
                        help="seconds a probe's stop or ? may take (generous for the sanitizer build)")
    parser.add_argument("--keep", default="fuzz-failures")
    parser.add_argument("--extreme", action="store_true")
    args = parser.parse_args()

    failures = 0
    total_lines = 0
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(run_session, args.binary, args.seed, i, args.timeout, args.extreme,
                               args.bound): i
                   for i in range(args.sessions)}
        for future in concurrent.futures.as_completed(futures):
            index = futures[future]
            failure, lines, steps, directory = future.result()
            total_lines += lines
            if not failure:
                continue
            failures += 1
            keep = os.path.join(args.keep, "%d-%d" % (args.seed, index))
            shutil.rmtree(keep, ignore_errors=True)
            shutil.copytree(directory, keep)
            shutil.rmtree(directory, ignore_errors=True)
            with open(os.path.join(keep, "session.in"), "wb") as f:
                f.write(b"".join(s.encode("latin-1") + b"\n" for s in session_lines(steps)))
            print("FAIL session %d-%d: %s (kept in %s)" % (args.seed, index, failure, keep))
            sys.stdout.flush()
    print("%d sessions, %d lines, %d failed, %.0f s" %
          (args.sessions, total_lines, failures, time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
