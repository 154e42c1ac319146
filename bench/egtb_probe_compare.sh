#!/usr/bin/env bash
# Probe speed on real tables against another commit (default 84368d8), in one run:
#
#   bench/egtb_probe_compare.sh [TABLE_DIR] [REV]
#
# REV's sources are exported with `git archive` into a directory of mktemp and
# built (Release) with this tree's bench/egtb_probe_speed.cpp, which compiles
# against both; the current tree's egtb_probe_speed is built in BUILD_DIR. Without
# TABLE_DIR the 3- and 4-man tables are generated compressed (-z) first. The two
# programs take turns, ROUNDS times each, on the same positions; the report gives
# every run, then per cache size the ratios current / REV of the medians, and
# whether both builds answered every probe alike, in both passes (the digest
# column; the exit status is 1 when they did not).
#
#   ROUNDS=3            runs of each build
#   POSITIONS=200000    random positions per run
#   SIZES="8 1 64"      cache sizes in MB, the engine's default first
#   BUILD_DIR=build     build of the current tree
#   JOBS=4              build and generator jobs
#   KEEP=1              keep the work directory (its path is printed)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tables=${1:-}
REV=${2:-84368d8}
ROUNDS=${ROUNDS:-3}
POSITIONS=${POSITIONS:-200000}
SIZES=${SIZES:-8 1 64}
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-4}

fail() { echo "egtb_probe_compare: $*" >&2; exit 2; }

hash=$(git rev-parse --verify --quiet "$REV^{commit}") || fail "unknown revision $REV"
work=$(mktemp -d /tmp/egtb-probe-compare-XXXX)
if [ -n "${KEEP:-}" ]; then echo "work directory: $work"; else trap 'rm -rf "$work"' EXIT; fi

# The reference: its sources with this tree's benchmark added to its bench/.
mkdir -p "$work/ref"
git archive "$hash" | tar -x -C "$work/ref"
cp bench/egtb_probe_speed.cpp "$work/ref/bench/"
if ! grep -q egtb_probe_speed "$work/ref/bench/CMakeLists.txt"; then
  cat >>"$work/ref/bench/CMakeLists.txt" <<'EOF'
add_executable(egtb_probe_speed egtb_probe_speed.cpp)
target_link_libraries(egtb_probe_speed PRIVATE vd_shell)
target_include_directories(egtb_probe_speed PRIVATE ${CMAKE_SOURCE_DIR}/tests)
EOF
fi
{ cmake -S "$work/ref" -B "$work/ref/build" -DCMAKE_BUILD_TYPE=Release -DVENDRAKE_TESTS=OFF &&
  cmake --build "$work/ref/build" -j "$JOBS" --target egtb_probe_speed; } >"$work/ref-build.log" 2>&1 ||
  fail "building $REV failed (see $work/ref-build.log; KEEP=1 keeps it)"
{ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$BUILD_DIR" -j "$JOBS" --target egtb_probe_speed vendrake-tbgen; } >"$work/build.log" 2>&1 ||
  fail "building the current tree failed (see $work/build.log; KEEP=1 keeps it)"
ref=$work/ref/build/bench/egtb_probe_speed
cur=$root/$BUILD_DIR/bench/egtb_probe_speed

if [ -z "$tables" ]; then
  tables=$work/tables
  mkdir -p "$tables"
  echo "generating the 3- and 4-man tables in $tables"
  "$BUILD_DIR/tools/tbgen/vendrake-tbgen" -z -j "$JOBS" -d "$tables" >"$work/tbgen.log" 2>&1 ||
    fail "the generator failed (see $work/tbgen.log)"
fi

# Rows of a run: "size cold again hot reads found digest", start-up lines left out.
run() { "$1" "$tables" "$POSITIONS" $SIZES | awk '$1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/'; }
for ((i = 1; i <= ROUNDS; ++i)); do
  run "$ref" | sed "s/^/ref $i /" >>"$work/rows"
  run "$cur" | sed "s/^/cur $i /" >>"$work/rows"
done

echo "probes per second of processor time, $POSITIONS positions, tables in $tables"
echo "reference: $REV (${hash:0:12}); current: $cur"
awk '{ printf "%-4s run %s  cache %4s MB  cold %9s  again %9s  hot %9s  reads/probe %s  digest %s\n",
       $1, $2, $3, $4, $5, $6, $7, $9 }' "$work/rows"
echo
awk -v sizes="$SIZES" '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { key = $1 " " $3; cold[key] = cold[key] " " $4; again[key] = again[key] " " $5; hot[key] = hot[key] " " $6
    reads[$1 " " $3] = $7; digests[$3] = digests[$3] " " $9
    if (NF > 9) unsteady[$3] = 1 }
  END {
    printf "%8s %10s %10s %10s %12s  %s\n", "cache MB", "cold", "again", "hot", "reads/probe", "answers"
    n = split(sizes, s, " "); differ = 0
    for (i = 1; i <= n; ++i) {
      m = split(digests[s[i]], d, " "); same = 1
      for (j = 2; j <= m; ++j) if (d[j] != d[1]) same = 0
      if (unsteady[s[i]]) same = 0
      if (!same) differ = 1
      printf "%8s %9.2fx %9.2fx %9.2fx %12s  %s\n", s[i],
             median(cold["cur " s[i]]) / median(cold["ref " s[i]]),
             median(again["cur " s[i]]) / median(again["ref " s[i]]),
             median(hot["cur " s[i]]) / median(hot["ref " s[i]]), reads["cur " s[i]], same ? "identical" : "DIFFER"
    }
    exit differ
  }' "$work/rows"
