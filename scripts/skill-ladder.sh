#!/usr/bin/env bash
# Measures the strength of each Skill Level against Debian's engines: headless
# xboard matches (scripts/match.sh) of the strong configuration at each level against
# each peer, one result file per pair, so that a rerun goes on where it stopped.
#
#   scripts/skill-ladder.sh [OUT_DIR]     (default /work/data/skill-ladder, or $LADDER_DIR)
#
#   LEVELS="0 3 6 9 12 15 18 19 20"  levels to play (20 is full strength)
#   PEERS="fairymax phalanx gnuchess glaurung"
#   PAIRS="0:3 3:6"  (default none) levels played against each other (A:B, A the engine
#                    under test), for levels too weak to score against any peer
#   GAMES=16  TC=40/0:10  ENGINE=build/vendrake  JOBS=1 (xboard processes at once)
#
# Pin it to the cores you may use: taskset -c 14 scripts/skill-ladder.sh
# Then scripts/skill-ladder.sh --summary prints the ladder (scripts/skill-ladder.py):
# each level's score against each peer with its interval, every level and peer on one
# Elo scale (ANCHOR="phalanx=2400" fixes its origin), and the Elo table of the levels.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
summary=0
if [ "${1:-}" = --summary ]; then summary=1; shift; fi
OUT=${1:-${LADDER_DIR:-/work/data/skill-ladder}}
LEVELS=${LEVELS-0 3 6 9 12 15 18 19 20}
PEERS=${PEERS-fairymax phalanx gnuchess glaurung}
PAIRS=${PAIRS:-}
GAMES=${GAMES:-16}
export TC=${TC:-40/0:10}
export JOBS=${JOBS:-1}
export ENGINE=$(realpath -m "${ENGINE:-build/vendrake}")
mkdir -p "$OUT"

if [ "$summary" = 1 ]; then
  exec python3 "$root/scripts/skill-ladder.py" "$OUT" "$LEVELS" "$PEERS" "$PAIRS" "${ANCHOR:-phalanx=2400}"
fi

level_config() {
  if [ "$1" -lt 20 ]; then echo "SEARCH_MODE strong;SKILL_LEVEL $1"; else echo "SEARCH_MODE strong"; fi
}
total=0
for p in $PEERS; do for l in $LEVELS; do total=$((total + 1)); done; done
for pair in $PAIRS; do total=$((total + 1)); done
n=0
for p in $PEERS; do
  for l in $LEVELS; do
    n=$((n + 1))
    [ -s "$OUT/$p-$l.txt" ] && continue
    echo "[$n/$total] level $l against $p ($(date +%T))"
    # gnuchess crashes now and then through polyglot and xboard then waits for it until the
    # stall limit ends the run: short runs (files $p-$l.cK.txt, read together) lose less.
    # A run with a silent log for 60 s has a dead engine: no move at this control takes that long.
    chunk=$GAMES stall=${STALL:-}
    [ "$p" = gnuchess ] && chunk=${GNUCHESS_CHUNK:-4} stall=${STALL:-60}
    for k in $(seq 0 $(((GAMES + chunk - 1) / chunk - 1))); do
      f=$OUT/$p-$l.txt
      [ "$chunk" -lt "$GAMES" ] && f=$OUT/$p-$l.c$k.txt
      [ -s "$f" ] && continue
      STALL=$stall START=$((1 + k * chunk / 2)) CONFIG=$(level_config "$l") "$root/scripts/match.sh" "$p" "$chunk" \
        >"$f.part" 2>&1 || true
      grep -q '^games ' "$f.part" && mv "$f.part" "$f"
    done
  done
done
for pair in $PAIRS; do
  n=$((n + 1))
  a=${pair%:*} b=${pair#*:}
  f=$OUT/level$a-level$b.txt
  [ -s "$f" ] && continue
  echo "[$n/$total] level $a against level $b ($(date +%T))"
  CONFIG=$(level_config "$a") BASE_CONFIG=$(level_config "$b") "$root/scripts/match.sh" self "$GAMES" >"$f.part" 2>&1 || true
  grep -q '^games ' "$f.part" && mv "$f.part" "$f"
done
"$0" --summary "$OUT"
