#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into BUILD and runs each for SECONDS,
# all at once, from its seed corpus. Fails on the first fault found, showing its report.
# Usage: scripts/fuzz-briefly.sh [BUILD [SECONDS]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-25}
# target name, then the folder of its seeds (none for the tablebase files)
targets="egtb_compressed: fen:tests/board/fuzz/corpus book:tests/book/fuzz/corpus
pgn:tests/pgn/fuzz/corpus,tests/pgn/data configuration:tests/shell/fuzz/corpus
dispatcher:tests/shell/fuzz/dispatcher_corpus"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVENDRAKE_FUZZ=ON -DVENDRAKE_TESTS=OFF >/dev/null
names=""
for t in $targets; do names="$names ${t%%:*}_fuzz"; done
cmake --build "$build" -j "$(nproc)" --target $names >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for t in $targets; do
  name=${t%%:*}
  seeds=${t#*:}
  mkdir -p "$work/$name"
  "$build/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
    -artifact_prefix="$work/$name-" "$work/$name" ${seeds//,/ } >"$work/$name.log" 2>&1 &
  echo $! >"$work/$name.pid"
done
failed=0
for t in $targets; do
  name=${t%%:*}
  if wait "$(cat "$work/$name.pid")"; then
    echo "$name: $(grep -o '^Done [0-9]* runs' "$work/$name.log" | cut -d' ' -f2) inputs, no fault"
  else
    echo "$name: FAULT"
    grep -A40 -m1 -E 'ERROR|runtime error|deadly signal' "$work/$name.log" || tail -40 "$work/$name.log"
    failed=1
  fi
done
exit $failed
