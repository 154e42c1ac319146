#!/usr/bin/env bash
# The soak through python-chess: GAMES games (default 1000) of Vendrake in each of its
# configurations (xboard and UCI, classic and strong, 1 and 4 threads) against stockfish
# and against itself, refereed by python-chess on its own board, JOBS games at once
# (default 2). Resumable: games already in OUT are not played again.
#
#   scripts/client-soak.sh [GAMES] [JOBS]
#
# OUT (default /work/data/clients/soak) holds one JSON line a game per worker;
# ENGINE (default build/vendrake), TC (default 1+0.02: seconds and increment),
# CORES (taskset list, default all), GRACE (seconds a clock may run below zero, default 0.5).
# SUMMARY=1 only prints the counts.
# Exit status 1 when Vendrake showed a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
GAMES=${1:-1000}
JOBS=${2:-2}
OUT=${OUT:-/work/data/clients/soak}
ENGINE=${ENGINE:-$PWD/build/vendrake}
TC=${TC:-1+0.02}
mkdir -p "$OUT"
if [ -z "${SUMMARY:-}" ]; then
  [ -x "$ENGINE" ] || make build >/dev/null
  command -v stockfish >/dev/null || [ -x /usr/games/stockfish ] || \
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq stockfish >/dev/null; }
  pin=()
  [ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")
  per=$(( (GAMES + JOBS - 1) / JOBS ))
  for j in $(seq 0 $((JOBS - 1))); do
    first=$((j * per)); last=$(( (j + 1) * per < GAMES ? (j + 1) * per : GAMES ))
    "${pin[@]}" python3 scripts/client-soak.py "$ENGINE" "$OUT/games-$j.jsonl" --games "$first:$last" --tc "$TC" --grace "${GRACE:-0.5}" \
      >> "$OUT/worker-$j.log" 2>&1 &
  done
  wait
fi
cat "$OUT"/games-*.jsonl > "$OUT/all.jsonl"
python3 scripts/client-soak.py "$ENGINE" "$OUT/all.jsonl" --summary
