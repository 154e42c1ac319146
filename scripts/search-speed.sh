#!/usr/bin/env bash
# Time and nodes to a fixed depth over the 65 profile positions: Vendrake in its
# default configuration, Vendrake with CONFIG, and Debian's engines, all in the
# same run, each through its own protocol (bench/profile_search). Prints the
# totals and the ratios Vendrake / peer.
#
# What the time includes: for each position, from the command that starts the
# search (xboard `go`, UCI `go depth N`) to the engine's move, in one process
# per engine that has already started, answered the handshake and set up the
# position (tables cleared by `new`/`setboard`/`ucinewgame`). Process start-up
# and the set-up are not timed. Nodes are the largest count the engine printed
# on a thinking line (Vendrake prints a line when the best move changes, so its
# count is a lower bound of what it searched; UCI engines report each iteration).
#
#   DEPTH=8            depth for every engine
#   CONFIG="SEARCH_MODE strong"  vendrake.ini lines (';' between lines) of the
#                      second Vendrake run; CONFIG= runs the default alone
#   ENGINE=build/vendrake   the Vendrake binary
#   PEERS="a b"        peers to run (default: every known one that is installed;
#                      PEERS= runs none); `profile_search --peers` lists them
#   JOBS=4             engines measured at once (one thread each)
#   INSTALL=1          apt-get install the peers that are missing
#   BUILD_DIR=build    where profile_search is built (Release)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
DEPTH=${DEPTH:-8}
CONFIG=${CONFIG-SEARCH_MODE strong}
JOBS=${JOBS:-4}
PROG=$BUILD_DIR/bench/profile_search
ENGINE=${ENGINE:-$BUILD_DIR/vendrake}

# shellcheck source=scripts/profile-build.sh
. scripts/profile-build.sh

known=$("$PROG" --peers)
peers=${PEERS-$(awk '{print $1}' <<<"$known")}
if [ "${INSTALL:-0}" = 1 ]; then
  missing=""
  for p in $peers; do
    path=$(awk -v p="$p" '$1 == p {print $2}' <<<"$known")
    [ -x "$path" ] || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    # shellcheck disable=SC2086
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line per run: its arguments to profile_search; the output goes to a file per run.
{
  echo "--name classic --vendrake $ENGINE"
  [ -n "$CONFIG" ] && echo "--name config --vendrake $ENGINE --config \"$CONFIG\""
  for p in $peers; do
    path=$(awk -v p="$p" '$1 == p {print $2}' <<<"$known")
    if [ -z "$path" ]; then echo "$p: unknown peer" >&2; continue; fi
    if [ ! -x "$path" ]; then echo "$p: not installed ($path; INSTALL=1 installs it)" >&2; continue; fi
    echo "--peer $p"
  done
} >"$work/runs"
n=0
while IFS= read -r args; do
  n=$((n + 1))
  echo "$args" >"$work/$n.args"
done <"$work/runs"
export PROG DEPTH work
seq "$n" | xargs -P "$JOBS" -I{} bash -c 'eval "\"$PROG\" --depth $DEPTH $(cat "$work/$1.args")" >"$work/$1.out" 2>&1 || true' _ {}

[ -n "$CONFIG" ] && echo "config: $CONFIG"
for i in $(seq "$n"); do
  grep -q '^RESULT' "$work/$i.out" || echo "no result from $(cat "$work/$i.args"): $(tail -1 "$work/$i.out")"
  grep '^RESULT' "$work/$i.out" >>"$work/results" || true
done
echo
awk -v depth="$DEPTH" '
  { name[NR] = $2; nodes[NR] = $3; ms[NR] = $4; nps[NR] = $5; pos[NR] = $6; cpu[NR] = $7
    sub("-d" depth "$", "", name[NR]); row[name[NR]] = NR }
  END {
    if (!("classic" in row)) { print "no result for vendrake"; exit 1 }
    printf "depth %d, %d positions\n", depth, pos[row["classic"]]
    printf "%-10s %13s %9s %9s %12s %12s %12s\n", "engine", "nodes", "seconds", "cpu s", "nodes/s", "classic/this",
           "config/this"
    for (i = 1; i <= NR; ++i) {
      printf "%-10s %13d %9.2f %9.2f %12d %12s %12s\n", name[i], nodes[i], ms[i] / 1000, cpu[i] / 1000, nps[i],
             ratio(ms[row["classic"]], ms[i]), ("config" in row) ? ratio(ms[row["config"]], ms[i]) : "-"
    }
    print "(the ratio columns are time to depth: above 1 means Vendrake took longer)"
    for (i = 1; i <= NR; ++i) {
      if (name[i] == "classic" || name[i] == "config") continue
      for (k = 0; k < 2; ++k) {
        v = k ? "config" : "classic"
        if (!(v in row)) continue
        j = row[v]
        printf "%-8s / %-9s time %6s  nodes %6s  nodes/s %6s\n", v, name[i], ratio(ms[j], ms[i]),
               ratio(nodes[j], nodes[i]), ratio(nps[j], nps[i])
      }
    }
  }
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
' "$work/results"
