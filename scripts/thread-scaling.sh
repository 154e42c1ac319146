#!/usr/bin/env bash
# Strong mode with 1, 2, 4 and 8 threads over the 65 profile positions, one run after
# the other (bench/profile_search): time to a fixed depth, nodes, nodes per second and
# processor time, with the speed-ups against the one-thread run of the same session, and
# the nodes per processor-second against one thread's (how well each thread searches;
# "processors" below the thread count means other jobs took part of the cores).
# Run it on an otherwise idle machine: each run wants as many free cores as threads
# (taskset -c 7-14 scripts/thread-scaling.sh keeps every run on those cores).
#
#   DEPTH=12               depth of every search
#   THREADS_LIST="1 2 4 8" thread counts; the first is the reference
#   CONFIG=""              further vendrake.ini lines (';' between), e.g. "EVAL_FILE none"
#   REPEAT=1               rounds over the list; the last line gives the median ratios
#                          (the time to a depth with several threads varies from run to run)
#   ENGINE=build/vendrake  the Vendrake binary
#   BUILD_DIR=build        where profile_search is built (Release)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
DEPTH=${DEPTH:-12}
THREADS_LIST=${THREADS_LIST:-1 2 4 8}
CONFIG=${CONFIG:-}
REPEAT=${REPEAT:-1}
ENGINE=${ENGINE:-$BUILD_DIR/vendrake}
PROG=$BUILD_DIR/bench/profile_search

# shellcheck source=scripts/profile-build.sh
. scripts/profile-build.sh

echo "strong mode${CONFIG:+ ($CONFIG)}, depth $DEPTH, $(nproc) hardware threads, load $(cut -d' ' -f1 /proc/loadavg) at the start"
printf '%5s %7s %9s %12s %12s %9s %14s %9s %12s\n' round threads seconds nodes nodes/s speed-up "nodes/s ratio" processors "per processor"
ratios=$(mktemp)
trap 'rm -f "$ratios"' EXIT
for round in $(seq "$REPEAT"); do
  base_ms="" base_nps=""
  for t in $THREADS_LIST; do
    line=$("$PROG" --depth "$DEPTH" --vendrake "$ENGINE" --name "t$t" \
      --config "SEARCH_MODE strong;THREADS $t${CONFIG:+;$CONFIG}" | grep '^RESULT' || true)
    [ -n "$line" ] || { echo "$t threads: no result" >&2; continue; }
    read -r _ _ nodes ms nps _ cpu <<<"$line"
    [ -n "$base_ms" ] || { base_ms=$ms; base_nps=$nps; base_npc=$((nodes / cpu)); }
    awk -v r="$round" -v t="$t" -v n="$nodes" -v ms="$ms" -v nps="$nps" -v cpu="$cpu" -v bm="$base_ms" -v bn="$base_nps" \
      -v bc="$base_npc" 'BEGIN {
      printf "%5d %7d %9.2f %12d %12d %8.2fx %13.2fx %9.2f %11.2fx\n", r, t, ms / 1000, n, nps, bm / ms, nps / bn, cpu / ms, n / cpu / bc }' |
      tee -a "$ratios"
  done
done
[ "$REPEAT" -gt 1 ] || exit 0
echo "median over $REPEAT rounds (load $(cut -d' ' -f1 /proc/loadavg) at the end):"
for t in $THREADS_LIST; do
  awk -v t="$t" '$2 == t { s[++n] = $6 + 0; p[n] = $7 + 0; c[n] = $9 + 0 }
    function median(a, n,   i, j, x) { for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j > 0 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    END { printf "%13d threads: %.2fx faster to the depth, %.2fx the nodes per second, %.2fx per processor\n", t,
      median(s, n), median(p, n), median(c, n) }' "$ratios"
done
