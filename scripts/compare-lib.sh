# Sourced by the comparison scripts: Release builds of the engine and the table
# generator, of the working tree or of a commit (exported with `git archive` and built
# once in /tmp/vendrake-compare-HASH, which later runs reuse), and the verdict lines.
# Needs JOBS set and a function `fail`.

build_targets() {  # source dir, build dir, log file
  local status=0
  mkdir -p "$2"
  # Two comparisons of one tree at once build it once, one after the other.
  exec 8>"$2/.build.lock"
  flock 8
  { cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DVENDRAKE_TESTS=OFF &&
    cmake --build "$2" -j "$JOBS" --target vendrake vendrake-tbgen; } >"$3" 2>&1 || status=$?
  flock -u 8
  return $status
}

# Sets ref_engine, ref_tbgen and ref_label for revision $1; calls fail on errors.
build_revision() {
  local hash cache
  hash=$(git rev-parse --verify --quiet "$1^{commit}") || fail "unknown revision $1"
  cache=/tmp/vendrake-compare-${hash:0:12}
  ref_engine=$cache/build/vendrake
  ref_tbgen=$cache/build/tools/tbgen/vendrake-tbgen
  ref_label="$1 (${hash:0:12})"
  ref_sources=$cache/src
  exec 9>"$cache.lock"
  flock 9
  if [ ! -f "$cache/.built" ]; then
    echo "building $ref_label in $cache"
    rm -rf "$cache" && mkdir -p "$cache/src"
    git archive "$hash" | tar -x -C "$cache/src" || fail "cannot export $1"
    build_targets "$cache/src" "$cache/build" "$cache/build.log" ||
      { tail -20 "$cache/build.log" >&2; fail "$1 does not build (log: $cache/build.log)"; }
    touch "$cache/.built"
  fi
  flock -u 9
}

# Builds the working tree in $root/$1; sets new_engine and new_tbgen.
build_current() {
  local log=/tmp/vendrake-build.$$.log
  build_targets "$root" "$root/$1" "$log" || { tail -20 "$log" >&2; fail "the current tree does not build in $1"; }
  rm -f "$log"
  new_engine=${NEW_ENGINE:-$root/$1/vendrake}
  new_tbgen=${NEW_TBGEN:-$root/$1/tools/tbgen/vendrake-tbgen}
}

# One verdict line: label, runs, runs that differ, what the first one said. Sets status=1 on a failure.
print_verdict() {
  if [ "$2" = 0 ]; then
    printf '%-44s NOT RUN (no job)\n' "$1"; status=1
  elif [ "$3" = 0 ]; then
    printf '%-44s identical (%d runs)\n' "$1" "$2"
  else
    printf '%-44s DIFFERENT in %d of %d runs\n%s\n' "$1" "$3" "$2" "$4"; status=1
  fi
}
