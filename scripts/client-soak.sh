#!/usr/bin/env bash
# The soak through python-chess: GAMES games (default 1000) of Vendrake in each of its
# configurations (xboard and UCI, classic and strong, 1 and 4 threads) against stockfish
# and against itself, refereed by python-chess on its own board. Each game runs on cores
# of its own, as many as it runs threads at once (a 4-thread search pondering while its
# opponent thinks needs them all), so that a loss on time is the engine's, not the load's.
# Resumable: games already in OUT are not played again.
#
#   scripts/client-soak.sh [GAMES]
#
# CORES (taskset list, default every core) holds the games; OUT (default
# /work/data/clients/soak) one JSON line a game; ENGINE (default build/vendrake),
# TC (default 2+0.03: seconds and increment), GRACE (seconds a clock may run below zero,
# default 0.5). SUMMARY=1 only prints the counts. Exit status 1 when Vendrake showed a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
GAMES=${1:-1000}
OUT=${OUT:-/work/data/clients/soak}
ENGINE=${ENGINE:-$PWD/build/vendrake}
TC=${TC:-2+0.03}
CORES=${CORES:-0-$(($(nproc) - 1))}
mkdir -p "$OUT"
if [ -z "${SUMMARY:-}" ]; then
  [ -x "$ENGINE" ] || make build >/dev/null
  command -v stockfish >/dev/null || [ -x /usr/games/stockfish ] || \
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq stockfish >/dev/null; }
  python3 scripts/client-soak.py "$ENGINE" "$OUT" --lanes "$CORES" --games "0:$GAMES" --tc "$TC" \
    --grace "${GRACE:-0.5}" >> "$OUT/run.log" 2>&1
fi
cat "$OUT"/games-*.jsonl > "$OUT/all.jsonl"
python3 scripts/client-soak.py "$ENGINE" "$OUT/all.jsonl" --summary
