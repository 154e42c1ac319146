#!/usr/bin/env python3
"""Feeds an engine its input the way an interface would: after a line that starts the
engine's own search (xboard's `go` or a move while the engine plays, UCI's `go ...`) the
next line waits for the answer, so that no command arrives while the engine thinks.

    scripts/feed-engine.py ENGINE [TIMEOUT] < input > output

Everything the engine prints (standard output and error) is copied to standard output.
"""
import os
import re
import subprocess
import sys
import threading

MOVE_TEXT = re.compile(r"^[a-h][1-8][a-h][1-8]")
# Lines that end the engine's own search or say that none was started.
ANSWER = re.compile(r"^(move |bestmove |Illegal move|1-0 \{|0-1 \{|1/2-1/2 \{|tellusererror)")
RESULT = re.compile(r"^(1-0|0-1|1/2-1/2) \{")


def main():
    engine = sys.argv[1]
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 300.0
    proc = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, bufsize=0)
    answered = threading.Event()
    out = sys.stdout.buffer

    def copy():
        after_move = False
        for raw in iter(proc.stdout.readline, b""):
            out.write(raw)
            out.flush()
            text = raw.decode("latin-1")
            # A game end printed right after the engine's move belongs to that move,
            # not to the line sent next.
            if ANSWER.match(text) and not (after_move and RESULT.match(text)):
                answered.set()
            after_move = text.startswith("move ")

    reader = threading.Thread(target=copy, daemon=True)
    reader.start()
    playing = True  # the engine answers moves: after new, go, exit; not after force or analyze
    for raw in sys.stdin.buffer:
        line = raw.decode("latin-1").rstrip("\n")
        starts = line == "go" or line.startswith("go ") or (playing and MOVE_TEXT.match(line) is not None)
        if line in ("force", "analyze"):
            playing = False
        elif line in ("new", "go", "exit"):
            playing = True
        answered.clear()
        try:
            proc.stdin.write(raw)
            proc.stdin.flush()
        except BrokenPipeError:
            break
        if starts and not answered.wait(timeout):
            print("feed-engine: no answer to %r within %g s" % (line, timeout), file=sys.stderr)
            proc.kill()
            return 3
    try:
        proc.stdin.close()
    except BrokenPipeError:
        pass
    rc = proc.wait()
    reader.join()
    return rc


if __name__ == "__main__":
    sys.exit(main())
