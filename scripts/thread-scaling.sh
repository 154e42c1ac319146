#!/usr/bin/env bash
# Strong mode with 1, 2, 4 and 8 threads over the 65 profile positions, one run after
# the other (bench/profile_search): time to a fixed depth, nodes, nodes per second and
# processor time, with the speed-ups against the one-thread run of the same session.
# Run it on an otherwise idle machine: each run wants as many free cores as threads.
#
#   DEPTH=12               depth of every search
#   THREADS_LIST="1 2 4 8" thread counts; the first is the reference
#   ENGINE=build/vendrake  the Vendrake binary
#   BUILD_DIR=build        where profile_search is built (Release)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
DEPTH=${DEPTH:-12}
THREADS_LIST=${THREADS_LIST:-1 2 4 8}
ENGINE=${ENGINE:-$BUILD_DIR/vendrake}
PROG=$BUILD_DIR/bench/profile_search

# shellcheck source=scripts/profile-build.sh
. scripts/profile-build.sh

echo "strong mode, depth $DEPTH, $(nproc) hardware threads, load $(cut -d' ' -f1 /proc/loadavg) at the start"
printf '%7s %9s %12s %12s %9s %14s %9s\n' threads seconds nodes nodes/s speed-up "nodes/s ratio" processors
base_ms="" base_nps=""
for t in $THREADS_LIST; do
  line=$("$PROG" --depth "$DEPTH" --vendrake "$ENGINE" --name "t$t" --config "SEARCH_MODE strong;THREADS $t" |
    grep '^RESULT' || true)
  [ -n "$line" ] || { echo "$t threads: no result" >&2; continue; }
  read -r _ _ nodes ms nps _ cpu <<<"$line"
  [ -n "$base_ms" ] || { base_ms=$ms; base_nps=$nps; }
  awk -v t="$t" -v n="$nodes" -v ms="$ms" -v nps="$nps" -v cpu="$cpu" -v bm="$base_ms" -v bn="$base_nps" 'BEGIN {
    printf "%7d %9.2f %12d %12d %8.2fx %13.2fx %9.2f\n", t, ms / 1000, n, nps, bm / ms, nps / bn, cpu / ms }'
done
