#!/usr/bin/env bash
# An SPRT of one commit's strong mode against another's, through scripts/match.sh:
#
#   scripts/sprt-self.sh BASE_REV TEST_REV NAME
#
# Builds both (Release, from `git archive`, so the work tree stays free), copies the two
# engines into DATA/NAME and plays PEER=self there until the SPRT decides or GAMES are
# played. The result goes to DATA/NAME/result.txt; the log to DATA/NAME/match.log.
#
#   TC=4s  ELO0=0  ELO1=5  GAMES=20000  JOBS=4  HASH=16  START=1 (the first opening)
#   CONFIG="SEARCH_MODE strong;EVAL_FILE none"   the vendrake.ini lines of both engines (';' between
#                  lines); the search is measured with the hand-made evaluation by default
#   OPENINGS=DATA/openings-8ply.pgn   (scripts/make-openings.py makes it; else scripts/openings.pgn)
#   DATA=/work/data/search
# Pin it to your cores: taskset -c 10-13 scripts/sprt-self.sh ...
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
usage="usage: scripts/sprt-self.sh BASE_REV TEST_REV NAME"
REV=${1:?$usage}
TEST_REV=${2:?$usage}
NAME=${3:?$usage}
DATA=${DATA:-/work/data/search}
JOBS=${JOBS:-4}
fail() { echo "sprt-self: $*" >&2; exit 2; }
source "$root/scripts/compare-lib.sh"
dir=$DATA/$NAME
mkdir -p "$dir"
build_revision "$TEST_REV"
cp "$ref_engine" "$dir/test"
test_label=$ref_label
build_revision "$REV"
cp "$ref_engine" "$dir/base"
openings=${OPENINGS:-$DATA/openings-8ply.pgn}
[ -f "$openings" ] || openings=$root/scripts/openings.pgn
config=${CONFIG:-SEARCH_MODE strong;EVAL_FILE none}
printf 'test: %s\nbase: %s\n' "$test_label" "$ref_label" >"$dir/versions.txt"
# The match runs from a copy, so that the work tree may change under it.
mkdir -p "$dir/scripts"
cp "$root/scripts/match.sh" "$dir/scripts/match.sh"
ENGINE=$dir/test BASE_ENGINE=$dir/base CONFIG=$config BASE_CONFIG=$config OPENINGS=$openings \
  TC=${TC:-4s} START=${START:-1} HASH=${HASH:-16} SPRT="elo0=${ELO0:-0} elo1=${ELO1:-5} alpha=0.05 beta=0.05 pairs=20" \
  JOBS=$JOBS "$dir/scripts/match.sh" self "${GAMES:-20000}" >"$dir/match.log" 2>&1 || true
tail -6 "$dir/match.log" | tee "$dir/result.txt"
