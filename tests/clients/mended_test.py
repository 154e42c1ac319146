#!/usr/bin/env python3
"""Faults the client tests found and that were mended, each with the session that showed
it and the output a client needs (docs/clients.md, /work/notes/faults-found.md).

    mended_test.py ENGINE [NAME...]
"""

import sys

import clients
import protocol_fuzz as fuzz
from protocol_fuzz import Process

clients.import_python_chess()
import chess  # noqa: E402


def start(binary, protocol):
    scratch = clients.ScratchDir(protocol, "strong")
    e = Process(binary, ["--uci"] if protocol == "uci" else [], scratch.__enter__())
    if protocol == "xboard":
        e.send("xboard")
        e.send("protover 2")
        while e.expect("feature done=1") != "feature done=1":
            pass
    else:
        e.send("uci")
        while e.expect("uciok") != "uciok":
            pass
    return e, scratch


def until(e, marker):
    """The lines up to the marker, thinking lines left out."""
    out = []
    while True:
        line = e.expect(marker)
        if line == marker:
            return out
        if not fuzz.XboardSession.is_thinking(line) and not line.startswith("info depth"):
            out.append(line)


def wrong_resign(e):
    # One engine plays both sides; it may resign only for the side it has just moved for.
    board = chess.Board("3qk3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1")
    e.send("force")
    e.send(f"setboard {board.fen()}")
    e.send("sd 3")
    for n in range(30):
        mover = board.turn
        e.send("force")
        e.send("go")
        line = e.expect("a move")
        while fuzz.XboardSession.is_thinking(line):
            line = e.expect("a move")
        if line.startswith("move "):
            board.push_uci(line[5:])
            e.send(f"ping {n}")
            rest = until(e, f"pong {n}")
        else:
            rest = [line]
        for l in rest:
            if "resign" in l and not l.startswith("0-1 { white" if mover == chess.WHITE else "1-0 { black"):
                return f"after a move for {'White' if mover else 'Black'}: {l!r}"
    return None


def second_line(e):
    e.send("force")
    e.send("setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1")
    e.send("go")
    while not e.expect("move a1a8").startswith("move "):
        pass
    e.send("ping 1")
    out = until(e, "pong 1")
    return None if out == ["1-0 { black checkmated }"] else f"after the mating move: {out}"


def late_hint(e):
    # Five games: the hint came late in most tries, not all.
    for n in range(5):
        e.send("new")
        e.send("hard")
        e.send("st 0.1")
        e.send("e2e4")
        while not e.expect("move").startswith("move "):
            pass
        e.send(f"ping {n}")
        out = until(e, f"pong {n}")
        if not any(l.startswith("Hint: ") for l in out):
            return f"before the pong: {out}"
    return None


def debug_line(e):
    board = chess.Board("rnbqkbnr/pppppppp/8/8/8/8/8/4K3 w kq - 0 1")
    for line in ["option SearchMode=classic", "force", f"setboard {board.fen()}", "sd 3", "go"]:
        e.send(line)
    for n in range(20):
        line = e.expect("a move")
        while not line.startswith("move "):
            if line.startswith("fs="):
                return f"on standard output: {line!r}"
            if fuzz.XboardSession.result_line(line):
                return None
            line = e.expect("a move")
        board.push_uci(line[5:])
        if board.is_game_over():
            return None
        reply = sorted(board.legal_moves, key=lambda m: m.uci())[0]
        board.push(reply)
        e.send(reply.uci())
    return None


def held_no_move(e):
    e.send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")
    e.send("go infinite")
    e.send("isready")
    early = until(e, "readyok")
    e.send("stop")
    e.send("isready")
    late = until(e, "readyok")
    if any(l.startswith("bestmove") for l in early):
        return f"before stop: {early}"
    return None if any(l.startswith("bestmove") for l in late) else f"no bestmove after stop: {late}"


def currmove(binary):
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
    return "; ".join(faults) or None



# Sessions of one engine process: name -> (protocol, case).
CASES = {"wrong-resign": ("xboard", wrong_resign), "second-line": ("xboard", second_line),
         "late-hint": ("xboard", late_hint), "debug-line": ("xboard", debug_line),
         "held-no-move": ("uci", held_no_move)}


def run(binary, name):
    if name == "currmove":
        return currmove(binary), []
    protocol, case = CASES[name]
    e, scratch = start(binary, protocol)
    try:
        return case(e), e.log
    except fuzz.Fault as err:
        return str(err), e.log
    finally:
        e.kill()
        scratch.__exit__(None, None, None)


def main():
    binary, names = sys.argv[1], sys.argv[2:] or list(CASES) + ["currmove"]
    failed = 0
    for name in names:
        fault, log = run(binary, name)
        if fault:
            failed += 1
            print(f"{name}: back again: {fault}\n" + "\n".join(log[-30:]))
        else:
            print(f"{name}: stays mended")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
