#!/usr/bin/env python3
"""Random sessions of both protocols against the real binary. A driver of its own writes
the lines (so it can send what a client library would not: searchmoves, ponder, stop,
remove, bad options and moves); python-chess's board, independent of the engine's, checks
each answer: legal moves and lines, searchmoves honoured, game-end claims and resignations
true, answers within the budget given (with a generous margin), every line of the output
one the protocol allows, and a clean exit.

    protocol_fuzz.py ENGINE [--seconds N] [--sessions N] [--seed N] [--configs LIST]
                     [--log DIR] [--margin SECONDS] [--tolerate TAGS]

LIST is a comma-separated list of PROTOCOL-MODE-THREADSt (uci-strong-4t, xboard-classic-1t);
by default every configuration in turn. TAGS: known faults (clients.KNOWN_FAULTS and
held-no-move) counted apart and not failed on. A failing session is printed with its transcript
(and kept in DIR when given); the last line is "N passed, N failed".
"""

import argparse
import os
import queue
import random
import re
import subprocess
import sys
import threading
import time

import clients

clients.import_python_chess()
import chess  # noqa: E402

WATCHDOG = 60.0  # an answer that takes longer is a hang


class Fault(Exception):
    pass


class Process:
    """The engine with its output read on a thread, and a transcript of the session."""

    def __init__(self, binary, args, cwd):
        self.p = subprocess.Popen([os.path.abspath(binary)] + args, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, bufsize=0)
        self.lines = queue.Queue()
        self.log = []
        self.stderr = []
        self.t0 = time.monotonic()
        threading.Thread(target=self._read, args=(self.p.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()

    def _read(self, stream, q):
        for raw in stream:
            q.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        q.put(None)

    def _read_err(self):
        for raw in self.p.stderr:
            self.stderr.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def stamp(self):
        return f"{time.monotonic() - self.t0:8.3f}"

    def send(self, line):
        self.log.append(f"{self.stamp()} > {line[:300]}")
        try:
            self.p.stdin.write((line + "\n").encode())
            self.p.stdin.flush()
        except (BrokenPipeError, OSError):
            raise Fault(f"engine gone when sent {line[:60]!r}")

    def close_input(self):
        self.log.append(f"{self.stamp()} > <end of input>")
        self.p.stdin.close()

    def next(self, timeout=WATCHDOG, what="an answer"):
        """The next line, or None when none came in time; a Fault at the end of output."""
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            return None
        if line is None:
            self.lines.put(None)
            raise Fault(f"engine output ended while waiting for {what} (exit {self.p.poll()})")
        self.log.append(f"{self.stamp()} < {line}")
        return line

    def expect(self, what, timeout=WATCHDOG):
        line = self.next(timeout, what)
        if line is None:
            raise Fault(f"no {what} within {timeout:.0f} s")
        return line

    def wait_exit(self, timeout=15):
        try:
            return self.p.wait(timeout)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
            return "no exit"

    def kill(self):
        if self.p.poll() is None:
            self.p.kill()
            self.p.wait()


def random_board(rng):
    """A position reached by random legal moves, so castling and en passant rights are real."""
    board = chess.Board()
    for _ in range(rng.randrange(0, 90)):
        moves = list(board.legal_moves)
        if not moves or board.is_game_over(claim_draw=True):
            break
        board.push(rng.choice(moves))
    if board.is_game_over(claim_draw=True):
        board = chess.Board()
    return chess.Board(board.fen(en_passant="fen"))


# Set-ups any reader must refuse: no kings, no board, a short board, the side not to move
# in check, two white kings, a pawn on the first rank.
BAD_FENS = ["8/8/8/8/8/8/8/8 w - - 0 1", "nonsense", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w",
            "7k/8/5QK1/8/8/8/8/8 w - - 0 1", "4k3/8/8/8/8/8/8/K3K3 w - - 0 1", "4k3/8/8/8/8/8/8/P3K3 w - - 0 1"]


def illegal_text(board, rng):
    """A move of the right shape that names no legal move."""
    legal = {m.uci()[:4] for m in board.legal_moves}
    while True:
        t = "".join((rng.choice("abcdefgh"), rng.choice("12345678"), rng.choice("abcdefgh"), rng.choice("12345678")))
        if t not in legal and t[:2] != t[2:]:
            return t


def pv_moves(tokens):
    moves = []
    for t in tokens:
        if not re.fullmatch(r"[a-h][1-8][a-h][1-8][qrbn]?", t):
            break
        moves.append(chess.Move.from_uci(t))
    return moves


def legal_line(board, moves):
    b = board.copy(stack=False)
    for m in moves:
        if m not in b.legal_moves:
            return False
        b.push(m)
    return True


class Session:
    def __init__(self, binary, protocol, mode, threads, rng, margin, tolerated):
        self.protocol, self.mode, self.threads, self.rng, self.margin = protocol, mode, threads, rng, margin
        self.tolerated = tolerated
        self.known_seen = set()
        self.scratch = clients.ScratchDir(protocol, mode, hash_mb=8)
        cwd = self.scratch.__enter__()
        self.e = Process(binary, ["--uci"] if protocol == "uci" else [], cwd)
        self.board = chess.Board()
        self.actions = 0

    def close(self):
        self.e.kill()
        self.scratch.__exit__(None, None, None)

    def fault(self, why):
        raise Fault(why)

    def known(self, tag, why):
        """A fault already reported: counted, and tolerated when asked."""
        if tag not in self.tolerated:
            self.fault(f"{why} [{tag}]")
        self.known_seen.add(tag)

    def stray(self, line):
        if not clients.stray_lines(self.protocol, [line]):
            return False
        self.fault(f"stray output: {line!r}")

    def quit(self):
        if self.rng.random() < 0.3:
            # Quit in the middle of a search.
            self.e.send("go infinite" if self.protocol == "uci" else "analyze")
            time.sleep(self.rng.choice([0.0, 0.05]))
        r = self.rng.random()
        if r < 0.15:
            self.e.close_input()
        else:
            self.e.send("quit" if r < 0.85 else "quit ")
        # Output may still come (a search's last lines); it must end with the exit.
        status = self.e.wait_exit()
        while True:
            try:
                line = self.e.lines.get(timeout=5)
            except queue.Empty:
                self.fault("output still open after the exit")
            if line is None:
                break
            self.e.log.append(f"{self.e.stamp()} < {line}")
            self.quit_line(line)
        if status != 0:
            self.fault(f"exit status {status} after quit")


class UciSession(Session):
    def start(self):
        self.e.send("uci")
        self.options = {}
        while True:
            line = self.e.expect("uciok")
            if line == "uciok":
                break
            m = re.match(r"option name (.+?) type (\w+)(?: default (\S*))?(?: min (-?\d+) max (-?\d+))?", line)
            if m:
                self.options[m.group(1)] = (m.group(2), m.group(4), m.group(5))
            elif not line.startswith("id "):
                self.stray(line)
        self.multipv = 1
        self.ponder_allowed = False
        if self.mode == "strong" and self.threads > 1:
            self.setoption("Threads", self.threads)
        self.sync()

    def setoption(self, name, value=None, answers=0):
        self.e.send(f"setoption name {name}" + ("" if value is None else f" value {value}"))
        self.sync(info_strings=answers)

    def sync(self, info_strings=0):
        """isready, and what came before readyok: only the info strings a bad line earns."""
        self.e.send("isready")
        seen = 0
        while True:
            line = self.e.expect("readyok")
            if line == "readyok":
                break
            if line.startswith("info string "):
                seen += 1
            else:
                self.stray(line)
                self.fault(f"unasked output: {line!r}")
        if seen != info_strings:
            self.fault(f"{seen} info strings where {info_strings} were due")

    def quit_line(self, line):
        if not (line.startswith("info") or line.startswith("bestmove")):
            self.fault(f"output after quit: {line!r}")

    def position(self):
        r = self.rng.random()
        base = chess.Board() if r < 0.5 else random_board(self.rng)
        text = "position startpos" if r < 0.5 else f"position fen {base.fen(en_passant='fen')}"
        board = base.copy()
        moves = []
        bad = 0
        long_game = self.rng.random() < 0.02
        for _ in range(self.rng.randrange(0, 1100 if long_game else 40)):
            legal = list(board.legal_moves)
            if not legal or board.is_game_over(claim_draw=not long_game):
                break
            if board.is_fifty_moves() or board.is_repetition(5):
                break
            m = self.rng.choice(legal)
            moves.append(m.uci())
            board.push(m)
        if moves and self.rng.random() < 0.08:
            # An illegal move: the position stops before it.
            cut = self.rng.randrange(len(moves))
            b = base.copy()
            for m in moves[:cut]:
                b.push_uci(m)
            moves = moves[:cut] + [illegal_text(b, self.rng)] + moves[cut + 1:]
            board = b
            bad = 1
        if self.rng.random() < 0.05:
            self.e.send(f"position fen {self.rng.choice(BAD_FENS)}")
            self.sync(info_strings=1)
            # The previous position stays.
        self.e.send(text + (" moves " + " ".join(moves) if moves else ""))
        self.sync(info_strings=bad)
        self.board = board

    def go(self):
        rng = self.rng
        board = self.board
        words = ["go"]
        kind = rng.choice(["depth", "nodes", "movetime", "clock", "clock", "infinite", "ponder", "mate"])
        budget = None
        legal = list(board.legal_moves)
        searchmoves = []
        if legal and rng.random() < 0.2:
            searchmoves = rng.sample(legal, min(len(legal), rng.randrange(1, 4)))
        if kind == "depth":
            words += ["depth", str(rng.choice([0, 1, 2, 3, 4, 5, 6]))]
        elif kind == "nodes":
            words += ["nodes", str(rng.choice([0, 1, 100, 5000, 30000]))]
        elif kind == "mate":
            words += ["mate", str(rng.choice([0, 1, 2, 3]))]
        elif kind == "movetime":
            ms = rng.choice([1, 10, 50, 200])
            words += ["movetime", str(ms)]
            budget = ms / 1000
        elif kind in ("clock", "ponder"):
            side = "w" if board.turn else "b"
            ms = rng.choice([50, 300, 1000, 3000])
            inc = rng.choice([0, 0, 10, 100])
            words += ["wtime", str(ms if side == "w" else 2000), "btime", str(ms if side == "b" else 2000)]
            if inc:
                words += ["winc", str(inc), "binc", str(inc)]
            if rng.random() < 0.3:
                words += ["movestogo", str(rng.randrange(1, 40))]
            budget = ms / 1000
            if kind == "ponder":
                words.insert(1, "ponder")
        elif kind == "infinite":
            words.append("infinite")
        if searchmoves:
            words += ["searchmoves"] + [m.uci() for m in searchmoves]
        self.e.send(" ".join(words))
        started = time.monotonic()
        held = kind in ("infinite", "ponder")
        release = None
        self.early = False
        if held:
            # Nothing may end the search before stop or ponderhit.
            until = time.monotonic() + rng.choice([0.0, 0.05, 0.3, 1.0])
            infos = self.read_search(board, searchmoves, until=until)
            if self.early:
                self.e.send("stop")
                return
            if rng.random() < 0.3:
                self.e.send("isready")
                infos += self.read_search(board, searchmoves, stop_at="readyok")
            release = "ponderhit" if kind == "ponder" and rng.random() < 0.6 else "stop"
            self.e.send(release)
            started = time.monotonic()
            if release == "stop":
                budget = 0.0
        else:
            infos = []
        limit = WATCHDOG if budget is None else budget + self.margin
        infos += self.read_search(board, searchmoves, deadline=started + limit)
        best = self.bestmove
        if not legal:
            if best not in ("0000", "(none)"):
                self.fault(f"bestmove {best} with no legal move")
            return
        try:
            move = chess.Move.from_uci(best)
        except ValueError:
            self.fault(f"bestmove {best!r} is no move")
        if move not in board.legal_moves:
            self.fault(f"illegal bestmove {best} in {board.fen()}")
        if searchmoves and move not in searchmoves:
            self.fault(f"bestmove {best} outside searchmoves {[m.uci() for m in searchmoves]}")
        if self.ponder is not None:
            after = board.copy(stack=False)
            after.push(move)
            if chess.Move.from_uci(self.ponder) not in after.legal_moves:
                self.fault(f"illegal ponder move {self.ponder} after {best}")
        if not any("score" in i and "pv" in i for i in infos):
            self.fault("search without an info line with score and pv")

    def read_search(self, board, searchmoves, until=None, deadline=None, stop_at=None):
        """Info lines until bestmove (deadline), the marker, or the time (until)."""
        infos = []
        while True:
            now = time.monotonic()
            if until is not None:
                line = self.e.next(max(0.0, until - now))
                if line is None:
                    return infos
            else:
                wait = WATCHDOG if deadline is None else deadline - now
                line = self.e.next(max(0.0, wait), "bestmove")
                if line is None:
                    self.fault("no bestmove in the budget" if deadline else "no bestmove")
            if stop_at and line == stop_at:
                return infos
            if line.startswith("bestmove"):
                if until is not None or stop_at:
                    if board.legal_moves.count():
                        self.fault("bestmove before stop or ponderhit")
                    self.known("held-no-move", "bestmove before stop or ponderhit with no legal move")
                    self.early = True
                w = line.split()
                self.bestmove = w[1] if len(w) > 1 else ""
                self.ponder = w[3] if len(w) > 3 and w[2] == "ponder" else None
                return infos
            self.stray(line)
            if line.startswith("info string"):
                continue
            info = self.parse_info(line)
            infos.append(info)
            if "pv" in info:
                if not legal_line(board, info["pv"]):
                    self.fault(f"illegal pv {line!r} in {board.fen()}")
                if searchmoves and info["pv"][0] not in searchmoves:
                    self.fault(f"pv outside searchmoves: {line!r}")
                if info.get("multipv", 1) > self.multipv:
                    self.fault(f"multipv {info['multipv']} above MultiPV {self.multipv}")

    def parse_info(self, line):
        w = line.split()[1:]
        info = {}
        i = 0
        while i < len(w):
            k = w[i]
            if k == "pv":
                info["pv"] = pv_moves(w[i + 1:])
                break
            if k == "score":
                info["score"] = (w[i + 1], int(w[i + 2]))
                i += 3
                if i < len(w) and w[i] in ("lowerbound", "upperbound"):
                    i += 1
                continue
            if k == "currmove":
                m = chess.Move.from_uci(w[i + 1])
                if m not in self.board.legal_moves:
                    self.fault(f"illegal currmove {line!r}")
                i += 2
                continue
            info[k] = int(w[i + 1])
            i += 2
        return info

    def step(self):
        r = self.rng.random()
        if r < 0.35:
            self.position()
            self.go()
            self.sync()
        elif r < 0.55:
            self.go()
            self.sync()
        elif r < 0.65:
            self.position()
        elif r < 0.72:
            self.e.send("ucinewgame")
            self.board = chess.Board()
            self.sync()
        elif r < 0.85:
            self.option()
        elif r < 0.9:
            word = "".join(self.rng.choice("xyzqwjk") for _ in range(self.rng.randrange(1, 8)))
            self.e.send(word + self.rng.choice(["", " 1 2", " go"]))
            self.sync(info_strings=1)
        else:
            self.sync()

    def option(self):
        rng = self.rng
        name = rng.choice(["Hash", "Threads", "MultiPV", "Move Overhead", "Clear Hash", "Ponder", "bad", "range"])
        if name == "bad":
            self.setoption("No Such Option", 3, answers=1)
        elif name == "range":
            self.setoption("Hash", rng.choice([0, 100000, "many"]), answers=1)
        elif name not in self.options:
            return
        elif name == "Hash":
            self.setoption(name, rng.choice([4, 8, 16]))
        elif name == "Threads":
            if self.mode == "strong":
                self.setoption(name, rng.choice([1, self.threads]))
        elif name == "MultiPV":
            self.multipv = rng.choice([1, 1, 2, 3, 5])
            self.setoption(name, self.multipv)
        elif name == "Move Overhead":
            self.setoption(name, rng.choice([0, 10, 30]))
        elif name == "Ponder":
            self.setoption(name, rng.choice(["true", "false"]))
        else:
            self.setoption(name)


XB_CLAIMS = {
    "white checkmated": lambda b: b.is_checkmate() and b.turn == chess.WHITE,
    "black checkmated": lambda b: b.is_checkmate() and b.turn == chess.BLACK,
    "stalemate": lambda b: b.is_stalemate(),
    "triple repeat": lambda b: b.is_repetition(3),
    "50 moves rule": lambda b: b.halfmove_clock >= 100,
    "insufficient material": lambda b: b.is_insufficient_material(),
    "game too long": lambda b: len(b.move_stack) >= 1000,
}


class XboardSession(Session):
    def start(self):
        self.pings = 0
        self.e.send("xboard")
        self.e.send("protover 2")
        self.features = {}
        self.xoptions = set()
        while True:
            line = self.e.expect("feature done=1")
            if not line.startswith("feature "):
                self.stray(line)
                self.fault(f"before the features: {line!r}")
            for m in re.finditer(r'(\w+)=("[^"]*"|\S+)', line[8:]):
                if m.group(1) == "option":
                    self.xoptions.add(m.group(2).strip('"').split(" -")[0])
                else:
                    self.features[m.group(1)] = m.group(2)
            if line == "feature done=1":
                break
        if self.features.get("ping") != "1":
            self.fault("no feature ping=1")
        self.analysing = False
        self.game_over = False
        self.ponder_board = None
        self.hint_board = None
        self.stop_sent = False
        self.candidates = [self.board.copy()]
        self.e.send("new")
        self.e.send("force")
        self.force = True
        self.budget = 0.1
        self.e.send("st 0.1")
        self.e.send("post")
        if self.mode == "classic":
            self.e.send("option SearchMode=classic")
        elif self.threads > 1:
            self.e.send(f"cores {self.threads}")
        self.sync()

    def quit_line(self, line):
        if clients.stray_lines("xboard", [line]):
            self.fault(f"output after quit: {line!r}")

    @staticmethod
    def is_thinking(line):
        return re.match(r" *\d+ +-?\d+ +\d+ +\d+", line) is not None

    @staticmethod
    def result_line(line):
        return re.match(r"(1-0|0-1|1/2-1/2) \{", line) is not None

    def thinking(self, line):
        moves = pv_moves(line.split()[4:])
        boards = self.candidates + ([self.ponder_board] if self.ponder_board else [])
        if not any(legal_line(b, moves) for b in boards):
            self.fault(f"thinking line not legal from the position: {line!r} ({self.board.fen()})")

    def hint(self, line, after_move):
        """A predicted reply to the engine's last move; it belongs right after that move."""
        if not after_move:
            self.known("late-hint", f"a hint after the pong that followed the move: {line!r}")
        m = re.fullmatch(r"Hint: ([a-h][1-8][a-h][1-8][qrbn]?)", line)
        mv = chess.Move.from_uci(m.group(1)) if m else None
        if self.hint_board is None or mv is None or mv not in self.hint_board.legal_moves:
            self.fault(f"illegal hint {line!r}")
        self.ponder_board = self.hint_board.copy()
        self.ponder_board.push(mv)
        self.hint_board = None

    def second_line(self):
        """The classic second line of a result, which python-chess takes for stray output."""
        line = self.e.next(0.5)
        if line is None:
            return None
        if line in ("game is a draw", "computer mates"):
            self.known("second-line", f"a second line after the result: {line!r}")
            return None
        return line

    def sync(self, errors=0, claim_by=None, need_claim=False, after_move=False):
        """ping N, and what came before pong N: the errors due, thinking lines, hints, claims."""
        self.pings += 1
        n = self.pings
        self.e.send(f"ping {n}")
        seen = 0
        claimed = False
        pending = None
        while True:
            line = pending if pending is not None else self.e.expect(f"pong {n}")
            pending = None
            if line == f"pong {n}":
                break
            if re.match(r"(Error \(|Illegal move|tellusererror )", line):
                seen += 1
            elif self.is_thinking(line):
                self.thinking(line)
            elif line.startswith("Hint:"):
                self.hint(line, after_move)
            elif self.result_line(line):
                self.check_result(line, claim_by)
                claimed = True
                self.game_over = True
                pending = self.second_line()
            elif line.startswith("move "):
                self.fault(f"a move unasked: {line!r}")
            elif re.match(r"fs=-?\d+ ls=-?\d+", line):
                self.known("debug-line", f"a debug line: {line!r}")
            else:
                self.stray(line)
                self.fault(f"unasked output: {line!r}")
        if seen != errors:
            self.fault(f"{seen} error answers where {errors} were due")
        if need_claim and not claimed:
            self.fault(f"no claim in the finished game {self.board.fen()}")
        self.candidates = [self.board.copy()]
        # A command that ends pondering has been carried out: no more ponder lines.
        if self.stop_sent:
            self.ponder_board = None
            self.stop_sent = False

    def check_result(self, line, mover):
        """A result the engine printed: a true claim, or its own side resigning."""
        m = re.match(r"(1-0|0-1|1/2-1/2) \{ *([^}]*?) *\}", line)
        if not m:
            self.fault(f"malformed result {line!r}")
        result, why = m.group(1), m.group(2).lower()
        if "resign" in why:
            if mover is None:
                self.fault(f"resigns without a search of its own: {line!r}")
            loser = "white" if mover == chess.WHITE else "black"
            if not why.startswith(loser) or result != ("0-1" if mover == chess.WHITE else "1-0"):
                self.known("wrong-resign", f"false resignation {line!r}: the engine plays {loser}")
            return
        test = XB_CLAIMS.get(why)
        if test is None:
            self.fault(f"unknown claim {line!r}")
        if not test(self.board):
            self.fault(f"false claim {line!r} in {self.board.fen()}")
        outcome = self.board.outcome(claim_draw=True)
        if outcome and why != "game too long" and outcome.result() != result:
            self.fault(f"claim {line!r} where the result is {outcome.result()}")

    def await_move(self, mover):
        """The engine's answer in the budget: a move (then perhaps a claim), or a claim or resignation."""
        started = time.monotonic()
        while True:
            left = started + self.budget + self.margin - time.monotonic()
            line = self.e.next(max(0.0, left), "a move")
            if line is None:
                self.fault(f"no move within {self.budget} s and the margin")
            if line.startswith("move "):
                m = re.fullmatch(r"move ([a-h][1-8][a-h][1-8][qrbn]?)", line)
                mv = chess.Move.from_uci(m.group(1)) if m else None
                if mv is None or mv not in self.board.legal_moves:
                    self.fault(f"illegal engine move {line!r} in {self.board.fen()}")
                self.board.push(mv)
                self.candidates.append(self.board.copy())
                # The lines of an earlier ponder search all came before the move.
                self.ponder_board = None
                self.stop_sent = False
                self.hint_board = self.board.copy()
                self.sync(claim_by=mover, after_move=True)
                if self.board.is_checkmate() or self.board.is_stalemate():
                    self.game_over = True
                return
            if self.result_line(line):
                self.check_result(line, mover)
                self.game_over = True
                pending = self.second_line()
                if pending is not None:
                    self.fault(f"after the result: {pending!r}")
                self.sync()
                return
            if self.is_thinking(line):
                self.thinking(line)
            elif line.startswith("Hint:"):
                self.hint(line, after_move=False)
            elif re.match(r"fs=-?\d+ ls=-?\d+", line):
                self.known("debug-line", f"a debug line: {line!r}")
            else:
                self.stray(line)
                self.fault(f"while thinking: {line!r}")

    def new_game(self):
        self.stop_sent = True
        if self.rng.random() < 0.5:
            self.e.send("new")
            self.board = chess.Board()
            self.force = False
        else:
            self.e.send("force")
            b = random_board(self.rng)
            self.e.send(f"setboard {b.fen(en_passant='fen')}")
            self.board = b
            self.force = True
        self.analysing = False
        self.game_over = False
        self.candidates = [self.board.copy()]
        self.sync()

    def user_move(self):
        legal = list(self.board.legal_moves)
        if not legal:
            return
        mv = self.rng.choice(legal)
        self.e.send(mv.uci())
        self.stop_sent = True
        self.board.push(mv)
        self.candidates.append(self.board.copy())
        over = self.board.outcome(claim_draw=False) is not None
        if self.force:
            self.sync()
        elif over:
            # The engine cannot move: it must say why.
            self.sync(need_claim=True)
            self.game_over = True
        else:
            self.await_move(self.board.turn)

    def go(self):
        self.e.send("force")
        self.e.send("go")
        self.force = False
        self.stop_sent = True
        if self.board.outcome(claim_draw=False):
            self.sync(need_claim=True)
            self.game_over = True
            return
        mover = self.board.turn
        if self.rng.random() < 0.15:
            time.sleep(self.rng.choice([0.0, 0.02]))
            self.e.send("?")
        self.await_move(mover)

    def step(self):
        rng = self.rng
        if self.game_over or len(self.board.move_stack) > 300:
            self.new_game()
            return
        r = rng.random()
        if r < 0.40:
            self.user_move()
        elif r < 0.55:
            self.go()
        elif r < 0.60:
            self.e.send("force")
            self.force = True
            self.stop_sent = True
            self.sync()
        elif r < 0.64:
            self.new_game()
        elif r < 0.68:
            self.take_back("undo" if rng.random() < 0.5 else "remove")
        elif r < 0.72:
            self.analyse()
        elif r < 0.76:
            self.clocks()
        elif r < 0.80:
            hard = rng.random() < 0.5
            self.e.send("hard" if hard else "easy")
            self.stop_sent = not hard
            self.sync()
        elif r < 0.84:
            self.xoption()
        elif r < 0.87:
            self.e.send(f"setboard {rng.choice(BAD_FENS)}")
            self.sync(errors=1)
        elif r < 0.90:
            self.e.send(illegal_text(self.board, rng))
            self.sync(errors=1)
        elif r < 0.93:
            word = "".join(rng.choice("xyzqwjk") for _ in range(rng.randrange(2, 8)))
            self.e.send(word + rng.choice(["", " 1 2"]))
            self.sync(errors=1)
        elif r < 0.95:
            # Interfaces start a new game after a result.
            self.e.send(rng.choice(["result 1-0 {x}", "result 0-1 {y}", "result 1/2-1/2 {z}", "result *"]))
            self.new_game()
        else:
            self.e.send(rng.choice(["post", "nopost", "post"]))
            self.sync()

    def take_back(self, word):
        plies = 1 if word == "undo" else 2
        self.e.send("force")
        self.force = True
        self.stop_sent = True
        if len(self.board.move_stack) >= plies:
            self.e.send(word)
            for _ in range(plies):
                self.board.pop()
        self.sync()

    def analyse(self):
        rng = self.rng
        self.e.send("force")
        self.force = True
        self.stop_sent = True
        self.e.send("post")
        self.e.send("analyze")
        self.analysing = True
        for _ in range(rng.randrange(0, 4)):
            time.sleep(rng.choice([0.0, 0.05, 0.2]))
            r = rng.random()
            if r < 0.5:
                legal = list(self.board.legal_moves)
                if legal:
                    mv = rng.choice(legal)
                    self.e.send(mv.uci())
                    self.board.push(mv)
            elif r < 0.7 and self.board.move_stack:
                self.e.send("undo")
                self.board.pop()
            elif r < 0.8:
                self.e.send(".")
            self.candidates.append(self.board.copy())
            self.sync()
            if self.board.outcome(claim_draw=False) or self.game_over:
                break
        time.sleep(rng.choice([0.0, 0.1]))
        # xboard leaves analysis with exit and then force.
        self.e.send(rng.choice(["exit", "exit", "?"]))
        self.e.send("force")
        self.analysing = False
        self.sync()

    def clocks(self):
        rng = self.rng
        r = rng.random()
        if r < 0.4:
            st = rng.choice([0.01, 0.05, 0.1, 0.3])
            self.e.send(f"st {st}")
            self.budget = st
        elif r < 0.7:
            cs = rng.choice([20, 100, 500, 2000])
            self.e.send(f"level {rng.choice([0, 40])} 0:{rng.choice([5, 30])} {rng.choice([0, 0.1])}")
            self.e.send(f"time {cs}")
            self.e.send(f"otim {rng.choice([100, 2000])}")
            self.budget = cs / 100
        else:
            self.e.send(f"sd {rng.randrange(1, 7)}")
        self.sync()

    def xoption(self):
        rng = self.rng
        r = rng.random()
        if r < 0.3 and "MultiPV" in self.xoptions:
            self.e.send(f"option MultiPV={rng.choice([1, 2, 3])}")
        elif r < 0.45:
            self.e.send(f"memory {rng.choice([4, 8, 16])}")
        elif r < 0.6 and self.mode == "strong":
            self.e.send(f"cores {rng.choice([1, self.threads])}")
        elif r < 0.7:
            self.e.send("option Clear_Hash")
        elif r < 0.8:
            self.e.send(f"option Move_Overhead={rng.choice([0, 20])}")
        elif r < 0.9:
            self.e.send("option No_Such_Option=1")
            self.sync(errors=1)
            return
        else:
            self.e.send("egtpath nalimov /nonexistent-vendrake-dir")
        self.sync()


def run_session(binary, config, seed, margin, tolerated):
    protocol, mode, threads = config
    rng = random.Random(seed)
    cls = UciSession if protocol == "uci" else XboardSession
    s = cls(binary, protocol, mode, threads, rng, margin, tolerated)
    try:
        s.start()
        for _ in range(rng.randrange(10, 60)):
            s.step()
            s.actions += 1
        s.quit()
        return None, s
    except Fault as err:
        return str(err), s
    finally:
        s.close()


def parse_configs(text):
    if not text:
        return clients.CONFIGS
    out = []
    for c in text.split(","):
        p, m, t = c.split("-")
        out.append((p, m, int(t.rstrip("t"))))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("engine")
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--sessions", type=int, default=10 ** 9)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--configs", default="")
    ap.add_argument("--log", default="")
    ap.add_argument("--margin", type=float, default=2.0)
    ap.add_argument("--tolerate", default="", help="comma-separated tags of known faults to count, not fail on")
    a = ap.parse_args()
    tolerated = clients.tolerated_list(a.tolerate)
    known = {}
    seed = a.seed if a.seed is not None else random.randrange(10 ** 6)
    configs = parse_configs(a.configs)
    end = time.monotonic() + a.seconds
    passed = failed = 0
    counts = {}
    s = 0
    while s < a.sessions and time.monotonic() < end:
        config = configs[s % len(configs)]
        fault, session = run_session(a.engine, config, seed + s, a.margin, tolerated)
        name = clients.config_name(*config)
        for tag in session.known_seen:
            known[tag] = known.get(tag, 0) + 1
        counts[name] = counts.get(name, 0) + 1
        if fault:
            failed += 1
            report = (f"session seed {seed + s} ({name}): {fault}\n" + "\n".join(session.e.log[-150:]) +
                      "\nstderr:\n" + "\n".join(session.e.stderr[-20:]) + "\n")
            sys.stderr.write(report)
            if a.log:
                os.makedirs(a.log, exist_ok=True)
                with open(os.path.join(a.log, f"fault-{seed + s}.txt"), "w") as f:
                    f.write(report + "\nwhole session:\n" + "\n".join(session.e.log) + "\n")
        else:
            passed += 1
        s += 1
    print(f"protocol sessions (seed {seed}): " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    if known:
        print("known faults seen (sessions): " + ", ".join(f"{k} {v}" for k, v in sorted(known.items())))
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
