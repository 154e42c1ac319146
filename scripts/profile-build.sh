# Sourced by the scripts that drive bench/profile_search: builds it (and the engine,
# when ENGINE lies in BUILD_DIR) in BUILD_DIR, Release, and checks ENGINE.
[ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
targets="profile_search"
[ -z "${ENGINE##"$BUILD_DIR"/*}" ] && targets="$targets vendrake"
# shellcheck disable=SC2086
cmake --build "$BUILD_DIR" --target $targets -j6 >/dev/null ||
  { echo "could not build $targets in $BUILD_DIR" >&2; exit 1; }
[ -x "$ENGINE" ] || { echo "no engine at $ENGINE" >&2; exit 1; }
