#!/usr/bin/env bash
# Perft speed of Vendrake and of Debian's stockfish on the same positions in
# the same run: leaves per second and the ratio Vendrake / stockfish.
set -euo pipefail
cd "$(dirname "$0")/.."
ENGINE=${ENGINE:-$PWD/build/vendrake}
[ -x "$ENGINE" ] || make build >/dev/null
export PATH=$PATH:/usr/games
command -v stockfish >/dev/null ||
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq stockfish >/dev/null; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'HASH_SIZE 4\n' > "$work/vendrake.ini"
ms() { date +%s%3N; }

run() {  # name fen depth
  local name=$1 fen=$2 depth=$3
  local t0 t1 t2 ours theirs
  t0=$(ms)
  ours=$(cd "$work" && printf 'setboard %s\nperft %d\nquit\n' "$fen" "$depth" | "$ENGINE" |
         sed -n 's/.*nodes=\([0-9]*\).*/\1/p')
  t1=$(ms)
  theirs=$(printf 'position fen %s\ngo perft %d\nquit\n' "$fen" "$depth" | stockfish 2>/dev/null |
           sed -n 's/^Nodes searched: //p')
  t2=$(ms)
  awk -v n="$name" -v d="$depth" -v a="$ours" -v b="$theirs" -v ta=$((t1 - t0)) -v tb=$((t2 - t1)) 'BEGIN {
    ra = a / (ta > 0 ? ta : 1) * 1000; rb = b / (tb > 0 ? tb : 1) * 1000
    printf "%-9s perft %d: vendrake %d leaves in %d ms (%.1fM/s), stockfish %d in %d ms (%.1fM/s), ratio %.2f\n",
           n, d, a, ta, ra / 1e6, b, tb, rb / 1e6, ra / rb }'
}

for round in 1 2 3; do
  run start "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" 6
  run kiwipete "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" 5
done
