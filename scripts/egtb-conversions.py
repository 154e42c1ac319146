#!/usr/bin/env python3
"""The engine converts won endgames in exactly the tables' distance.

From the longest win of every table that `vendrake-tbgen --verify` checked (the
positions it prints), the engine plays both sides, each move from a fresh
setboard as in the generator's tests, and must mate in exactly the number of
moves the table gives: no slower win, no faster defeat.

    scripts/egtb-conversions.py TABLES [--verify-log FILE] [--men 5] [--jobs 4]

Without --verify-log the script runs `vendrake-tbgen --verify TABLES` first.
Exit status 1 when any conversion takes another number of moves.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.environ.get("PYTHON_CHESS", os.path.join(ROOT, "..", "shared", "clients", "python-chess")))
import chess  # noqa: E402


def longest_wins(log, men):
    """(table, moves, FEN) of each checked table's longest win, from the --verify output."""
    out = []
    table = moves = None
    for line in log.splitlines():
        m = re.match(r"checked (\w+)\.(nb[wb]): .* longest win (\d+),", line)
        if m:
            table, moves = m.group(1) + "." + m.group(2), int(m.group(3))
            continue
        m = re.match(r"\s+longest win: (.+)$", line)
        if m and table and len(table.split(".")[0]) in men and moves:
            out.append((table, moves, m.group(1).strip()))
            table = None
    return out


class Engine:
    def __init__(self, binary, tables, depth):
        self.dir = tempfile.mkdtemp(prefix="egtb-conversions-")
        with open(os.path.join(self.dir, "vendrake.ini"), "w") as ini:
            ini.write("HASH_SIZE 16\nPAWN_HASH_SIZE 1\nMINOUT 1\nEGTB_CACHE_SIZE 64\nEGTB_PATH %s\n" % tables)
        self.proc = subprocess.Popen([binary], cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        for command in ("xboard", "post", "sd %d" % depth):
            self.send(command)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def move(self, fen):
        self.send("force")
        self.send("setboard " + fen)
        self.send("go")
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("the engine stopped")
            if line.startswith("move "):
                return line.split()[1]

    def close(self):
        self.send("quit")
        self.proc.wait(timeout=30)


def convert(binary, tables, depth, case):
    """Moves the engine needs to mate from the case's position, or a text saying what went wrong."""
    table, moves, fen = case
    engine = Engine(binary, tables, depth)
    board = chess.Board(fen)
    try:
        for ply in range(2 * moves + 10):
            text = engine.move(board.fen())
            move = chess.Move.from_uci(text)
            if move not in board.legal_moves:
                return "illegal move %s in %s" % (text, board.fen())
            board.push(move)
            if board.is_checkmate():
                return (ply // 2 + 1) if ply % 2 == 0 else "the winning side was mated"
            if board.is_stalemate() or board.is_insufficient_material():
                return "drawn after %d plies: %s" % (ply + 1, board.fen())
        return "no mate after %d plies" % (2 * moves + 10)
    finally:
        engine.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tables")
    parser.add_argument("--verify-log")
    parser.add_argument("--men", default="5", help="men of the classes to convert, e.g. 45")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--depth", type=int, default=3)
    parser.add_argument("--engine", default=os.path.join(ROOT, "build", "vendrake"))
    parser.add_argument("--tbgen", default=os.path.join(ROOT, "build", "tools", "tbgen", "vendrake-tbgen"))
    args = parser.parse_args()
    tables = os.path.abspath(args.tables)
    if args.verify_log:
        log = open(args.verify_log).read()
    else:
        log = subprocess.run([args.tbgen, "--verify", tables], capture_output=True, text=True).stdout
    cases = longest_wins(log, {int(m) for m in args.men})
    if not cases:
        print("no checked tables with wins in the verify output")
        return 2
    faults = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = pool.map(lambda c: (c, convert(args.engine, tables, args.depth, c)), cases)
        for (table, moves, fen), got in results:
            ok = got == moves
            faults += not ok
            print("%-10s longest win %3d: %s  %s" % (table, moves, "mated in %s" % got if isinstance(got, int) else got,
                                                       "" if ok else "FAULT  " + fen), flush=True)
    print("%d conversions, %d exact, %d faults" % (len(cases), len(cases) - faults, faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
