#!/usr/bin/env python3
"""Writes an opening set for long self-play matches: the first PLIES plies of the
master games in /work/shared/data (or FILE), one line per distinct position, in
a fixed random order, as a PGN that scripts/match.sh takes as OPENINGS.

    scripts/make-openings.py OUT.pgn [PLIES [COUNT [FILE]]]

Defaults: 8 plies, 4000 openings. Needs python-chess (../shared/clients/python-chess).
"""
import lzma
import os
import random
import sys

here = os.path.dirname(os.path.abspath(__file__))
for path in (os.path.join(here, "..", "..", "shared", "clients", "python-chess"), "/work/shared/clients/python-chess"):
    if os.path.isdir(path):
        sys.path.insert(0, path)
import chess  # noqa: E402
import chess.pgn  # noqa: E402


def main():
    out = sys.argv[1]
    plies = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 4000
    source = sys.argv[4] if len(sys.argv) > 4 else "/work/shared/data/master-games.pgn.xz"
    opener = lzma.open if source.endswith(".xz") else open
    seen = {}
    with opener(source, "rt", encoding="latin-1") as games:
        while True:
            game = chess.pgn.read_game(games)
            if game is None:
                break
            board = game.board()
            moves = []
            for move in game.mainline_moves():
                moves.append(board.san(move))
                board.push(move)
                if len(moves) == plies:
                    break
            if len(moves) == plies and not board.is_game_over():
                seen.setdefault(board.epd(), moves)
            if len(seen) % 500 == 0:
                print("\r%d positions" % len(seen), end="", file=sys.stderr)
    lines = list(seen.values())
    random.Random(1).shuffle(lines)
    lines = lines[:count]
    with open(out, "w") as f:
        for n, moves in enumerate(lines, 1):
            text = " ".join(("%d. %s" % (i // 2 + 1, m)) if i % 2 == 0 else m for i, m in enumerate(moves))
            f.write('[Event "Master opening %d"]\n[Site "?"]\n[Date "????.??.??"]\n[Round "1"]\n'
                    '[White "?"]\n[Black "?"]\n[Result "*"]\n\n%s *\n\n' % (n, text))
    print("\n%d openings of %d plies in %s" % (len(lines), plies, out), file=sys.stderr)


if __name__ == "__main__":
    main()
