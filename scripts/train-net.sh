#!/usr/bin/env bash
# From training positions to a net file in one command (docs/nnue.md).
#
#   scripts/train-net.sh NET DATA... [-- TRAINER OPTIONS]
#
# Builds vendrake-trainer if needed and trains NET on the DATA files of vendrake-datagen;
# seed, data size and hyper-parameters go into the net's header. Environment:
#   JOBS=N        trainer threads (default: every core, or those of CORES)
#   CORES=LIST    pin the trainer to these cores (taskset -c LIST)
#   EPOCHS=8 LR=0.001 FINAL_LR=0.00003 BLEND=0.1 SCALE=400 SEED=1 BATCH=16384 LIMIT=0
#   DESCRIBE=TEXT the data in words, kept in the header
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,12p' "$0" >&2; exit 2; }
net=$(realpath -m "$1"); shift
data=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do data+=("$(realpath -m "$1")"); shift; done
[ "${1:-}" = "--" ] && shift
cd "$(dirname "$0")/.."
trainer=build/tools/trainer/vendrake-trainer
[ -x "$trainer" ] || make build >/dev/null
pin=()
if [ -n "${CORES:-}" ]; then
  pin=(taskset -c "$CORES")
  jobs=${JOBS:-$(taskset -c "$CORES" nproc)}
else
  jobs=${JOBS:-$(nproc)}
fi
started=$(date +%s)
"${pin[@]}" "$trainer" -j "$jobs" -o "$net" --epochs "${EPOCHS:-8}" --lr "${LR:-0.001}" \
  --final-lr "${FINAL_LR:-0.00003}" --blend "${BLEND:-0.1}" --scale "${SCALE:-400}" --seed "${SEED:-1}" \
  --batch "${BATCH:-16384}" --limit "${LIMIT:-0}" --describe "${DESCRIBE:-$(basename "${data[0]}")}" \
  "$@" "${data[@]}"
echo "train-net: $net in $(( $(date +%s) - started )) s on $jobs threads"
