#!/usr/bin/env bash
# Checks that strong mode searches exactly as a given commit does: the same thinking
# lines (so the same node counts), moves and UCI info lines, with the time columns
# masked, at a fixed depth with one thread:
#
#   scripts/compare-strong.sh REV
#
# Runs each profile position at sd DEPTH under xboard, a self-played sequence in which
# tables and history carry over, and UCI `go depth` searches in both modes (classic
# mode's xboard output is scripts/compare-classic.sh's). Prints one line per check and
# the node totals; exit 1 on any difference, 2 when something could not be built or run.
#
#   DEPTH=12       depth of the position searches
#   CONFIG='EVAL_FILE builtin'   more vendrake.ini lines, separated by ';' 
#   JOBS=4         runs at once
#   BUILD_DIR=build-compare   where the current tree is built
#   KEEP=1         keep the work directory
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
REV=${1:?usage: scripts/compare-strong.sh REV}
DEPTH=${DEPTH:-12}
JOBS=${JOBS:-4}
TIMEOUT=${TIMEOUT:-600}
BUILD_DIR=${BUILD_DIR:-build-compare}
start=$(date +%s)

fail() { echo "compare-strong: $*" >&2; exit 2; }
source "$root/scripts/compare-lib.sh"
build_revision "$REV"
build_current "$BUILD_DIR"
echo "reference: $ref_label"
echo "current:   $new_engine"

work=$(mktemp -d /tmp/compare-strong.XXXXXX)
if [ "${KEEP:-0}" = 1 ]; then echo "work directory: $work"; else trap 'rm -rf "$work"' EXIT; fi
sed -n '/ProfilePositions\[/,/^};/s/^ *"\(.*\)",$/\1/p' "$ref_sources/src/board/test_positions.h" >"$work/profile.fen"
[ "$(wc -l <"$work/profile.fen")" -ge 60 ] || fail "could not read the profile positions"

jobs_list=$work/jobs
: >"$jobs_list"
job() {  # name, configuration; the engine's input on stdin
  mkdir -p "$work/ref/$1" "$work/new/$1"
  cat >"$work/ref/$1/in"
  cp "$work/ref/$1/in" "$work/new/$1/in"
  printf '%b' "$2" | tee "$work/ref/$1/vendrake.ini" >"$work/new/$1/vendrake.ini"
  echo "$1" >>"$jobs_list"
}
strong="SEARCH_MODE strong\nTHREADS 1\nHASH_SIZE 32\n$(printf '%s' "${CONFIG:-}" | tr ';' '\n')\n"
i=0
while IFS= read -r fen; do
  printf 'xboard\nforce\nsetboard %s\npost\nlevel 0 10000 0\ntime 99999999\nsd %d\ngo\nquit\n' "$fen" "$DEPTH" |
    job "xboard-$i" "$strong"
  i=$((i + 1))
done <"$work/profile.fen"
{ printf 'xboard\nnew\npost\nlevel 0 10000 0\ntime 99999999\nsd %d\n' $((DEPTH - 2))
  for _ in $(seq 60); do printf 'force\ngo\n'; done
  printf 'quit\n'; } | job selfplay "$strong"
for mode in strong classic; do
  depth=$DEPTH
  [ "$mode" = classic ] && depth=7
  { printf 'uci\nsetoption name SearchMode value %s\nucinewgame\n' "$mode"
    head -12 "$work/profile.fen" | while IFS= read -r fen; do
      printf 'position fen %s\ngo depth %d\n' "$fen" "$depth"
    done
    printf 'position startpos moves e2e4 e7e5 g1f3\ngo depth 6 searchmoves b8c6 d7d6\nquit\n'; } |
    job "uci-$mode" "$strong"
done

run_one() {  # side/name
  local dir=$work/$1 engine=$ref_engine rc=0
  [ "${1%%/*}" = new ] && engine=$new_engine
  cd "$dir"
  timeout "$TIMEOUT" "$root/scripts/feed-engine.py" "$engine" "$TIMEOUT" <in >out 2>&1 || rc=$?
  echo "$rc" >rc
}
export -f run_one
export root work ref_engine new_engine TIMEOUT
awk '{print "ref/" $0; print "new/" $0}' "$jobs_list" | xargs -P "$JOBS" -I{} bash -c 'run_one "$1"' _ {}

mask() {
  sed -E -e 's/^( +[0-9]+ +-?[0-9]+) +[0-9]+( +[0-9]+ )/\1 T\2/' -e 's/ (time|nps) [0-9]+/ \1 T/g' "$1"
}
# The node count of each search's last thinking line, summed.
nodes() {
  awk '/^ +[0-9]+ +-?[0-9]+ +[0-9]+ +[0-9]+ /{last=$4} /^move /{sum+=last; last=0} END{print sum+0}' "$@"
}
status=0
check() {  # label, pattern
  local bad=0 count=0 first="" name
  for name in $(grep -E "^($2)\$" "$jobs_list"); do
    count=$((count + 1))
    local why=""
    [ "$(cat "$work/ref/$name/rc")" = 0 ] || why="$why ref exit $(cat "$work/ref/$name/rc");"
    [ "$(cat "$work/new/$name/rc")" = 0 ] || why="$why new exit $(cat "$work/new/$name/rc");"
    cmp -s <(mask "$work/ref/$name/out") <(mask "$work/new/$name/out") ||
      why="$why output differs:"$'\n'"$({ diff <(mask "$work/ref/$name/out") <(mask "$work/new/$name/out") || true; } | head -8 | sed 's/^/      /')"
    if [ -n "$why" ]; then
      bad=$((bad + 1))
      [ -z "$first" ] && first="  $name:$why"
    fi
  done
  print_verdict "$1" "$count" "$bad" "$first"
}
check "strong xboard sd $DEPTH, profile positions" 'xboard-[0-9]+'
check "strong xboard self-play, 60 plies" 'selfplay'
check "UCI go depth, strong" 'uci-strong'
check "UCI go depth, classic" 'uci-classic'
echo "strong nodes at sd $DEPTH over the profile positions: ref $(nodes "$work"/ref/xboard-*/out), new $(nodes "$work"/new/xboard-*/out)"
grep -q '^move ' "$work/new/xboard-1/out" || { echo "the current engine printed no move for position 1"; status=1; }
echo "$( [ $status = 0 ] && echo IDENTICAL || echo DIFFERENCES FOUND ) in $(( $(date +%s) - start )) s"
exit $status
