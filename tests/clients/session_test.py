#!/usr/bin/env python3
"""One session through python-chess, as a bot or an analysis tool drives the engine:
open, set options, play a game at 0.05 s a move, analyse (three lines where the engine
offers MultiPV), an infinite analysis stopped, quit. Every move is checked on python-chess's
board, every line the engine printed against its protocol, and the exit status.

    session_test.py ENGINE uci|xboard classic|strong [THREADS] [--tolerate TAGS]

TAGS: known faults (clients.KNOWN_FAULTS) reported but not counted as failures.
"""

import sys
import time

import clients

clients.import_python_chess()
import chess  # noqa: E402
import chess.engine  # noqa: E402

MOVE_TIME = 0.05
# Generous: a loaded 2-core machine may be slow to schedule the engine.
MOVE_MARGIN = 2.0
MAX_PLIES = 120
MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 9"

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def legal_pv(board, pv):
    b = board.copy()
    for m in pv:
        if m not in b.legal_moves:
            return False
        b.push(m)
    return True


def result_claim_true(board, line, engine_side):
    """A result line after the engine's move: a true claim, or a resignation of its own side."""
    result, comment = line.split(" ", 1)
    if "resign" in comment:
        return result == ("0-1" if engine_side == chess.WHITE else "1-0")
    outcome = board.outcome(claim_draw=True)
    return outcome is not None and outcome.result() == result


def play_game(engine, protocol, traffic, pid, tolerated, known):
    board = chess.Board()
    seen = 0
    while not board.is_game_over(claim_draw=True) and board.ply() < MAX_PLIES:
        side = board.turn
        started = time.monotonic()
        result = engine.play(board, chess.engine.Limit(time=MOVE_TIME), info=chess.engine.INFO_ALL)
        spent = time.monotonic() - started
        check(spent < MOVE_TIME + MOVE_MARGIN, f"ply {board.ply()}: {spent:.2f} s for a {MOVE_TIME} s move")
        if result.resigned:
            resign = [l for l in traffic.received(pid)[seen:] if "resign" in l]
            if not (resign and result_claim_true(board, resign[-1], side)):
                # Known: one engine playing both sides resigns for the side it does not play.
                if resign and "wrong-resign" in tolerated:
                    known.add("wrong-resign")
                else:
                    failures.append(f"false resignation {resign} with {'white' if side else 'black'} to move "
                                    f"in {board.fen()}")
            return board
        if not check(result.move in board.legal_moves, f"illegal move {result.move} in {board.fen()}"):
            return board
        if "pv" in result.info:
            check(legal_pv(board, result.info["pv"]), f"illegal line {result.info['pv']} in {board.fen()}")
        board.push(result.move)
        if protocol == "xboard":
            for l in traffic.received(pid)[seen:]:
                if l[:3] in ("1-0", "0-1", "1/2"):
                    check(result_claim_true(board, l, side), f"false claim {l!r} after {board.fen()}")
        seen = len(traffic.received(pid))
    return board


def analyse(engine, protocol, multipv):
    board = chess.Board(MIDDLEGAME)
    if protocol == "uci" and multipv:
        infos = engine.analyse(board, chess.engine.Limit(depth=8), multipv=3)
        check(len(infos) == 3, f"multipv 3 gave {len(infos)} lines")
        firsts = [i["pv"][0] for i in infos if i.get("pv")]
        check(len(set(firsts)) == len(infos), f"multipv lines do not start with different moves: {firsts}")
        scores = [i["score"].relative.score(mate_score=100000) for i in infos if "score" in i]
        check(scores == sorted(scores, reverse=True), f"multipv lines not best first: {scores}")
        check([i.get("multipv") for i in infos] == [1, 2, 3], "multipv indices")
    else:
        infos = [engine.analyse(board, chess.engine.Limit(depth=8))]
    for i in infos:
        check(i.get("depth", 0) >= 8 and "score" in i, f"analysis without depth 8 or score: {i}")
        check(legal_pv(board, i.get("pv", [])) and i.get("pv"), f"analysis line illegal or empty: {i.get('pv')}")


def infinite_analysis(engine):
    board = chess.Board(MIDDLEGAME)
    board.push_san("a3")
    seen = []
    with engine.analysis(board) as analysis:
        for info in analysis:
            if "pv" in info:
                seen.append(info)
                check(legal_pv(board, info["pv"]), f"illegal analysis line {info['pv']}")
            if info.get("depth", 0) >= 6 and len(seen) >= 2:
                break
        analysis.stop()
        best = analysis.wait()
    check(bool(seen), "infinite analysis printed no line")
    check(best.move is None or best.move in board.legal_moves, f"analysis ended with illegal move {best.move}")


def main():
    args = sys.argv[1:]
    tolerated = set()
    if "--tolerate" in args:
        at = args.index("--tolerate")
        tolerated = clients.tolerated_list(args[at + 1])
        del args[at:at + 2]
    binary, protocol, mode = args[:3]
    threads = int(args[3]) if len(args) > 3 else 1
    traffic = clients.install_traffic()
    known_seen = set()
    with clients.ScratchDir(protocol, mode) as cwd:
        engine = clients.open_engine(binary, protocol, cwd)
        pid = engine.protocol.transport.get_pid()
        try:
            options = clients.start_options(protocol, mode, threads)
            if protocol == "uci":
                options["Hash"] = 8
                options["Move Overhead"] = 10
            else:
                options["memory"] = 8
            engine.configure(options)
            engine.ping()
            board = play_game(engine, protocol, traffic, pid, tolerated, known_seen)
            print(f"{protocol} {mode}: game of {board.ply()} plies, {board.result(claim_draw=True)}")
            analyse(engine, protocol, "MultiPV" in engine.options)
            infinite_analysis(engine)
        except (chess.engine.EngineError, chess.engine.EngineTerminatedError, chess.IllegalMoveError) as err:
            failures.append(f"python-chess: {err!r}")
        finally:
            try:
                engine.quit()
            except Exception as err:  # a dead engine cannot quit; its exit status says why
                failures.append(f"quit: {err!r}")
        check(traffic.exits.get(pid) == 0, f"exit status {traffic.exits.get(pid)} after quit")
        known = [x for x in clients.stray_lines(protocol, traffic.received(pid)) + traffic.complaints
                 if clients.known_fault(x) in tolerated]
        stray = [x for x in clients.stray_lines(protocol, traffic.received(pid)) if x not in known]
        check(not stray, f"stray output: {stray[:5]}")
        complaints = [x for x in traffic.complaints if x not in known]
        check(not complaints, f"python-chess complained: {complaints[:5]}")
        known_seen |= set(clients.known_fault(x) for x in known)
        if known_seen:
            print(f"known faults, tolerated: {sorted(known_seen)}")
        if failures:
            print("\n".join("FAIL: " + f for f in failures))
            print("last lines of the session:\n" + traffic.transcript(pid))
            print("stderr:\n" + "\n".join(traffic.stderr.get(pid, [])[-20:]))
            return 1
    print(f"{protocol} {mode} {threads} thread(s): passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
