#!/usr/bin/env python3
"""Faults the client tests found and that were mended, each with the session that showed it.

    mended_test.py ENGINE
"""

import sys

import clients
from protocol_fuzz import Process

clients.import_python_chess()
import chess  # noqa: E402


def currmove_is_legal(binary):
    # Two king moves of this position are pseudo-legal only (into the h3 and e5 pawns'
    # attacks); the root tried them and reported them as current moves. currmove comes
    # after 3 s of search, so the search is given 4.
    fen = "B4bnr/n7/1p1p1Pk1/2p1p1P1/2q1P3/2P2K1p/1B1PNQ1P/5RR1 w - - 1 34"
    board = chess.Board(fen)
    faults = []
    for threads in (1, 4):
        with clients.ScratchDir("uci", "strong") as cwd:
            e = Process(binary, ["--uci"], cwd)
            for line in ("uci", f"setoption name Threads value {threads}", f"position fen {fen}", "go movetime 4000"):
                e.send(line)
            numbers = []
            while not (line := e.expect("bestmove", timeout=60)).startswith("bestmove"):
                if line.startswith("info currmove "):
                    words = line.split()
                    if chess.Move.from_uci(words[2]) not in board.legal_moves:
                        faults.append(f"{threads} thread(s): {line}")
                    numbers.append(int(words[4]))
            if any(n < 1 or n > board.legal_moves.count() for n in numbers):
                faults.append(f"{threads} thread(s): currmovenumber outside 1..{board.legal_moves.count()}")
            e.send("quit")
            if e.wait_exit() != 0:
                faults.append(f"{threads} thread(s): no clean exit")
    return faults


def main():
    faults = currmove_is_legal(sys.argv[1])
    print("\n".join("FAIL: " + f for f in faults) or "mended faults stay mended")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
