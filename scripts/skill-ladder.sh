#!/usr/bin/env bash
# Measures the strength of each Skill Level against Debian's engines: headless
# xboard matches (scripts/match.sh) of the strong configuration at each level against
# each peer, one result file per pair, so that a rerun goes on where it stopped.
#
#   scripts/skill-ladder.sh [OUT_DIR]     (default /work/data/skill-ladder, or $LADDER_DIR)
#
#   LEVELS="0 3 6 9 12 15 18 19 20"  levels to play (20 is full strength)
#   PEERS="fairymax phalanx gnuchess glaurung"
#   GAMES=16  TC=40/0:10  ENGINE=build/vendrake  JOBS=1 (xboard processes at once)
#
# Pin it to the cores you may use: taskset -c 14 scripts/skill-ladder.sh
# Then scripts/skill-ladder.sh --summary prints the ladder: each level's score and
# Elo against each peer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
summary=0
if [ "${1:-}" = --summary ]; then summary=1; shift; fi
OUT=${1:-${LADDER_DIR:-/work/data/skill-ladder}}
LEVELS=${LEVELS:-0 3 6 9 12 15 18 19 20}
PEERS=${PEERS:-fairymax phalanx gnuchess glaurung}
GAMES=${GAMES:-16}
export TC=${TC:-40/0:10}
export JOBS=${JOBS:-1}
export ENGINE=$(realpath -m "${ENGINE:-build/vendrake}")
mkdir -p "$OUT"

if [ "$summary" = 1 ]; then
  printf '%-6s' level
  for p in $PEERS; do printf ' %-24s' "$p"; done
  echo
  for l in $LEVELS; do
    printf '%-6s' "$l"
    for p in $PEERS; do
      f=$OUT/$p-$l.txt
      if [ -f "$f" ]; then
        games=$(sed -n 's/^games \([0-9]*\): wins \([0-9]*\), draws \([0-9]*\), losses \([0-9]*\).*/\2-\3-\4/p' "$f")
        elo=$(sed -n 's/^score \([0-9.]*%\), Elo \([^ ]*\).*/\1 \2/p' "$f")
        printf ' %-24s' "$games $elo"
      else
        printf ' %-24s' -
      fi
    done
    echo
  done
  exit 0
fi

total=0
for p in $PEERS; do for l in $LEVELS; do total=$((total + 1)); done; done
n=0
for p in $PEERS; do
  for l in $LEVELS; do
    n=$((n + 1))
    f=$OUT/$p-$l.txt
    [ -s "$f" ] && continue
    echo "[$n/$total] level $l against $p ($(date +%T))"
    config="SEARCH_MODE strong"
    [ "$l" -lt 20 ] && config="$config;SKILL_LEVEL $l"
    CONFIG="$config" "$root/scripts/match.sh" "$p" "$GAMES" >"$f.part" 2>&1 || true
    grep -q '^games ' "$f.part" && mv "$f.part" "$f"
  done
done
"$0" --summary "$OUT"
