#!/usr/bin/env bash
# Perft speed of Vendrake against Debian's stockfish on the same positions in
# the same run, both timed warm: each engine runs as one process for the whole
# run, and a count is timed from the moment its command is written to the
# moment the answer line is read, so start-up, table set-up and stockfish's
# network loading are left out. Vendrake's own timer (its "time=" figure) is
# shown beside it. Each position is run ROUNDS times, the two engines taking
# turns, and the fastest round of each counts (the least disturbed by load).
#
#   ROUNDS=3          rounds per position
#   ENGINE=path       the Vendrake binary (default build/vendrake, built if missing)
#   INSTALL=1         apt-get installs stockfish when it is missing
#
# Both count leaves with bulk counting at the last ply (no make for the last move).
set -euo pipefail
cd "$(dirname "$0")/.."
ENGINE=${ENGINE:-$PWD/build/vendrake}
ROUNDS=${ROUNDS:-3}
[ -x "$ENGINE" ] || make build >/dev/null
PEER=$(command -v stockfish || echo /usr/games/stockfish)
if [ ! -x "$PEER" ]; then
  [ "${INSTALL:-0}" = 1 ] || { echo "stockfish is not installed (INSTALL=1 installs it)" >&2; exit 1; }
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq stockfish >/dev/null
  PEER=/usr/games/stockfish
fi

work=$(mktemp -d)
printf 'HASH_SIZE 4\nPAWN_HASH_SIZE 1\n' >"$work/vendrake.ini"
ns() { date +%s%N; }

cd "$work"
mkfifo vd.in vd.out sf.in sf.out
"$ENGINE" <vd.in >vd.out &
vd_pid=$!
"$PEER" <sf.in >sf.out 2>/dev/null &
sf_pid=$!
trap 'kill $vd_pid $sf_pid 2>/dev/null; rm -rf "$work"' EXIT
exec 3>vd.in 4<vd.out 5>sf.in 6<sf.out

# Reads lines of an engine until one matches; prints it.
await() {  # fd pattern
  local line
  while IFS= read -r -u "$1" line; do
    if [[ $line =~ $2 ]]; then printf '%s\n' "$line"; return 0; fi
  done
  echo "engine ended before answering" >&2
  exit 1
}

printf 'xboard\nprotover 2\n' >&3
await 4 'feature done=1' >/dev/null
printf 'uci\nisready\n' >&5
await 6 '^readyok' >/dev/null

# Sets an engine on the position, then times one count; prints "nanoseconds answer-line".
timed() {  # in-fd out-fd setup-text count-text answer-pattern
  local t0 t1 line
  printf '%s' "$3" >&"$1"
  await "$2" "$5" >/dev/null
  t0=$(ns)
  printf '%s' "$4" >&"$1"
  line=$(await "$2" "$5")
  t1=$(ns)
  echo "$((t1 - t0)) $line"
}

# One count in each engine; prints "leaves vendrake_ns own_seconds stockfish_leaves stockfish_ns".
round() {  # fen depth
  local setup count vd sf ours own
  printf -v setup 'force\nsetboard %s\nperft 1\n' "$1"
  printf -v count 'perft %d\n' "$2"
  vd=$(timed 3 4 "$setup" "$count" 'nodes=')
  printf -v setup 'position fen %s\ngo perft 1\n' "$1"
  printf -v count 'go perft %d\n' "$2"
  sf=$(timed 5 6 "$setup" "$count" '^Nodes searched')
  ours=$(sed 's/.*nodes=\([0-9-]*\).*/\1/' <<<"$vd")
  own=$(sed 's/.*time=\([0-9.]*\).*/\1/' <<<"$vd")
  echo "$ours ${vd%% *} $own ${sf##* } ${sf%% *}"
}

echo "perft timed warm inside running engines; best of $ROUNDS rounds, the engines taking turns"
printf '%-10s %5s %11s %11s %10s %11s %7s\n' position depth leaves vendrake own-timer stockfish ratio
measure() {  # name fen depth
  local best_vd=0 best_sf=0 own=0 leaves=0 r out
  for ((r = 0; r < ROUNDS; ++r)); do
    out=$(round "$2" "$3")
    read -r a vd o b sf <<<"$out"
    if [ "$a" != "$b" ]; then echo "$1: leaf counts differ: vendrake $a, stockfish $b" >&2; exit 1; fi
    leaves=$a
    if [ "$best_vd" = 0 ] || [ "$vd" -lt "$best_vd" ]; then best_vd=$vd; own=$o; fi
    if [ "$best_sf" = 0 ] || [ "$sf" -lt "$best_sf" ]; then best_sf=$sf; fi
  done
  awk -v n="$1" -v d="$3" -v l="$leaves" -v a="$best_vd" -v o="$own" -v b="$best_sf" 'BEGIN {
    printf "%-10s %5d %11d %8.1fM/s %8.2f s %8.1fM/s %7.2f\n", n, d, l, l / a * 1e3, o, l / b * 1e3, b / a }'
}

measure start "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" 6
measure kiwipete "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" 5
measure endgame "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1" 7
measure promotion "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1" 6
echo "vendrake and stockfish columns: leaves per second; ratio: vendrake / stockfish"
printf 'quit\n' >&3
printf 'quit\n' >&5
