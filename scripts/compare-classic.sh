#!/usr/bin/env bash
# Side-by-side check that the engine and the table generator behave byte for
# byte as a given commit does (default 84368d8):
#
#   scripts/compare-classic.sh [REV]
#
# REV is exported with `git archive` and built once (Release, no tests) in
# /tmp/vendrake-compare-HASH, which later runs reuse. The current tree is built in
# its BUILD_DIR (default build-compare, apart from the test build). Both run the same inputs; outputs are compared
# with the time columns masked: fixed-depth searches with the engine's move,
# self-played sequences, eval/qeval/ord/print/perft, testeval, profile, mkbook +
# chkbook + book (book files byte for byte), annotate (reports byte for byte),
# vendrake-tbgen with and without -z (tables byte for byte) and searches that
# probe those tables. One line per check; exit 1 on any difference, 2 when
# something could not be built or run.
#
#   JOBS=6         runs at once
#   TIMEOUT=300    seconds allowed to one engine or generator run
#   DEPTH=8        depth of the position searches
#   GAMES=3000     master games (besides tests/pgn/data) in the book check
#   TB_CLASSES="3 kqkr kbnk krkn"  what the generator builds
#   SKIP="book annotate"   leave out checks whose runs start so (search static
#                  perft testeval profile selfplay play book annotate tbgen probe)
#   REF_ENGINE, REF_TBGEN   binaries to compare against instead of building REV
#   KEEP=1         keep the work directory (its path is printed)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
REV=${1:-84368d8}
JOBS=${JOBS:-6}
TIMEOUT=${TIMEOUT:-300}
DEPTH=${DEPTH:-8}
GAMES=${GAMES:-3000}
TB_CLASSES=${TB_CLASSES:-3 kqkr kbnk krkn}
BUILD_DIR=${BUILD_DIR:-build-compare}
start=$(date +%s)

fail() { echo "compare-classic: $*" >&2; exit 2; }

# --- builds ------------------------------------------------------------------
source "$root/scripts/compare-lib.sh"
if [ -n "${REF_ENGINE:-}" ]; then
  ref_engine=$REF_ENGINE
  ref_tbgen=${REF_TBGEN:?REF_TBGEN is needed with REF_ENGINE}
  ref_label=$REF_ENGINE
else
  build_revision "$REV"
  cache=${ref_sources%/src}
fi
build_current "$BUILD_DIR"
for b in "$ref_engine" "$ref_tbgen" "$new_engine" "$new_tbgen"; do [ -x "$b" ] || fail "missing $b"; done
echo "reference: $ref_label"
echo "current:   $new_engine"

work=$(mktemp -d /tmp/compare-classic.XXXXXX)
if [ "${KEEP:-0}" = 1 ]; then echo "work directory: $work"; else trap 'rm -rf "$work"' EXIT; fi

# --- inputs ------------------------------------------------------------------
# The inputs come from the reference's tree where there is one, so that files
# moved by the change under test do not change what is compared.
inputs=$root
[ -n "${cache:-}" ] && inputs=$cache/src
lists=$(grep -rlE 'ProfilePositions\[[^]]*\] *= *\{' "$inputs/src" | head -1)
[ -n "$lists" ] || fail "no profile positions in $inputs/src"
fens() { sed -n "/$1\\[/,/^};/s/^ *\"\\(.*\\)\",\$/\\1/p" "$lists"; }
fens ProfilePositions >"$work/profile.fen"
fens TestEvalPositions >"$work/testeval.fen"
[ "$(wc -l <"$work/profile.fen")" -ge 60 ] || fail "could not read the profile positions"
grep -v -e '^#' -e '^$' "$root/scripts/compare-positions.fen" >"$work/extra.fen"
xz -dc /work/shared/data/master-games.pgn.xz 2>/dev/null |
  awk -v n="$GAMES" '/^\[Event /{g++} g > n {exit} {print}' >"$work/master.pgn" || true
cat "$inputs"/tests/pgn/data/*.pgn "$work/master.pgn" >"$work/games.pgn"

# Each job is a directory holding `in` (standard input) or `args` (generator
# arguments); the same job is made for both sides, ref/ and new/.
jobs_list=$work/jobs
: >"$jobs_list"
job() {  # name, then the lines of the engine's input on stdin
  mkdir -p "$work/ref/$1" "$work/new/$1"
  cat >"$work/ref/$1/in"
  cp "$work/ref/$1/in" "$work/new/$1/in"
  [ -n "${2:-}" ] || echo "$1" >>"$jobs_list"
}
search_input() {  # fen...
  local f
  for f in "$@"; do
    printf 'force\nsetboard %s\npost\nlevel 0 10000 0\ntime 99999999\nsd %d\ngo\n' "$f" "$DEPTH"
  done
  printf 'quit\n'
}

n=0
for set in profile testeval extra; do
  i=0
  while IFS= read -r fen; do
    search_input "$fen" | job "search-$set-$i"
    printf 'setboard %s\neval\nqeval\nord\nprint\nperft 4\nquit\n' "$fen" | job "static-$set-$i"
    i=$((i + 1)); n=$((n + 1))
  done <"$work/$set.fen"
done
positions=$n

printf 'setboard %s\nperft %d\n' \
  "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" 5 \
  "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" 4 \
  "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1" 5 \
  "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1" 4 \
  "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8" 4 | { cat; echo quit; } | job perft-deep
printf 'testeval\nquit\n' | job testeval
printf 'sd 6\nprofile 1000\nquit\n' | job profile

# Self-play: the engine moves for whichever side is to move; tables, history and
# repetition keys carry over from move to move.
selfplay() {  # name, depth, plies, [fen]
  { printf 'new\nlevel 0 10000 0\ntime 99999999\nsd %d\n' "$2"
    [ -n "${4:-}" ] && printf 'setboard %s\n' "$4"
    for _ in $(seq "$3"); do printf 'force\ngo\n'; done
    printf 'quit\n'; } | job "$1"
}
selfplay selfplay-start 6 80
selfplay selfplay-middle 7 40 "r1bq1rk1/pp3ppp/2n1pn2/2Pp4/1bP5/2NBPN2/PPQ2PPP/R1B1K2R w KQ - 2 9"
selfplay selfplay-ending 8 60 "8/p1r2pk1/1p4pp/3r4/n2p1P2/P2B1KP1/1PPR3P/1R6 w - - 11 32"
selfplay selfplay-rook 8 40 "8/5p2/4p1p1/R2k2P1/7K/7P/p7/r7 b - - 5 70"
# Play mode: the engine answers a fixed list of moves (some turn illegal after
# its replies), with undo and a new game in between.
{ printf 'new\nlevel 40 5 0\ntime 99999999\nsd 6\n'
  printf '%s\n' e2e4 g1f3 f1c4 d2d3 b1c3 c1g5 undo undo e1g1 h2h3 a2a4 e4e5
  printf 'new\nwhite\nsd 5\ngo\n'
  printf '%s\n' e7e5 b8c6 g8f6 f8c5 d7d6 e8g8
  printf 'quit\n'; } | job play-moves

for f in "$inputs"/tests/pgn/data/*.pgn; do
  b=$(basename "$f" .pgn)
  printf 'mkbook %s book.bin 20\nchkbook\nquit\n' "$f" | job "book-$b"
done
{ printf 'mkbook %s book.bin 20\nchkbook\nforce\nbook\n' "$work/games.pgn"
  for m in e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6; do printf '%s\nbook\n' "$m"; done
  printf 'quit\n'; } | job book-games
printf 'annotate %s report.txt 1000 7 1 40\nquit\n' "$inputs/tests/pgn/data/miniatures.pgn" | job annotate-mini
printf 'annotate %s report.txt 1000 6 3 12\nquit\n' "$inputs/tests/pgn/data/commented.pgn" | job annotate-commented

for side in ref new; do
  mkdir -p "$work/$side/tbgen-plain" "$work/$side/tbgen-z"
  echo "-j 1 -d tb $TB_CLASSES" >"$work/$side/tbgen-plain/args"
  echo "-j 1 -z -d tb $TB_CLASSES" >"$work/$side/tbgen-z/args"
done
# The generator runs are the longest: start them first.
{ printf 'tbgen-plain\ntbgen-z\n'; cat "$jobs_list"; } >"$jobs_list.1"

probe_fens=("8/8/8/4k3/8/8/8/KQ6 w - - 0 1" "8/8/8/8/3k4/8/8/R3K3 w - - 0 1"
  "8/8/4k3/8/3r4/8/1Q6/K7 w - - 0 1" "8/8/8/4k3/8/8/8/KBN5 w - - 0 1" "8/8/8/8/4k3/8/4P3/4K3 w - - 0 1"
  "8/8/4k3/8/3r4/8/1Q6/KR6 w - - 0 1" "8/8/8/8/3k4/8/8/R3K3 b - - 0 1")
: >"$jobs_list.2"
for t in plain z; do
  search_input "${probe_fens[@]}" | job "probe-$t" no
  selfplay_in=$(printf 'new\nlevel 0 10000 0\ntime 99999999\nsd 8\nsetboard 8/8/8/8/3k4/8/8/R3K3 w - - 0 1\n'
                for _ in $(seq 40); do printf 'force\ngo\n'; done; printf 'quit\n')
  job "probe-$t-play" no <<<"$selfplay_in"
  for side in ref new; do
    for d in "probe-$t" "probe-$t-play"; do
      printf 'EGTB_PATH %s\n' "$work/$side/tbgen-$t/tb" >"$work/$side/$d/vendrake.ini"
    done
  done
  printf 'probe-%s\nprobe-%s-play\n' "$t" "$t" >>"$jobs_list.2"
done

# --- running -----------------------------------------------------------------
run_one() {  # side/name
  local dir=$work/$1 side=${1%%/*} rc=0
  local engine=$ref_engine tbgen=$ref_tbgen
  [ "$side" = new ] && engine=$new_engine tbgen=$new_tbgen
  cd "$dir"
  if [ -f args ]; then
    # shellcheck disable=SC2046
    timeout "$TIMEOUT" "$tbgen" $(cat args) >out 2>err </dev/null || rc=$?
  else
    # Fed as an interface would: nothing is sent while the engine thinks about its move.
    timeout "$TIMEOUT" "$root/scripts/feed-engine.py" "$engine" "$TIMEOUT" <in >out 2>&1 || rc=$?
  fi
  echo "$rc" >rc
}
export -f run_one
export root work ref_engine ref_tbgen new_engine new_tbgen TIMEOUT
run_all() {  # job list
  awk '{print "ref/" $0; print "new/" $0}' "$1" | xargs -P "$JOBS" -I{} bash -c 'run_one "$1"' _ {}
}
run_all "$jobs_list.1"
run_all "$jobs_list.2"

# --- comparing ---------------------------------------------------------------
mask() {  # empty board cells: NUL bytes in the original dump, blanks now
  tr '\000' ' ' <"$1" | sed -E -e 's/^( +[0-9]+ +-?[0-9]+) +[0-9]+( +[0-9]+ )/\1 T\2/' -e 's/time=[0-9.]+ sec/time=T sec/'
}
mask_tbgen() {  # classes finish in any order; times vary (progress lines go to stderr, not compared)
  sed -E -e 's/[0-9]+(\.[0-9]+)? (s|M\/s)( |$)/T \2\3/g' -e 's/ +about T s left//' "$1" | tr -s ' ' | sort
}
first_lines() { diff -a "$2" "$3" | head -"$1" || true; }
status=0
# check LABEL PATTERN [FILE...]: compares masked output and the named files of every job matching PATTERN.
check() {
  local label=$1 pattern=$2 count=0 bad=0 first="" name f skip
  shift 2
  for skip in ${SKIP:-}; do
    [[ $pattern == "$skip"* ]] && { printf '%-44s skipped (SKIP)\n' "$label"; return; }
  done
  for name in $(grep -E "^($pattern)\$" "$jobs_list.1" "$jobs_list.2" -h); do
    count=$((count + 1))
    local r=$work/ref/$name n=$work/new/$name why=""
    for s in ref new; do
      [ -f "$work/$s/$name/rc" ] || why="$why $s did not run;"
      [ "$(cat "$work/$s/$name/rc" 2>/dev/null)" = 124 ] && why="$why $s timed out after ${TIMEOUT}s;"
    done
    if [ -z "$why" ]; then
      [ "$(cat "$r/rc")" = "$(cat "$n/rc")" ] || why=" exit code $(cat "$r/rc") vs $(cat "$n/rc");"
      if [[ $name == tbgen-* ]]; then
        cmp -s <(mask_tbgen "$r/out") <(mask_tbgen "$n/out") ||
          why="$why output differs: $(first_lines 5 <(mask_tbgen "$r/out") <(mask_tbgen "$n/out") | tr '\n' '|')"
        # The generator now writes a sum beside each table; the tables are compared.
        (cd "$r/tb" && ls | grep -v '\.sum$') >"$work/ls.ref"; (cd "$n/tb" && ls | grep -v '\.sum$') >"$work/ls.new"
        cmp -s "$work/ls.ref" "$work/ls.new" ||
          why="$why files differ: $(diff "$work/ls.ref" "$work/ls.new" | tr '\n' ' ' || true);"
        for f in $(cat "$work/ls.ref"); do
          [ -f "$n/tb/$f" ] && ! cmp -s "$r/tb/$f" "$n/tb/$f" && why="$why $f differs;"
        done
        [ -s "$work/ls.ref" ] || why="$why no tables written;"
      else
        if ! cmp -s <(mask "$r/out") <(mask "$n/out"); then
          why="$why output differs:"$'\n'"$(first_lines 8 <(mask "$r/out") <(mask "$n/out") | sed 's/^/      /')"
        fi
      fi
      for f in "$@"; do
        [ -f "$r/$f" ] || { why="$why $f missing in ref;"; continue; }
        cmp -s "$r/$f" "$n/$f" || why="$why $f differs: $(cmp "$r/$f" "$n/$f" 2>&1 || true);"
      done
    fi
    if [ -n "$why" ]; then
      bad=$((bad + 1))
      [ -z "$first" ] && first="  $name:$why"
    fi
  done
  print_verdict "$label" "$count" "$bad" "$first"
}

check "search sd $DEPTH, profile positions" 'search-profile-[0-9]+'
check "search sd $DEPTH, testeval positions" 'search-testeval-[0-9]+'
check "search sd $DEPTH, tactical/endgame positions" 'search-extra-[0-9]+'
check "eval qeval ord print perft 4 ($positions pos.)" 'static-.*'
check "perft 4-5, five perft positions" 'perft-deep'
check "testeval" 'testeval'
check "profile at sd 6" 'profile'
check "self-play sequences" 'selfplay-.*'
check "play mode against fixed moves" 'play-moves'
check "mkbook/chkbook, test PGN files" 'book-(clock_comments|commented|miniatures)' book.bin
check "mkbook/chkbook/book, $(grep -c '^\[Event ' "$work/games.pgn") games" 'book-games' book.bin
check "annotate" 'annotate-.*' report.txt
check "vendrake-tbgen $TB_CLASSES" 'tbgen-plain'
check "vendrake-tbgen -z $TB_CLASSES" 'tbgen-z'
check "tablebase probes (plain tables)" 'probe-plain|probe-plain-play'
check "tablebase probes (compressed tables)" 'probe-z|probe-z-play'

# A comparison that runs nothing proves nothing: the searches must have printed.
if ! grep -q '^move ' "$work/new/search-profile-1/out" 2>/dev/null; then
  echo "the current engine printed no move for profile position 1"; status=1
fi
if ! grep -q 'EGTB' "$work/new/probe-z/out" 2>/dev/null; then
  echo "no tablebase hit in the probe searches"; status=1
fi
echo "$( [ $status = 0 ] && echo IDENTICAL || echo DIFFERENCES FOUND ) in $(( $(date +%s) - start )) s"
exit $status
