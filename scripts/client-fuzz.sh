#!/usr/bin/env bash
# A longer run of the protocol fuzzer through every configuration (docs/clients.md):
#   scripts/client-fuzz.sh [SECONDS] [SEED]
# SECONDS defaults to 1800; LOG (default /work/data/clients/fuzz-SEED) keeps each failing
# session whole; ENGINE (default build/vendrake); CORES pins it with taskset; TOLERATE lists
# the tags of known faults to count apart (default: none, so every fault fails the run).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TOTAL=${1:-1800}
SEED=${2:-$RANDOM}
ENGINE=${ENGINE:-$PWD/build/vendrake}
LOG=${LOG:-/work/data/clients/fuzz-$SEED}
[ -x "$ENGINE" ] || make build >/dev/null
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")
mkdir -p "$LOG"
"${pin[@]}" python3 tests/clients/protocol_fuzz.py "$ENGINE" --seconds "$SECONDS_TOTAL" --seed "$SEED" \
  --log "$LOG" --tolerate "${TOLERATE:-}" 2> "$LOG/failures.txt" | tee "$LOG/summary.txt"
