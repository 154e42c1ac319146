#!/usr/bin/env python3
"""The Skill Level ladder from scripts/skill-ladder.sh's result files: each level's score
against each peer with its 95% interval, then every level and peer on one Elo scale, and
the table of Elo by level (src/shell/skill.h) that UCI_Elo is read through.

    skill-ladder.py OUT_DIR "LEVELS" "PEERS" "PAIRS" [ANCHOR]      (ANCHOR: phalanx=2400)

PAIRS: "A:B ..." levels played against each other (files levelA-levelB.txt).

Games that a peer lost on time are left out (gnuchess does when it crashes). The scale:
one joint fit of all results (logistic Elo, a draw half a point), each
pairing given one drawn game more so that a clean sweep keeps a finite rating; the
anchor peer fixes the origin. A level's interval is that of its rating with the peers
held where the fit put them. Levels between the measured ones are interpolated, and the
table is kept rising (a weaker level never above a stronger one).
"""

import glob
import math
import os
import re
import sys

K = math.log(10) / 400


def read_file(path):
    try:
        text = open(path).read()
    except OSError:
        return None
    games = re.search(r"games (\d+): wins (\d+), draws (\d+), losses (\d+)", text)
    if not games:
        return None
    n, w, d, l = (int(x) for x in games.groups())
    # A peer that lost on time had crashed or was starved of its processor: not a game of chess.
    forfeits = re.search(r"time forfeits (\d+) / (\d+)", text)
    lost = min(int(forfeits.group(2)), w) if forfeits else 0
    return n - lost, w - lost, d, l


def read(out, name):
    """Wins, draws, losses and games of NAME.txt and its parts NAME.cK.txt together."""
    paths = [os.path.join(out, name + ".txt")] + glob.glob(os.path.join(glob.escape(out), glob.escape(name) + ".c*.txt"))
    parts = [x for x in map(read_file, paths) if x]
    if not parts or sum(x[0] for x in parts) == 0:
        return None
    n, w, d, l = (sum(x[i] for x in parts) for i in range(4))
    return {"n": n, "w": w, "d": d, "l": l, "interval": elo_interval(w, d, l)}


def elo_of(score):
    return -400 * math.log10(1 / score - 1)


def elo_interval(w, d, l):
    """The Elo difference of a score with its 95% interval, per game."""
    n = w + d + l
    s = (w + 0.5 * d) / n
    if s in (0, 1):
        return "no bound: all " + ("lost" if s == 0 else "won")
    var = (w * (1 - s) ** 2 + d * (0.5 - s) ** 2 + l * s * s) / n
    half = 1.96 * math.sqrt(var / n)
    lo = f"{round(elo_of(s - half)):+d}" if s - half > 0 else "-inf"
    hi = f"{round(elo_of(s + half)):+d}" if s + half < 1 else "+inf"
    return f"{round(elo_of(s)):+d} ({lo} to {hi})"


def expected(diff):
    return 1 / (1 + math.exp(-K * diff))


def fit(pairings):
    """pairings: (a, b, points of a, games); returns ratings with mean 0."""
    players = sorted({p for a, b, _, _ in pairings for p in (a, b)})
    r = {p: 0.0 for p in players}
    for _ in range(500):
        moved = 0.0
        for x in players:
            # Newton steps on x's expected points = its points, the others held.
            games = [(b if a == x else a, s if a == x else n - s, n) for a, b, s, n in pairings if x in (a, b)]
            for _ in range(3):
                e = sum(n * expected(r[x] - r[y]) for y, _, n in games)
                s = sum(s for _, s, _ in games)
                slope = sum(n * K * expected(r[x] - r[y]) * (1 - expected(r[x] - r[y])) for y, _, n in games)
                step = max(-200.0, min(200.0, (s - e) / slope))
                r[x] += step
                moved = max(moved, abs(step))
        mean = sum(r.values()) / len(r)
        r = {p: v - mean for p, v in r.items()}
        if moved < 0.01:
            break
    return r


def interval(x, r, pairings):
    info = 0.0
    for a, b, _, n in pairings:
        if x in (a, b):
            e = expected(r[a] - r[b])
            info += n * K * K * e * (1 - e)
    return 1.96 / math.sqrt(info)


def main():
    out, levels, peers = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
    pairs = [tuple(x.split(":")) for x in sys.argv[4].split()]
    anchor_peer, anchor_elo = (sys.argv[5] if len(sys.argv) > 5 else "phalanx=2400").split("=")
    results = {(l, p): read(out, f"{p}-{l}") for l in levels for p in peers}
    print("Each level against each peer: wins-draws-losses, score, Elo difference (95% interval)\n")
    print("| level | " + " | ".join(peers) + " |")
    print("|---|" + "---|" * len(peers))
    for l in levels:
        cells = []
        for p in peers:
            x = results[(l, p)]
            if x:
                score = 100 * (x["w"] + 0.5 * x["d"]) / x["n"]
                cells.append(f"{x['w']}-{x['d']}-{x['l']}, {score:.0f}%, {x['interval']}")
            else:
                cells.append("-")
        print(f"| {l} | " + " | ".join(cells) + " |")
    pairings = [(f"level {l}", p, x["w"] + 0.5 * x["d"] + 0.5, x["n"] + 1) for (l, p), x in results.items() if x]
    if pairs:
        print("\nLevels against each other:")
    for a, b in pairs:
        x = read(out, f"level{a}-level{b}")
        if x:
            print(f"  level {a} against level {b}: {x['w']}-{x['d']}-{x['l']}, {x['interval']}")
            pairings.append((f"level {a}", f"level {b}", x["w"] + 0.5 * x["d"] + 0.5, x["n"] + 1))
        else:
            print(f"  level {a} against level {b}: -")
    if not any(p == anchor_peer for _, p, _, _ in pairings):
        print(f"\nno scale yet: nothing measured against {anchor_peer}")
        return
    r = fit(pairings)
    shift = float(anchor_elo) - r[anchor_peer]
    elo = {p: v + shift for p, v in r.items()}
    print(f"\nOne scale ({anchor_peer} = {anchor_elo}), 95% intervals:")
    for p in peers:
        if p == anchor_peer:
            print(f"  {p:<10} {elo[p]:6.0f} (the anchor)")
        elif p in elo:
            print(f"  {p:<10} {elo[p]:6.0f} +- {interval(p, r, pairings):.0f}")
    measured = {}
    for l in levels:
        name = f"level {l}"
        if name in elo:
            measured[int(l)] = elo[name]
            print(f"  {name:<10} {elo[name]:6.0f} +- {interval(name, r, pairings):.0f}")
    below = sorted(x for x in measured if x < 20)
    if len(below) < 2:
        return
    # Pool neighbours that run the wrong way, weighted by the games behind them.
    weight = {x: sum(n for a, b, _, n in pairings if f"level {x}" in (a, b)) for x in below}
    blocks = []
    for x in below:
        blocks.append([measured[x] * weight[x], weight[x], [x]])
        while len(blocks) > 1 and blocks[-2][0] / blocks[-2][1] > blocks[-1][0] / blocks[-1][1]:
            last = blocks.pop()
            blocks[-1] = [blocks[-1][0] + last[0], blocks[-1][1] + last[1], blocks[-1][2] + last[2]]
    rising = {x: b[0] / b[1] for b in blocks for x in b[2]}
    table = []
    for level in range(20):
        lo = max([x for x in below if x <= level], default=below[0])
        hi = min([x for x in below if x >= level], default=below[-1])
        t = 0 if hi == lo else (level - lo) / (hi - lo)
        table.append(round(rising[lo] + t * (rising[hi] - rising[lo])))
    print("\nSkillElo (levels 0 to 19), for src/shell/skill.h:")
    print("  {" + ", ".join(str(v) for v in table) + "}")


if __name__ == "__main__":
    main()
