#!/usr/bin/env bash
# Makes the shipped net data/vendrake.nnue from nothing, as it was made (docs/nnue.md):
# self-play positions of the hand-made evaluation, a net trained on them; then, for each
# further generation, positions played with the last net (adjudicated by the 3- and 4-man
# tables, made once in WORK_DIR/egtb) and a net trained on all of them.
#
#   scripts/make-net.sh [WORK_DIR]     (default /tmp/vendrake-net; resumable: rerun it)
#
#   CORES=LIST      pin every job to these cores (default: all)
#   POSITIONS=N     positions of the first generation (default 8000000)
#   NEXT="N..."     positions each further generation adds, one figure a generation, the last
#                   repeated (default "7670000 8000000", as the shipped net)
#   GENERATIONS=N   generations after the first (default 2, as the shipped net; 0 for net 1 alone)
#   NODES=5000 SEED=1 EPOCHS=8 BLEND=0.1
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=${1:-/tmp/vendrake-net}
mkdir -p "$work"
[ -x build/tools/datagen/vendrake-datagen ] && [ -x build/tools/trainer/vendrake-trainer ] &&
  [ -x build/tools/tbgen/vendrake-tbgen ] || make build >/dev/null
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")
jobs=$("${pin[@]}" nproc)
[ -f "$work/master.pgn" ] || xz -dc data/master-games.pgn.xz > "$work/master.pgn"
datagen() {  # OUTPUT POSITIONS SEED NET [TABLES]
  "${pin[@]}" build/tools/datagen/vendrake-datagen -j "$jobs" -n "$2" --nodes "${NODES:-5000}" --seed "$3" \
    --net "$4" ${5:+--egtb "$5"} --openings "$work/master.pgn" "$1" |
    awk 'NR == 1 || NR % 60 == 0 { print; fflush() }'
}
train() {  # NET DATA...
  local net=$1; shift
  CORES=${CORES:-} EPOCHS=${EPOCHS:-8} BLEND=${BLEND:-0.1} SEED=${SEED:-1} \
    DESCRIBE="$(basename "$net" .nnue): $(cat "$@" | wc -c | awk '{print $1 / 32}') positions" \
    scripts/train-net.sh "$net" "$@" | tail -n 3
}
datagen "$work/data1.bin" "${POSITIONS:-8000000}" "${SEED:-1}" none
[ -f "$work/net1.nnue" ] || train "$work/net1.nnue" "$work/data1.bin"
last=$work/net1.nnue
files=("$work/data1.bin")
if [ "${GENERATIONS:-2}" -gt 0 ]; then
  # Resumable: the generator keeps the tables already complete.
  "${pin[@]}" build/tools/tbgen/vendrake-tbgen -z -j "$jobs" -d "$work/egtb" >/dev/null
fi
read -ra next <<< "${NEXT:-7670000 8000000}"
for ((g = 2; g <= ${GENERATIONS:-2} + 1; ++g)); do
  n=${next[g - 2]:-${next[-1]}}
  datagen "$work/data$g.bin" "$n" $(( ${SEED:-1} + g - 1 )) "$last" "$work/egtb"
  files+=("$work/data$g.bin")
  [ -f "$work/net$g.nnue" ] || train "$work/net$g.nnue" "${files[@]}"
  last=$work/net$g.nnue
done
echo "make-net: $last (copy it to $root/data/vendrake.nnue to build it in)"
