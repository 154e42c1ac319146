#!/usr/bin/env bash
# Strong mode's nodes per second with a net against the hand-made evaluation, over the 65
# profile positions at a fixed depth, the two runs alternating ROUNDS times in the same
# session so that the machine's load falls on both (bench/profile_search). Prints each
# run and the ratio of the summed nodes per second.
#
#   scripts/nnue-speed.sh [NET]      NET: a net file or builtin (default)
#   DEPTH=12 ROUNDS=3 ENGINE=build/vendrake CORE=N (pin both runs to one core)
set -euo pipefail
cd "$(dirname "$0")/.."
net=${1:-builtin}
ENGINE=${ENGINE:-build/vendrake}
PROG=build/bench/profile_search
[ -x "$PROG" ] && [ -x "$ENGINE" ] || make build >/dev/null
pin=()
[ -n "${CORE:-}" ] && pin=(taskset -c "$CORE")
run() {  # CONFIG -> "nodes seconds"
  "${pin[@]}" "$PROG" --depth "${DEPTH:-12}" --vendrake "$ENGINE" --config "SEARCH_MODE strong;EVAL_FILE $1" |
    awk '/^RESULT/ { print $3, $4 / 1000 }'
}
totals=(0 0 0 0)
for ((r = 1; r <= ${ROUNDS:-3}; ++r)); do
  read -r nn ns < <(run "$net")
  read -r hn hs < <(run none)
  echo "round $r: net $nn nodes in $ns s, hand-made $hn nodes in $hs s"
  totals=($(awk -v a="${totals[0]}" -v b="${totals[1]}" -v c="${totals[2]}" -v d="${totals[3]}" \
    -v nn="$nn" -v ns="$ns" -v hn="$hn" -v hs="$hs" 'BEGIN { print a + nn, b + ns, c + hn, d + hs }'))
done
awk -v nn="${totals[0]}" -v ns="${totals[1]}" -v hn="${totals[2]}" -v hs="${totals[3]}" 'BEGIN {
  printf "net %.0f nodes/s, hand-made %.0f nodes/s: the net runs at %.2f times the hand-made speed\n",
    nn / ns, hn / hs, (nn / ns) / (hn / hs) }'
