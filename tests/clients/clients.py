"""What the client tests share: finding python-chess, starting the engine in a scratch
directory of its own, and a record of every line between python-chess and the engine,
so that a test can check the engine's whole output and its exit status."""

import logging
import os
import re
import shutil
import sys
import tempfile

# ctest's SKIP_RETURN_CODE for the client tests.
SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))


def python_chess_dirs():
    env = os.environ.get("VENDRAKE_PYTHON_CHESS")
    if env:
        yield env
    yield os.path.join(SOURCE_ROOT, "..", "shared", "clients", "python-chess")
    yield "/work/shared/clients/python-chess"


def import_python_chess():
    """Puts python-chess on sys.path, or ends the program as skipped."""
    for d in python_chess_dirs():
        if os.path.isfile(os.path.join(d, "chess", "engine.py")):
            sys.path.insert(0, os.path.abspath(d))
            import chess  # noqa: F401
            import chess.engine  # noqa: F401
            return
    print("SKIPPED: python-chess not found (set VENDRAKE_PYTHON_CHESS to the directory holding chess/, "
          "or put it at ../shared/clients/python-chess beside the source tree)")
    sys.exit(SKIP)


# The configurations: protocol, search mode, threads.
# Classic under UCI is the default start (no SEARCH_MODE). Classic under xboard: python-chess
# needs `feature ping=1`, which only the strong start-up declares, so the engine starts strong
# and its SearchMode option switches it to the classic search.
CONFIGS = [(p, m, t) for p in ("uci", "xboard") for m, t in (("classic", 1), ("strong", 1), ("strong", 4))]


def config_name(protocol, mode, threads):
    return f"{protocol}-{mode}-{threads}t"


def ini_text(protocol, mode, hash_mb=16):
    strong = mode == "strong" or protocol == "xboard"
    return ("SEARCH_MODE strong\n" if strong else "") + f"HASH_SIZE {hash_mb}\nBOOKLEARNING 0\n"


def start_options(protocol, mode, threads):
    """The options python-chess sets after opening (engine.configure)."""
    if protocol == "uci":
        return {"Threads": threads} if mode == "strong" else {}
    return {"cores": threads} if mode == "strong" else {"SearchMode": "classic"}


class Traffic(logging.Handler):
    """Every line python-chess sends and reads, per engine process, and its complaints."""

    LINE = re.compile(r"^<(\w+)Protocol \(pid=(\d+)\)>: (<<|>>) (.*)$", re.S)
    LOST = re.compile(r"^<\w+Protocol \(pid=(\d+)\)>: Connection lost \(exit code: (-?\d+)")
    # python-chess's own policy, not the engine's fault.
    HARMLESS = ("Rejecting feature sigterm=0",)

    def __init__(self):
        super().__init__(logging.DEBUG)
        self.lines = {}      # pid -> [(direction, text)]
        self.exits = {}      # pid -> exit code
        self.complaints = []
        self.stderr = {}

    def emit(self, record):
        msg = record.getMessage()
        m = self.LINE.match(msg)
        if m:
            self.lines.setdefault(int(m.group(2)), []).append((m.group(3), m.group(4)))
            return
        m = self.LOST.match(msg)
        if m:
            self.exits[int(m.group(1))] = int(m.group(2))
            return
        if "stderr >> " in msg:
            pid = re.search(r"pid=(\d+)", msg)
            self.stderr.setdefault(int(pid.group(1)) if pid else 0, []).append(msg.split("stderr >> ", 1)[1])
            return
        if record.levelno >= logging.WARNING and not any(h in msg for h in self.HARMLESS):
            self.complaints.append(msg)

    def received(self, pid):
        return [t for d, t in self.lines.get(pid, []) if d == ">>"]

    def transcript(self, pid, last=80):
        rows = self.lines.get(pid, [])[-last:]
        return "\n".join(("> " if d == "<<" else "< ") + t for d, t in rows)


def install_traffic():
    traffic = Traffic()
    log = logging.getLogger("chess.engine")
    for h in [h for h in log.handlers if isinstance(h, Traffic)]:
        log.removeHandler(h)
    log.setLevel(logging.DEBUG)
    log.addHandler(traffic)
    log.propagate = False
    return traffic


class ScratchDir:
    """A working directory with the engine's vendrake.ini, removed afterwards."""

    def __init__(self, protocol, mode, hash_mb=16):
        self.path = tempfile.mkdtemp(prefix="vendrake-clients-")
        with open(os.path.join(self.path, "vendrake.ini"), "w") as f:
            f.write(ini_text(protocol, mode, hash_mb))

    def __enter__(self):
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


def open_engine(binary, protocol, cwd):
    import chess.engine
    binary = os.path.abspath(binary)
    if protocol == "uci":
        return chess.engine.SimpleEngine.popen_uci([binary, "--uci"], cwd=cwd, timeout=30)
    return chess.engine.SimpleEngine.popen_xboard([binary], cwd=cwd, timeout=30)


# What the engine may print in each protocol; anything else is stray output.
UCI_LINE = re.compile(
    r"^(id (name|author) .+|option name .+|uciok|readyok|bestmove \S+( ponder \S+)?|"
    r"info( (depth|seldepth|multipv|nodes|nps|time|hashfull|tbhits|currmovenumber) -?\d+"
    r"| score (cp|mate) -?\d+( (lowerbound|upperbound))?| currmove \S+| pv( [a-h][1-8][a-h][1-8][qrbn]?)+)+"
    r"|info string .*)$")
XBOARD_LINE = re.compile(
    r"^(feature .+|move [a-h][1-8][a-h][1-8][qrbn]?|pong -?\d+|Hint: \S+|"
    r" *\d+ +-?\d+ +\d+ +\d+( +\d+)*(  ?.*)?|"
    r"(1-0|0-1|1/2-1/2) \{[^}]*\}|resign|offer draw|tellics.*|telluser.*|tellusererror.*|"
    r"Error \([^)]*\): .*|Illegal move.*)$")


# Faults already reported (docs/clients.md): each one's trace in the output or in python-chess's
# complaints. The tests count them apart and pass over the tags they are told to tolerate.
KNOWN_FAULTS = {
    "second-line": re.compile(r"(^|')(game is a draw|computer mates)('|$)"),
    "debug-line": re.compile(r"(^|')fs=-?\d+ ls=-?\d+"),
    "late-hint": re.compile(r"Unexpected hint"),
}


def known_fault(text):
    for tag, pattern in KNOWN_FAULTS.items():
        if pattern.search(text):
            return tag
    return None


def tolerated_list(text):
    return set(t for t in (text or "").split(",") if t)


def stray_lines(protocol, lines):
    pattern = UCI_LINE if protocol == "uci" else XBOARD_LINE
    return [l for l in lines if not pattern.match(l)]
