#!/usr/bin/env python3
"""Prints the Polyglot keys python-chess computes for the positions of
tests/book/polyglot_test.cpp, the cross-check table there:
    python3 tests/book/polyglot_keys.py [path to python-chess]"""
import sys

sys.path.insert(0, sys.argv[1] if len(sys.argv) > 1 else "/work/shared/clients/python-chess")
import chess
import chess.polyglot

# (FEN, Chess960, moves played from it)
CASES = [
    (chess.STARTING_FEN, False, []),
    (chess.STARTING_FEN, False, ["e2e4"]),
    (chess.STARTING_FEN, False, ["e2e4", "d7d5"]),
    (chess.STARTING_FEN, False, ["e2e4", "d7d5", "e4e5"]),
    (chess.STARTING_FEN, False, ["e2e4", "d7d5", "e4e5", "f7f5"]),
    (chess.STARTING_FEN, False, ["e2e4", "d7d5", "e4e5", "f7f5", "e1e2"]),
    (chess.STARTING_FEN, False, ["e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"]),
    (chess.STARTING_FEN, False, ["a2a4", "b7b5", "h2h4", "b5b4", "c2c4"]),
    (chess.STARTING_FEN, False, ["a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"]),
    # An en-passant square no pawn can take on: no file key.
    ("rnbqkbnr/ppp1pppp/8/3p4/8/8/PPPPPPPP/RNBQKBNR w KQkq d6 0 2", False, []),
    ("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", False, []),
    ("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", True, []),
    ("1r3kr1/8/8/8/8/8/8/1R3KR1 w KQkq - 0 1", True, ["f1b1"]),
]

for fen, chess960, moves in CASES:
    board = chess.Board(fen, chess960=chess960)
    for m in moves:
        board.push_uci(m)
    print(f'    {{"{fen}", {str(chess960).lower()}, "{" ".join(moves)}", 0x{chess.polyglot.zobrist_hash(board):016x}ULL}},')
