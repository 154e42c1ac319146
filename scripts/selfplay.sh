#!/usr/bin/env bash
# Two engine builds (or two configurations) against each other under xboard, from the
# balanced openings, each opening played twice with colours reversed. Prints A's
# wins, draws and losses, its Elo over B with the 95% error, and any fault found.
#
#   scripts/selfplay.sh ENGINE_A INI_A ENGINE_B INI_B [GAMES] [SECONDS] [INCREMENT] [JOBS]
#
# INI_* are vendrake.ini files (or /dev/null). ENGINE_B may also be a peer: "uci:COMMAND"
# (run through xboard's polyglot with one thread and 32 MB) or "cmd:COMMAND" (xboard).
# GAMES default 100, SECONDS + INCREMENT per game and side default 10 + 0.1, JOBS
# (xboard processes at once) default 6; MPS=40 makes it 40 moves in SECONDS instead.
# OPENINGS=FILE replaces scripts/selfplay-openings.pgn; KEEP=DIR keeps the games and logs.
set -euo pipefail
cd "$(dirname "$0")/.."
A=$(realpath "${1:?engine A}"); INI_A=$(realpath "${2:?ini A}")
B=${3:?engine B}; INI_B=$(realpath "${4:?ini B}")
case "$B" in
  uci:*) B_OPTS=(-scp "${B#uci:}" -sUCI -smpCores 1 -defaultHashSize 32) ;;
  cmd:*) B_OPTS=(-scp "${B#cmd:}") ;;
  *) B_OPTS=(-scp "$(realpath "$B")") ;;
esac
MPS_OPTS=(); [ -n "${MPS:-}" ] && MPS_OPTS=(-mps "$MPS")
GAMES=${5:-100}; SECONDS_PER_GAME=${6:-10}; INC=${7:-0.1}; JOBS=${8:-6}
OPENINGS=$(realpath "${OPENINGS:-scripts/selfplay-openings.pgn}")
NAME_A=${NAME_A:-A}; NAME_B=${NAME_B:-B}
export PATH=$PATH:/usr/games
work=${KEEP:-$(mktemp -d)}; mkdir -p "$work"
[ -z "${KEEP:-}" ] && trap 'rm -rf "$work"' EXIT

# The openings dealt out to the jobs in turn.
awk -v jobs="$JOBS" -v dir="$work" '
  /^\[Event / { n++ }
  { print > (dir "/openings" ((n - 1) % jobs + 1) ".pgn") }' "$OPENINGS"
per_job=$(( (GAMES + JOBS - 1) / JOBS )); per_job=$(( per_job + per_job % 2 ))
mins=$(awk -v s="$SECONDS_PER_GAME" 'BEGIN { printf "%d:%02d", s / 60, s % 60 }')
pids=()
for j in $(seq 1 "$JOBS"); do
  d="$work/job$j"; mkdir -p "$d/home" "$d/a" "$d/b"
  cp "$INI_A" "$d/a/vendrake.ini"; cp "$INI_B" "$d/b/vendrake.ini"
  count=$(grep -c '^\[Event ' "$work/openings$j.pgn")
  ( cd "$d" && HOME="$d/home" timeout $(( per_job * (6 * SECONDS_PER_GAME + 60) + 120 )) \
      xvfb-run -a xboard -noGUI -mg "$per_job" "${MPS_OPTS[@]}" -tc "$mins" -inc "$INC" \
      -fcp "$A" -fd "$d/a" -fn "$NAME_A" "${B_OPTS[@]}" -sd "$d/b" -sn "$NAME_B" \
      -lgf "$work/openings$j.pgn" -lgi -2 -rewindIndex "$count" \
      -xponder -autoflag -xexit -saveSettingsOnExit false -soundProgram true \
      -sgf "$d/games.pgn" > "$d/xboard.out" 2>&1 ) &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done
cat "$work"/job*/games.pgn > "$work/all.pgn" 2>/dev/null || true
awk -v a="$NAME_A" '
  /^\[White "/ { white = substr($0, 9, length($0) - 10) }
  /^\[Result "/ {
    r = $2; gsub(/[]"]/, "", r)
    if (r == "1/2-1/2") d++
    else if (r == "1-0" || r == "0-1") { if ((r == "1-0") == (white == a)) w++; else l++ }
    else u++
  }
  END {
    n = w + d + l
    printf "games %d: %s wins %d, draws %d, losses %d%s\n", n, a, w, d, l, (u ? sprintf(", unfinished %d", u) : "")
    if (n == 0) exit
    s = (w + d / 2) / n
    var = (w * (1 - s) ^ 2 + d * (0.5 - s) ^ 2 + l * s ^ 2) / n
    se = sqrt(var / n)
    printf "score %.1f%%, Elo %s +- %.0f (95%%: %s to %s)\n", 100 * s, elo(s), (elo(s + 1.96 * se) - elo(s - 1.96 * se)) / 2,
           elo(s - 1.96 * se), elo(s + 1.96 * se)
  }
  function elo(x) {
    if (x <= 0) return -999
    if (x >= 1) return 999
    return -400 * log(1 / x - 1) / log(10)
  }' "$work/all.pgn"
grep -h -i -E "illegal|forfeit|time forfeit|loses on time|crash|disconnect|false" "$work/all.pgn" | sort | uniq -c | head -10 || true
