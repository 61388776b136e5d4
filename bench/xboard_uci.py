#!/usr/bin/env python3
"""Speaks UCI on standard input and output for an engine that speaks xboard
(protocol 2), so that a UCI-only match runner such as fastchess can play it.

    bench/xboard_uci.py [--name NAME] [--log FILE] -- COMMAND [ARGS...]

It knows no chess: moves pass through in coordinate notation (e2e4, e7e8q,
castling as the king's move, an O-O becomes one), which is what UCI uses and what the xboard
engines in Debian send when asked with `protover 2` (an engine that wants
SAN, feature san=1, is told `rejected san`). The position of each `position`
command is compared with the moves the engine has seen: one new move goes to
the engine as the opponent's reply; anything else starts the engine afresh
(`new`, `force`, `setboard` where the engine has it, then the moves).

The clock: the first `go` of a game sets `level 0 BASE INC` from the clocks it
gives (a game starts with both clocks at the base time), every `go` sends
`time` and `otim`. Thinking lines become `info` lines (depth, score, time,
nodes). The engine never ponders (`easy`).

An engine's resignation is answered with `bestmove 0000`, which the runner
takes as a forfeit: the game is lost, as a resignation is. A result claim in
place of a move is answered the same way; the runner has already ended a
game that is really over. A game from a FEN for an engine without setboard
ends the adapter (a crash, for the runner): the engine cannot be given it.
"""
import argparse
import os
import queue
import re
import subprocess
import sys
import threading
import time

THINKING = re.compile(r"^\s*(\d+)[.&]?\s+(-?\d+)\s+(\d+)\s+(\d+)(?:\s|$)")
MOVE = re.compile(r"^(?:move\s+|My move is\s*:\s*)(\S+)")
RESULT = re.compile(r"^(?:1-0|0-1|1/2-1/2)\b")
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


class Engine:
    def __init__(self, command, log):
        self.log = log
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.features = {}
        self.ping_id = 0

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\r\n"))
        self.lines.put(None)

    def send(self, text):
        self.note(">", text)
        try:
            self.proc.stdin.write(text + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            pass

    def note(self, way, text):
        if self.log:
            self.log.write(f"{time.monotonic():.3f} {way} {text}\n")
            self.log.flush()

    def line(self, timeout):
        """The engine's next line, '' on timeout, None once it has exited."""
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            return ""
        if line is None:
            self.lines.put(None)
        else:
            self.note("<", line)
        return line

    def handshake(self):
        self.send("xboard")
        self.send("protover 2")
        deadline = time.monotonic() + 3.0
        done = False
        while not done and time.monotonic() < deadline:
            line = self.line(max(0.0, deadline - time.monotonic()))
            if line is None:
                break
            if not line.startswith("feature "):
                continue
            for key, value in re.findall(r'(\w+)=("[^"]*"|\S+)', line[len("feature "):]):
                value = value.strip('"')
                self.features[key] = value
                if key == "done":
                    if value == "0":
                        deadline = time.monotonic() + 3600.0  # the engine asked for more time
                    else:
                        done = True
                elif key == "san" and value == "1":
                    self.send("rejected san")
                elif key in ("usermove", "setboard", "ping", "time", "myname", "done", "sigint", "sigterm"):
                    self.send(f"accepted {key}")

    def has(self, feature):
        return self.features.get(feature) == "1"

    def sync(self):
        """Waits until the engine has read everything sent so far (ping where it has it)."""
        if not self.has("ping"):
            return
        self.ping_id += 1
        self.send(f"ping {self.ping_id}")
        deadline = time.monotonic() + 10.0
        while time.monotonic() < deadline:
            line = self.line(deadline - time.monotonic())
            if line is None or line == f"pong {self.ping_id}":
                return

    def drain(self):
        """Drops what the engine said after its last move (a result line, say)."""
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                return
            if line is None:
                self.lines.put(None)
                return
            self.note("<", line)

    def move_text(self, move):
        return f"usermove {move}" if self.has("usermove") else move


def normalise(move, white):
    """e7e8Q, e7e8=q -> e7e8q; castling written as O-O or o-o-o -> the king's move."""
    castle = move.upper().replace("0", "O")
    rank = "1" if white else "8"
    if castle == "O-O":
        return f"e{rank}g{rank}"
    if castle == "O-O-O":
        return f"e{rank}c{rank}"
    return move.replace("=", "").lower()


class Adapter:
    def __init__(self, engine, name):
        self.engine = engine
        self.name = name
        self.fen = None  # None is the start position
        self.moves = []
        self.seen = None  # (fen, moves) that the engine holds, None before a game
        self.level = None

    def position(self, words):
        if not words:
            return
        if words[0] == "startpos":
            self.fen, rest = None, words[1:]
        elif words[0] == "fen":
            end = words.index("moves") if "moves" in words else len(words)
            self.fen, rest = " ".join(words[1:end]), words[end:]
            if self.fen == START_FEN:
                self.fen = None
        else:
            return
        self.moves = rest[1:] if rest and rest[0] == "moves" else []

    def white_to_move(self):
        fen_white = self.fen is None or self.fen.split()[1] == "w"
        return fen_white == (len(self.moves) % 2 == 0)

    def go(self, words):
        args = dict(zip(words[::2], words[1::2]))
        white = self.white_to_move()
        own, other = ("wtime", "btime") if white else ("btime", "wtime")
        inc = args.get("winc" if white else "binc", "0")
        e = self.engine
        if self.level is None and own in args:
            base_ms = max(int(args.get("wtime", 0)), int(args.get("btime", 0)))
            seconds = max(1, round(base_ms / 1000))
            inc_s = int(inc) / 1000
            self.level = f"level 0 {seconds // 60}:{seconds % 60:02d} {inc_s:g}"
        fresh = (self.seen is None or self.seen[0] != self.fen or len(self.moves) != len(self.seen[1]) + 1
                 or self.moves[:-1] != self.seen[1])
        e.drain()
        if fresh:
            e.send("new")
            e.send("easy")
            e.send("post")
            if self.level:
                e.send(self.level)
            e.send("force")
            if self.fen is not None:
                if not e.has("setboard"):
                    # Played from the start position instead, the game would be another one.
                    print(f"info string {self.name} cannot be given a position (no setboard)", flush=True)
                    sys.stderr.write(f"xboard_uci: {self.name} has no setboard: no game from a FEN\n")
                    sys.exit(1)
                e.send(f"setboard {self.fen}")
            for move in self.moves:
                e.send(e.move_text(move))
            e.sync()  # what the engine says to the set-up (a result of the last game) is not a reply
        if own in args:
            e.send(f"time {max(1, int(args[own]) // 10)}")
            e.send(f"otim {max(1, int(args.get(other, args[own])) // 10)}")
        if "movetime" in args:
            e.send(f"st {max(1, int(args['movetime']) // 1000)}")
        if fresh:
            e.send("go")
        else:
            e.send(e.move_text(self.moves[-1]))
        reply = self.await_move(white)
        if reply == "0000":
            self.seen = None  # the engine has stopped playing this game
        else:
            self.seen = (self.fen, self.moves + [reply])
        print(f"bestmove {reply}", flush=True)

    def await_move(self, white):
        while True:
            line = self.engine.line(3600.0)
            if line is None:
                sys.exit(1)  # the engine died: so does the adapter, which the runner reports
            m = MOVE.match(line)
            if m:
                return normalise(m.group(1), white)
            if line.startswith("resign") or line.startswith("tellics resign") or RESULT.match(line):
                print(f"info string {self.name}: {line}", flush=True)
                return "0000"
            if line.startswith("Illegal move") or line.startswith("Error"):
                print(f"info string {self.name}: {line}", flush=True)
                if line.startswith("Illegal move"):
                    return "0000"
            t = THINKING.match(line)
            if t:
                depth, score, cs, nodes = t.groups()
                print(f"info depth {depth} score cp {score} time {int(cs) * 10} nodes {nodes}", flush=True)

    def run(self):
        for raw in sys.stdin:
            words = raw.split()
            if not words:
                continue
            cmd = words[0]
            if cmd == "uci":
                print(f"id name {self.name}")
                print("id author (xboard engine through bench/xboard_uci.py)")
                print("uciok", flush=True)
            elif cmd == "isready":
                self.engine.sync()
                print("readyok", flush=True)
            elif cmd == "ucinewgame":
                self.seen = None
                self.level = None
            elif cmd == "position":
                self.position(words[1:])
            elif cmd == "go":
                self.go(words[1:])
            elif cmd == "stop":
                self.engine.send("?")
            elif cmd == "quit":
                break
        self.engine.send("quit")
        try:
            self.engine.proc.wait(timeout=2)
        except subprocess.TimeoutExpired:
            self.engine.proc.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--name", help="the name given to the runner (default: the engine's own)")
    parser.add_argument("--log", help="append the xboard traffic to this file")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no engine command")
    log = open(args.log, "a") if args.log else None
    engine = Engine(command, log)
    engine.handshake()
    name = args.name or engine.features.get("myname") or os.path.basename(command[0])
    Adapter(engine, name).run()


if __name__ == "__main__":
    main()
