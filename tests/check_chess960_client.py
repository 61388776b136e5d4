#!/usr/bin/env python3
"""A real UCI client plays Chess960 with the engine: python-chess (which sets
UCI_Chess960 itself for a Chess960 board) plays short games between the engine
and itself from a few start positions, in both searches, every move checked
legal by python-chess; and the engine must find a mate that only castling gives.
Skips (exit 0 with a note) where python-chess is not installed.

    check_chess960_client.py BINARY [--plies 40] [--movetime 0.03]
"""
import argparse
import sys

try:
    import chess
    import chess.engine
except ImportError:
    print("python-chess is not installed: skipped")
    sys.exit(0)

# Start positions by their number (518 is the standard game's).
START_POSITIONS = [0, 518, 959, 312]
# White mates by castling, the king staying on g1 and the rook going to f1.
CASTLING_MATE = "5k2/7p/4Q3/7N/8/8/8/6KR w H - 0 1"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--plies", type=int, default=40)
    parser.add_argument("--movetime", type=float, default=0.03)
    args = parser.parse_args()
    failures = []
    for search in ("classic", "modern"):
        engine = chess.engine.SimpleEngine.popen_uci(args.binary)
        try:
            engine.configure({"Search": search})
            castlings = 0
            for number in START_POSITIONS:
                board = chess.Board.from_chess960_pos(number)
                board.chess960 = True
                while not board.is_game_over() and board.ply() < args.plies:
                    # python-chess refuses an illegal move itself (IllegalMoveError).
                    result = engine.play(board, chess.engine.Limit(time=args.movetime))
                    castlings += board.is_castling(result.move)
                    board.push(result.move)
            board = chess.Board(CASTLING_MATE, chess960=True)
            result = engine.play(board, chess.engine.Limit(depth=3))
            if not board.is_castling(result.move):
                failures.append(f"{search}: {result.move} instead of castling mate in {CASTLING_MATE}")
            print(f"{search}: {len(START_POSITIONS)} games of up to {args.plies} plies, "
                  f"{castlings} castlings, castling mate found: {board.is_castling(result.move)}")
        except (chess.engine.EngineError, chess.IllegalMoveError) as error:
            failures.append(f"{search}: {error!r}")
        finally:
            engine.quit()
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
