#!/usr/bin/env bash
# Search speed over the 65 profile positions: Vendrake at a fixed depth, then
# Debian's engines with a classical evaluation over the same positions in the
# same run, each through its own protocol at its own fixed depth. Prints nodes
# per second and the ratio Vendrake / peer.
#
#   DEPTH=9          Vendrake's depth (about a minute on one core)
#   PEERS="a b"      peers to run (default: every known one that is installed;
#                    PEERS= runs none); `profile_search --peers` lists them
#   PEER_DEPTH=N     one depth for every peer instead of each one's default
#   INSTALL=1        apt-get install the peers that are missing
#   BUILD_DIR=build  where profile_search is built (Release)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
PROG=$BUILD_DIR/bench/profile_search

[ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target profile_search -j3 >/dev/null ||
  { echo "could not build profile_search in $BUILD_DIR" >&2; exit 1; }

known=$("$PROG" --peers)
peers=${PEERS-$(awk '{print $1}' <<<"$known")}
if [ "${INSTALL:-0}" = 1 ]; then
  missing=""
  for p in $peers; do
    path=$(awk -v p="$p" '$1 == p {print $3}' <<<"$known")
    [ -x "$path" ] || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
  fi
fi

results=$(mktemp)
trap 'rm -f "$results"' EXIT

# The summary line to the terminal, the RESULT line to the table.
run() {
  local out
  out=$("$PROG" "$@") || true
  grep -v -e '^position ' -e '^RESULT' <<<"$out" || true
  grep '^RESULT' <<<"$out" >>"$results" || true
}

run ${DEPTH:-}
for p in $peers; do
  path=$(awk -v p="$p" '$1 == p {print $3}' <<<"$known")
  if [ -z "$path" ]; then echo "$p: unknown peer"; continue; fi
  if [ ! -x "$path" ]; then echo "$p: not installed ($path; INSTALL=1 installs it)"; continue; fi
  run --peer "$p" ${PEER_DEPTH:-}
done

echo
awk '
  { name[NR] = $2; nodes[NR] = $3; ms[NR] = $4; nps[NR] = $5; pos[NR] = $6; cpu[NR] = $7 }
  END {
    if (NR == 0 || name[1] !~ /^vendrake/) { print "no result for vendrake"; exit 1 }
    printf "%-16s %9s %13s %9s %9s %12s %16s\n", "engine", "positions", "nodes", "seconds", "cpu s", "nodes/s",
           "vendrake/engine"
    best = 0
    for (i = 1; i <= NR; ++i) {
      ratio = nps[i] > 0 ? sprintf("%.2f", nps[1] / nps[i]) : "-"
      printf "%-16s %9d %13d %9.2f %9.2f %12d %16s\n", name[i], pos[i], nodes[i], ms[i] / 1000, cpu[i] / 1000, nps[i],
             i == 1 ? "" : ratio
      if (i > 1 && nps[i] > best) { best = nps[i]; fastest = name[i] }
    }
    if (best > 0) printf "fastest peer: %s; vendrake / fastest = %.2f\n", fastest, nps[1] / best
  }' "$results"
