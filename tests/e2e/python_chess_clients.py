#!/usr/bin/env python3
"""The engine as bots and analysis tools drive it: python-chess against both protocols.

    tests/e2e/python_chess_clients.py ENGINE [SOURCE_ROOT]

Under UCI (both searches) and xboard (the strong configuration, whose extended protocol
python-chess needs): open the engine, set options, play a game at 0.05 s a move,
analyse (with three lines under UCI), and stop an infinite analysis. python-chess is
found through $VENDRAKE_PYTHON_CHESS, then ../shared/clients/python-chess beside the
source root, then /work/shared/clients/python-chess; without it the test says so and
counts as skipped (exit 77).
"""
import logging
import os
import shutil
import sys
import tempfile

SKIPPED = 77
MAX_PLIES = 160


def find_python_chess(source_root):
    candidates = [os.environ.get("VENDRAKE_PYTHON_CHESS", "")]
    if source_root:
        candidates.append(os.path.join(source_root, "..", "shared", "clients", "python-chess"))
    candidates.append("/work/shared/clients/python-chess")
    for c in candidates:
        if c and os.path.isfile(os.path.join(c, "chess", "engine.py")):
            return os.path.abspath(c)
    return None


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def play_game(chess, engine, label):
    """A whole game at 0.05 s a move, every move legal, until it ends or grows long."""
    board = chess.Board()
    while not board.is_game_over(claim_draw=True) and board.ply() < MAX_PLIES:
        result = engine.play(board, chess.engine.Limit(time=0.05))
        check(result.move is not None or result.resigned, f"{label}: no move at ply {board.ply()}")
        if result.resigned:
            break
        check(result.move in board.legal_moves, f"{label}: illegal move {result.move} in {board.fen()}")
        board.push(result.move)
    return board


def stop_infinite_analysis(chess, engine, board, label):
    with engine.analysis(board) as analysis:
        for info in analysis:
            if info.get("depth", 0) >= 6:
                break
    best = analysis.wait()
    check(best.move in board.legal_moves, f"{label}: infinite analysis ended with {best.move}")


def uci(chess, path, directory, mode):
    label = f"UCI, {mode}"
    engine = chess.engine.SimpleEngine.popen_uci([path, "--uci"], cwd=directory, timeout=30)
    try:
        check(engine.id.get("name", "").startswith("Vendrake"), f"{label}: name {engine.id}")
        for name in ("Hash", "Threads", "MultiPV", "Move Overhead", "SearchMode", "Skill Level"):
            check(name in engine.options, f"{label}: no option {name}")
        engine.configure({"Hash": 16, "Threads": 1, "SearchMode": mode, "Move Overhead": 10})
        board = play_game(chess, engine, label)
        infos = engine.analyse(chess.Board(), chess.engine.Limit(depth=6), multipv=3)
        check(len(infos) == 3, f"{label}: {len(infos)} lines for multipv 3")
        check([i.get("multipv") for i in infos] == [1, 2, 3], f"{label}: lines {infos}")
        firsts = {i["pv"][0] for i in infos}
        check(len(firsts) == 3, f"{label}: the three lines start alike: {firsts}")
        stop_infinite_analysis(chess, engine, board if not board.is_game_over() else chess.Board(), label)
    finally:
        engine.quit()
    return board


def xboard(chess, path, directory):
    label = "xboard, strong"
    engine = chess.engine.SimpleEngine.popen_xboard(path, cwd=directory, timeout=30)
    try:
        check(engine.id.get("name", "").startswith("Vendrake"), f"{label}: name {engine.id}")
        for name in ("memory", "cores", "egtpath nalimov", "MultiPV", "Move_Overhead"):
            check(name in engine.options, f"{label}: no option {name}")
        engine.configure({"memory": 16, "cores": 1, "Move_Overhead": 10})
        board = play_game(chess, engine, label)
        info = engine.analyse(chess.Board(), chess.engine.Limit(depth=6))
        check(info.get("depth", 0) >= 6 and info.get("pv"), f"{label}: analysis gave {info}")
        stop_infinite_analysis(chess, engine, board if not board.is_game_over() else chess.Board(), label)
    finally:
        engine.quit()
    return board


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    path = os.path.abspath(sys.argv[1])
    source_root = sys.argv[2] if len(sys.argv) > 2 else ""
    library = find_python_chess(source_root)
    if not library:
        print("python-chess not found ($VENDRAKE_PYTHON_CHESS, ../shared/clients/python-chess, "
              "/work/shared/clients/python-chess): skipped")
        return SKIPPED
    sys.path.insert(0, library)
    import chess
    import chess.engine
    # A warning of the library is a fault of the engine here (unexpected output, a feature it rejects).
    warnings = []

    class Collect(logging.Handler):
        def emit(self, record):
            if "sigterm" not in record.getMessage():
                warnings.append(record.getMessage())

    logging.getLogger("chess.engine").addHandler(Collect(level=logging.WARNING))
    directory = tempfile.mkdtemp(prefix="vendrake-python-chess-")
    try:
        with open(os.path.join(directory, "vendrake.ini"), "w") as ini:
            ini.write("SEARCH_MODE strong\nHASH_SIZE 16\n")
        for run in (lambda: uci(chess, path, directory, "strong"), lambda: uci(chess, path, directory, "classic"),
                    lambda: xboard(chess, path, directory)):
            board = run()
            print(f"game of {board.ply()} plies: {board.result(claim_draw=True)}")
        if warnings:
            raise Failure("python-chess warned: " + "; ".join(warnings))
    except (Failure, chess.engine.EngineError, chess.engine.EngineTerminatedError, TimeoutError) as e:
        print(f"FAILED: {e}")
        return 1
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    print("python-chess: UCI (strong and classic) and xboard opened, played and analysed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
