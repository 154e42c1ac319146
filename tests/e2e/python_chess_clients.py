#!/usr/bin/env python3
"""The engine as bots and analysis tools drive it: python-chess against both protocols.

    tests/e2e/python_chess_clients.py ENGINE [SOURCE_ROOT] [--fuzz SECONDS [--seed N]]

Under UCI (both searches) and xboard (the strong configuration, whose extended protocol
python-chess needs): open the engine, set options, play a game at 0.05 s a move,
analyse (with three lines under UCI), and stop an infinite analysis. python-chess is
found through $VENDRAKE_PYTHON_CHESS, then ../shared/clients/python-chess beside the
source root, then /work/shared/clients/python-chess; without it the test says so and
counts as skipped (exit 77).

With --fuzz, random sessions for SECONDS instead: either protocol, either search, one
or four threads, random positions from random games, moves under move times, depths,
node counts and clocks, with and without pondering, analyses with several lines and
root moves, infinite analyses stopped at random; every answer is checked on
python-chess's own board (a legal move, one of the root moves asked for, within its
time), and every session must end with a clean exit.
"""
import random
import time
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


def run_analysis(engine, board, seconds, enough=lambda info: False):
    """An infinite analysis stopped after `seconds`, or sooner once an info is enough.
    A search that has ended by itself (a mate found) sends nothing more, so the infos
    are polled rather than waited for."""
    with engine.analysis(board) as analysis:
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if analysis.empty():
                time.sleep(0.01)
            elif enough(analysis.get()):
                break
    return analysis.wait()


def stop_infinite_analysis(chess, engine, board, label):
    best = run_analysis(engine, board, 5, lambda info: info.get("depth", 0) >= 6)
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


def random_board(chess, rng):
    board = chess.Board()
    for _ in range(rng.randrange(0, 80)):
        moves = list(board.legal_moves)
        if not moves or board.is_game_over(claim_draw=True):
            break
        board.push(rng.choice(moves))
    return board


class Log(list):
    """The session's steps, printed as they happen when VENDRAKE_FUZZ_TRACE is set."""

    def append(self, step):
        super().append(step)
        if os.environ.get("VENDRAKE_FUZZ_TRACE"):
            print(step, flush=True)


def fuzz_session(chess, path, rng, log):
    """One random session; returns the number of answers checked."""
    uci = rng.random() < 0.5
    mode = rng.choice(["classic", "strong"]) if uci else "strong"
    threads = rng.choice([1, 4]) if mode == "strong" else 1
    label = f"{'UCI' if uci else 'xboard'} {mode} {threads} thread(s)"
    log.append(label)
    directory = tempfile.mkdtemp(prefix="vendrake-client-fuzz-")
    checked = 0
    try:
        with open(os.path.join(directory, "vendrake.ini"), "w") as ini:
            ini.write(f"SEARCH_MODE {mode}\nHASH_SIZE 8\nTHREADS {threads}\n")
        if uci:
            engine = chess.engine.SimpleEngine.popen_uci([path, "--uci"], cwd=directory, timeout=30)
        else:
            engine = chess.engine.SimpleEngine.popen_xboard(path, cwd=directory, timeout=30)
        for _ in range(rng.randrange(3, 12)):
            board = random_board(chess, rng)
            if board.is_game_over(claim_draw=True):
                continue
            action = rng.random()
            if action < 0.55:
                kind = rng.choice(["time", "depth", "clock"] + (["nodes"] if uci else []))
                limit = {"time": lambda: chess.engine.Limit(time=rng.uniform(0.01, 0.2)),
                         "depth": lambda: chess.engine.Limit(depth=rng.randrange(1, 7)),
                         "nodes": lambda: chess.engine.Limit(nodes=rng.randrange(1, 60000)),
                         "clock": lambda: chess.engine.Limit(white_clock=rng.uniform(0.5, 8), black_clock=rng.uniform(0.5, 8),
                                                             white_inc=rng.choice([0, 0.1]), black_inc=rng.choice([0, 0.1]))}[kind]()
                ponder = rng.random() < 0.3
                log.append(f"play {kind} {limit} ponder={ponder} {board.fen()}")
                start = time.monotonic()
                result = engine.play(board, limit, ponder=ponder)
                spent = time.monotonic() - start
                if result.resigned:
                    continue
                check(result.move in board.legal_moves, f"{label}: illegal {result.move} in {board.fen()}")
                if kind == "time":
                    check(spent < limit.time + 1.0, f"{label}: {spent:.2f} s for a move of {limit.time:.2f} s")
                if kind == "clock":
                    own = limit.white_clock if board.turn else limit.black_clock
                    check(spent < own, f"{label}: {spent:.2f} s with {own:.2f} s on the clock")
            elif action < 0.85:
                legal = list(board.legal_moves)
                roots = rng.sample(legal, rng.randrange(1, min(len(legal), 4) + 1)) if uci and rng.random() < 0.4 else None
                multipv = rng.randrange(1, 5) if uci else None
                depth = rng.randrange(1, 7)
                log.append(f"analyse depth {depth} multipv {multipv} roots {roots} {board.fen()}")
                # xboard's analysis ends at a mate without saying so: a client that waits for a
                # depth needs a time limit beside it.
                limit = chess.engine.Limit(depth=depth) if uci else chess.engine.Limit(depth=depth, time=2)
                infos = engine.analyse(board, limit, multipv=multipv, root_moves=roots)
                infos = infos if isinstance(infos, list) else [infos]
                check(infos and all(i.get("pv") for i in infos), f"{label}: no line in {infos}")
                for i in infos:
                    check(i["pv"][0] in legal, f"{label}: line from an illegal move {i['pv'][0]}")
                    if roots:
                        check(i["pv"][0] in roots, f"{label}: {i['pv'][0]} is none of {roots}")
            else:
                log.append(f"infinite analysis {board.fen()}")
                best = run_analysis(engine, board, rng.uniform(0.0, 0.5))
                check(best.move is None or best.move in board.legal_moves, f"{label}: analysis ended with {best.move}")
            checked += 1
        engine.quit()
        check(engine.transport.get_returncode() == 0 if hasattr(engine, "transport") else True, f"{label}: exit status")
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    return checked


def fuzz(chess, path, seconds, seed):
    rng = random.Random(seed)
    end = time.monotonic() + seconds
    sessions = answers = 0
    while time.monotonic() < end:
        log = Log()
        try:
            answers += fuzz_session(chess, path, rng, log)
        except Exception:
            print("FAILED after:\n  " + "\n  ".join(log[-8:]))
            raise
        sessions += 1
    print(f"{sessions} random sessions, {answers} answers checked, no fault (seed {seed})")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    args = sys.argv[1:]
    fuzz_seconds, seed = None, 1
    if "--fuzz" in args:
        at = args.index("--fuzz")
        fuzz_seconds = float(args[at + 1])
        del args[at:at + 2]
    if "--seed" in args:
        at = args.index("--seed")
        seed = int(args[at + 1])
        del args[at:at + 2]
    path = os.path.abspath(args[0])
    source_root = args[1] if len(args) > 1 else ""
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
    if fuzz_seconds is not None:
        try:
            fuzz(chess, path, fuzz_seconds, seed)
            if warnings:
                raise Failure("python-chess warned: " + "; ".join(warnings[:5]))
        except (Failure, chess.engine.EngineError, chess.engine.EngineTerminatedError, TimeoutError) as e:
            print(f"FAILED: {e}")
            return 1
        return 0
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
