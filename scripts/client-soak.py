#!/usr/bin/env python3
"""Games through python-chess, refereed on its board: Vendrake in every configuration
(both protocols, classic and strong, 1 and 4 threads) against stockfish and against
itself, at a fast control, pondering in every other block of games. Vendrake's faults
are counted: a crash or unclean exit, an illegal move, a time forfeit, a false claim or
resignation, a move that never came, python-chess's complaints about its output.

    client-soak.py ENGINE OUT.jsonl --games A:B [--tc 1+0.02] [--logs DIR]

Plays games A to B-1 that OUT.jsonl does not hold yet (one JSON line a game), so a run
can be cut off and started again. --summary prints the counts of OUT.jsonl.
"""

import argparse
import asyncio
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "clients"))
import clients  # noqa: E402

clients.import_python_chess()
import chess  # noqa: E402
import chess.engine  # noqa: E402
import chess.pgn  # noqa: E402

STOCKFISH = "/usr/games/stockfish"
MAX_PLIES = 400
# A clock may run this far below zero before the flag falls: generous, since two games
# share one core here and python-chess's own latency counts against the engine.
GRACE = 0.5
HANG = 30.0      # beyond the clock: a move that never comes
TOLERATED = set()  # tags of faults reported and not yet mended (--tolerate)


def openings(path):
    lines = []
    with open(path) as f:
        while True:
            game = chess.pgn.read_game(f)
            if game is None:
                return lines
            lines.append(list(game.mainline_moves()))


def schedule(i):
    """Game i: Vendrake's configuration, its opponent, its colour, pondering."""
    config = clients.CONFIGS[i % len(clients.CONFIGS)]
    block = i // len(clients.CONFIGS)
    opponent = "stockfish" if block % 2 == 0 else clients.CONFIGS[(i + 1 + block // 2) % len(clients.CONFIGS)]
    white = (block // 2) % 2 == 0
    ponder = (block // 4) % 2 == 1
    return config, opponent, white, ponder


def skill(i):
    """stockfish's Skill Level in game i: each configuration meets every level from 3 to 10
    with either colour, pondering or not (i % 8 gave each configuration two levels only)."""
    k = i // 12  # stockfish's blocks in turn
    return 3 + (k + k // 4) % 8


def threads(kind):
    return 1 if kind == "stockfish" else kind[2]


def ponders(i):
    """Which sides ponder in game i (stockfish never does). Against itself, a 4-thread
    Vendrake ponders alone: its threads and its thinking opponent's must share the cores."""
    config, opponent, _, ponder = schedule(i)
    if not ponder:
        return False, False
    if opponent == "stockfish":
        return True, False
    ours, theirs = threads(config), threads(opponent)
    if ours == theirs:
        return ours == 1, ours == 1
    return ours > theirs, theirs > ours


def demand(i):
    """Threads that run at once in game i: the side thinking and the side pondering."""
    config, opponent, _, _ = schedule(i)
    ours, theirs = threads(config), threads(opponent)
    us_ponder, them_ponder = ponders(i)
    return max(ours + (theirs if them_ponder else 0), theirs + (ours if us_ponder else 0))


class Player:
    def __init__(self, kind, traffic, workdir, ponder):
        self.kind = kind  # "stockfish" or a Vendrake configuration
        self.vendrake = kind != "stockfish"
        self.ponder = ponder and self.vendrake
        self.name = clients.config_name(*kind) if self.vendrake else "stockfish"
        self.traffic = traffic
        self.scratch = None

    def open(self, binary, i):
        if self.vendrake:
            protocol, mode, threads = self.kind
            self.scratch = clients.ScratchDir(protocol, mode, hash_mb=16)
            self.engine = clients.open_engine(binary, protocol, self.scratch.__enter__())
            self.engine.configure(clients.start_options(protocol, mode, threads))
        else:
            self.engine = chess.engine.SimpleEngine.popen_uci([STOCKFISH], timeout=30)
            self.engine.configure({"Threads": 1, "Hash": 16, "Skill Level": skill(i)})
        self.pid = self.engine.protocol.transport.get_pid()

    def play(self, board, limit, timeout):
        e = self.engine
        coro = asyncio.wait_for(e.protocol.play(board, limit, ponder=self.ponder, info=chess.engine.INFO_BASIC), timeout)
        return asyncio.run_coroutine_threadsafe(coro, e.protocol.loop).result()

    def close(self):
        try:
            self.engine.quit()
        except Exception:
            pass
        if self.scratch:
            self.scratch.__exit__(None, None, None)


def result_line_true(board, line, mover_is_engine_side):
    result, comment = line.split(" ", 1)
    if "resign" in comment:
        return result == ("0-1" if mover_is_engine_side == chess.WHITE else "1-0")
    outcome = board.outcome(claim_draw=True)
    return outcome is not None and outcome.result() == result


def play_game(binary, i, opening, tc, grace):
    base, inc = tc
    config, opponent, vendrake_white, ponder = schedule(i)
    us_ponder, them_ponder = ponders(i)
    traffic = clients.install_traffic()
    players = {chess.WHITE: None, chess.BLACK: None}
    us = Player(config, traffic, None, us_ponder)
    them = Player(opponent, traffic, None, them_ponder)
    players[chess.WHITE], players[chess.BLACK] = (us, them) if vendrake_white else (them, us)
    record = {"game": i, "white": players[chess.WHITE].name, "black": players[chess.BLACK].name,
              "ponder": us_ponder or them_ponder, "pondering": [p.name for p in (us, them) if p.ponder],
              "skill": skill(i) if opponent == "stockfish" else None, "threads_at_once": demand(i), "cores": len(os.sched_getaffinity(0)), "faults": [], "peer_faults": [], "known": {},
              "times": {"white": [], "black": []}}
    board = chess.Board()
    for m in opening:
        board.push(m)
    clock = {chess.WHITE: base, chess.BLACK: base}
    result, reason = "*", ""

    def fault(p, why):
        (record["faults"] if p.vendrake else record["peer_faults"]).append(f"{p.name}: {why}")

    def known(text):
        """A trace of a fault reported before: counted apart, and a fault unless tolerated."""
        tag = clients.known_fault(text)
        if tag:
            record["known"][tag] = record["known"].get(tag, 0) + 1
        return tag in TOLERATED

    try:
        for p in (us, them):
            p.open(binary, i)
        while True:
            outcome = board.outcome(claim_draw=True)
            if outcome:
                result, reason = outcome.result(), outcome.termination.name.lower()
                break
            if board.ply() >= MAX_PLIES:
                result, reason = "1/2-1/2", "adjudicated"
                break
            side = board.turn
            p = players[side]
            limit = chess.engine.Limit(white_clock=clock[chess.WHITE], black_clock=clock[chess.BLACK],
                                       white_inc=inc, black_inc=inc)
            seen = len(traffic.received(p.pid))
            started = time.monotonic()
            try:
                r = p.play(board, limit, clock[side] + HANG)
            except asyncio.TimeoutError:
                fault(p, f"no move in {clock[side] + HANG:.1f} s at ply {board.ply()}")
                result, reason = ("0-1" if side else "1-0"), "hang"
                break
            spent = time.monotonic() - started
            # The clock handed over and the time taken, in ms: where a forfeit came from.
            record["times"]["white" if side else "black"].append([round(clock[side] * 1000), round(spent * 1000)])
            clock[side] -= spent
            if p.vendrake:
                record["lowest_clock"] = min(record.get("lowest_clock", base), round(clock[side], 3))
            else:
                record["peer_lowest_clock"] = min(record.get("peer_lowest_clock", base), round(clock[side], 3))
            if clock[side] < -grace:
                fault(p, f"time forfeit at ply {board.ply()} ({clock[side]:.2f} s)")
                result, reason = ("0-1" if side else "1-0"), "time forfeit"
                break
            clock[side] += inc
            if r.resigned:
                lines = [l for l in traffic.received(p.pid)[seen:] if "resign" in l]
                if p.vendrake and (not lines or not result_line_true(board, lines[-1], side)):
                    fault(p, f"false resignation {lines} with {'white' if side else 'black'} to move")
                result, reason = ("0-1" if side else "1-0"), "resignation"
                break
            if r.move is None or r.move not in board.legal_moves:
                fault(p, f"illegal move {r.move} in {board.fen()}")
                result, reason = ("0-1" if side else "1-0"), "illegal move"
                break
            board.push(r.move)
            if p.vendrake and p.kind[0] == "xboard":
                for l in traffic.received(p.pid)[seen:]:
                    if l[:3] in ("1-0", "0-1", "1/2") and "resign" not in l and not result_line_true(board, l, side):
                        fault(p, f"false claim {l!r} after {board.fen()}")
    except (chess.engine.EngineError, chess.engine.EngineTerminatedError) as err:
        fault(players[board.turn], f"python-chess: {err!r}")
        result, reason = "*", "engine error"
    finally:
        for p in (us, them):
            if hasattr(p, "engine"):
                p.close()
        for p in (us, them):
            if not hasattr(p, "pid"):
                continue
            code = traffic.exits.get(p.pid)
            if code not in (0, None) or (code is None and p.vendrake):
                fault(p, f"exit status {code}")
            if p.vendrake:
                stray = [l for l in clients.stray_lines(p.kind[0], traffic.received(p.pid)) if not known(l)]
                if stray:
                    fault(p, f"stray output {stray[:3]}")
        # Complaints about the peer name its pid; some of python-chess's name none.
        peers = [f"pid={p.pid})" for p in (us, them) if not p.vendrake and hasattr(p, "pid")]
        complaints = [c for c in traffic.complaints if not any(x in c for x in peers) and not known(c)]
        if complaints:
            record["faults"].append(f"python-chess complained: {complaints[:3]}")
    record.update(result=result, reason=reason, plies=board.ply(), vendrake_white=vendrake_white)
    record["transcripts"] = {p.name: traffic.transcript(p.pid, 60) for p in (us, them)
                             if record["faults"] and hasattr(p, "pid")}
    return record


def summary(path):
    games = [json.loads(l) for l in open(path)] if os.path.exists(path) else []
    per_config = {}
    faults = []
    peer = 0
    for g in games:
        for side in ("white", "black"):
            name = g[side]
            if name == "stockfish":
                continue
            c = per_config.setdefault(name, {"games": 0, "vs_stockfish": [0, 0, 0]})
            c["games"] += 1
            other = g["black" if side == "white" else "white"]
            if other == "stockfish" and g["result"] != "*":
                score = {"1-0": 1, "0-1": -1}.get(g["result"], 0) * (1 if side == "white" else -1)
                c["vs_stockfish"][{1: 0, 0: 1, -1: 2}[score]] += 1
        faults += [(g["game"], f) for f in g["faults"]]
        peer += len(g["peer_faults"])
    reasons = {}
    for g in games:
        reasons[g["reason"]] = reasons.get(g["reason"], 0) + 1
    print(f"games {len(games)}; endings: " + ", ".join(f"{k} {v}" for k, v in sorted(reasons.items())))
    print(f"pondering in {sum(g['ponder'] for g in games)} games")
    low = [g["lowest_clock"] for g in games if "lowest_clock" in g]
    print(f"Vendrake's clock below zero in {sum(c < 0 for c in low)} games, "
          f"below -0.1 s in {sum(c < -0.1 for c in low)}, lowest {min(low, default=0):.3f} s")
    low = [g["peer_lowest_clock"] for g in games if "peer_lowest_clock" in g]
    if low:
        print(f"stockfish's clock below zero in {sum(c < 0 for c in low)} of {len(low)} games, "
              f"below -0.1 s in {sum(c < -0.1 for c in low)}, lowest {min(low):.3f} s")
    for name in sorted(per_config):
        c = per_config[name]
        w, d, l = c["vs_stockfish"]
        print(f"  {name:18} games {c['games']:4}  against stockfish (skill 3-10): +{w} ={d} -{l}")
    known = {}
    for g in games:
        for tag in g.get("known", {}):
            known[tag] = known.get(tag, 0) + 1
    over = [g for g in games if g.get("threads_at_once", 0) > g.get("cores", 99)]
    if over:
        print(f"{len(over)} games ran more threads at once than they had cores")
    forfeits = {}
    for g in games:
        for f in g["faults"]:
            if "time forfeit" in f:
                key = (f.split(":")[0], g["ponder"])
                forfeits[key] = forfeits.get(key, 0) + 1
    if forfeits:
        print("time forfeits: " + ", ".join(f"{n}{' pondering' if p else ''} {k}" for (n, p), k in sorted(forfeits.items())))
    # Tried in this order: a stray line may hold any word.
    kinds = {"stray output": "stray output", "python-chess": "output python-chess rejects",
             "exit status": "crash or unclean exit", "illegal move": "illegal move",
             "false": "false claim or resignation", "no move in": "move that never came", "time forfeit": "loss on time"}
    counts = {k: 0 for k in kinds.values()}
    for _, f in faults:
        counts[next((v for k, v in kinds.items() if k in f), "output python-chess rejects")] += 1
    print("Vendrake faults by kind: " + ", ".join(f"{k} {v}" for k, v in counts.items()))
    print(f"Vendrake faults: {len(faults)}; peer faults: {peer}")
    if known:
        print("traces of faults reported before, by the games that showed them: " +
              ", ".join(f"{k} {v}" for k, v in sorted(known.items())))
    for game, f in faults[:40]:
        print(f"  game {game}: {f[:300]}")
    return 1 if faults else 0


def core_list(text):
    cores = []
    for part in text.split(","):
        a, _, b = part.partition("-")
        cores += range(int(a), int(b or a) + 1)
    return cores


def done_games(paths):
    done = set()
    for path in paths:
        if os.path.exists(path):
            done |= {json.loads(l)["game"] for l in open(path)}
    return done


def run_lanes(a, first, last):
    """Plays the games on the cores given, each game pinned to as many cores of its own
    as it runs threads at once (all of them when it needs more), the largest games of each
    round first so that few cores wait idle. One file a first core: OUT/games-cN.jsonl."""
    cores = core_list(a.lanes)
    os.makedirs(a.out, exist_ok=True)
    done = done_games(os.path.join(a.out, f) for f in os.listdir(a.out) if f.startswith("games-"))
    rounds = 48  # a whole turn of the schedule: every configuration, opponent, colour and pondering
    queue = sorted((i for i in range(first, last) if i not in done),
                   key=lambda i: (i // rounds, -min(demand(i), len(cores)), i))
    free, running = list(cores), {}
    script = os.path.abspath(__file__)
    while queue or running:
        while queue and min(demand(queue[0]), len(cores)) <= len(free):
            i = queue.pop(0)
            mine, free = free[:min(demand(i), len(cores))], free[min(demand(i), len(cores)):]
            out = os.path.join(a.out, f"games-c{mine[0]}.jsonl")
            cmd = ["taskset", "-c", ",".join(map(str, mine)), sys.executable, script, a.engine, out,
                   "--games", f"{i}:{i + 1}", "--tc", a.tc, "--grace", str(a.grace), "--openings", a.openings, "--tolerate", a.tolerate]
            running[subprocess.Popen(cmd)] = mine
        finished = os.wait()[0]
        for proc in [p for p in running if p.pid == finished]:
            free = sorted(free + running.pop(proc))
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engine")
    ap.add_argument("out", help="the games' file; with --lanes, their directory")
    ap.add_argument("--games", default="0:1000")
    ap.add_argument("--tc", default="1+0.02")
    ap.add_argument("--grace", type=float, default=GRACE)
    ap.add_argument("--lanes", default="", help="CORES (e.g. 11-14): play the games on these cores, each on cores of its own")
    ap.add_argument("--only", default="", help="CONFIG[:ponder]: play only the games of that configuration")
    ap.add_argument("--tolerate", default="none", help="TAG,...: traces of these faults are counted apart")
    ap.add_argument("--summary", action="store_true")
    ap.add_argument("--openings", default=os.path.join(clients.SOURCE_ROOT, "scripts", "openings.pgn"))
    a = ap.parse_args()
    if a.summary:
        return summary(a.out)
    TOLERATED.update(clients.tolerated_list(a.tolerate))
    first, last = (int(x) for x in a.games.split(":"))
    if a.lanes:
        return run_lanes(a, first, last)
    base, inc = (float(x) for x in a.tc.split("+"))
    os.makedirs(os.path.dirname(os.path.abspath(a.out)), exist_ok=True)
    done = done_games([a.out])
    lines = openings(a.openings)
    only, _, only_ponder = a.only.partition(":")
    for i in range(first, last):
        config, _, _, ponder = schedule(i)
        if i in done or (only and (clients.config_name(*config) != only or (only_ponder and not ponder))):
            continue
        record = play_game(a.engine, i, lines[(i // 2) % len(lines)], (base, inc), a.grace)
        with open(a.out, "a") as f:
            f.write(json.dumps(record) + "\n")
        print(f"game {i}: {record['white']} - {record['black']} {record['result']} ({record['reason']}, "
              f"{record['plies']} plies){' FAULT ' + '; '.join(record['faults']) if record['faults'] else ''}",
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
