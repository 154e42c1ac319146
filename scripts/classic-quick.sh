#!/usr/bin/env bash
# Quick side-by-side check of the classic search against a reference binary:
# every built-in position at sd N, thinking lines with the time column masked.
#   scripts/classic-quick.sh [ENGINE] [REF] [DEPTH]
set -uo pipefail
cd "$(dirname "$0")/.."
NEW=$(realpath "${1:-build/vendrake}")
REF=${2:-/work/ref/build/vendrake}
DEPTH=${3:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -n 's/^ *"\(.*\)",$/\1/p' src/board/test_positions.h > "$work/fens"
run() {  # engine, fen, out
  local d; d=$(mktemp -d -p "$work")
  printf 'HASH_SIZE 32\n' > "$d/vendrake.ini"
  { printf 'xboard\nlevel 0 1000 0\ntime 99999999\nforce\nsetboard %s\npost\nsd %s\ngo\n' "$2" "$DEPTH"; sleep 0.1
    for _ in $(seq 6000); do grep -q '^move ' "$3" 2>/dev/null && break; sleep 0.05; done; printf 'quit\n'; } |
    (cd "$d" && timeout 300 "$1" > "$3")
}
export -f run; export work DEPTH
n=0; bad=0
while read -r fen; do
  n=$((n+1))
  ( run "$NEW" "$fen" "$work/new$n"; run "$REF" "$fen" "$work/ref$n" ) &
  [ $((n % 6)) = 0 ] && wait
done < "$work/fens"
wait
mask() { awk '{ if ($0 ~ /^  +[0-9]+ +-?[0-9]+ +[0-9]+ +[0-9]+  /) $3 = "T"; print }' "$1"; }
for i in $(seq 1 "$n"); do
  if ! diff <(mask "$work/new$i") <(mask "$work/ref$i") > "$work/diff$i"; then
    bad=$((bad+1)); echo "position $i differs: $(sed -n "${i}p" "$work/fens")"; head -6 "$work/diff$i"
  fi
done
echo "$n positions, $bad different"
[ "$bad" = 0 ]
