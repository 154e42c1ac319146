#!/usr/bin/env bash
# A headless xboard match of Vendrake against a peer engine or another Vendrake,
# from balanced openings, each opening played twice with colours reversed.
#
#   scripts/match.sh PEER [GAMES [MINUTES [JOBS]]]
#
# PEER: fairymax, phalanx, sjeng, hoichess (xboard); glaurung, toga2, stockfish,
# gnuchess, ethereal (UCI through polyglot); self (BASE_ENGINE with BASE_CONFIG); or a
# command line of an xboard engine (uci:COMMAND for a UCI one).
# GAMES (default 64) is rounded up to an even number; MINUTES sets TC=40/MINUTES.
#
#   TC=40/1            xboard time control: MOVES/MINUTES (40/0:20 is 40 moves in
#                      20 s) or BASE+INCREMENT (0:05+0.1 or 5s+0.1s)
#   ENGINE=build/vendrake  the engine under test; CONFIG="SEARCH_MODE strong"
#                      adds vendrake.ini lines (';' between lines)
#   BASE_ENGINE, BASE_CONFIG  the other Vendrake of PEER=self (default: ENGINE, no lines)
#   JOBS=4             xboard processes at once; each plays whole pairs
#   OPENINGS=scripts/openings.pgn, START=1  the openings file and the first line used
#   HASH=32            MB of hash for every engine; peers get one thread, and so does
#                      a Vendrake unless its CONFIG (or BASE_CONFIG) has a THREADS
#                      line: xboard's `cores 1` is then kept from it
#   PONDER=1           pondering on (default off)
#   MATCH_PAUSE=MS     xboard's pause between games (default 10000, the time an engine without
#                      ping needs to drop a late move; 500 for PEER=self: Vendrake drops its search
#                      on the result line)
#   UCI=1              the engine under test speaks UCI (--uci) through polyglot:
#                      every move from a go wtime ... btime ...
#   SPRT="elo0=0 elo1=5 alpha=0.05 beta=0.05 pairs=10"  print the LLR of the
#                      pair results (GSPRT, logistic Elo) and stop the match once
#                      it crosses a bound after at least `pairs` pairs
#   STALL=S            a job whose log stays silent S seconds is stopped (default
#                      the base time + 120 s)
#   KEEP=DIR           keep every PGN and log in DIR; GAMES_PGN=FILE keeps the games
#
# Prints wins/draws/losses from the engine's side, the score and Elo with 95%
# error bars (per game, and per opening pair), the LLR, and the faults of each
# side: time forfeits, illegal moves, false claims, crashes/disconnects and
# unfinished games, read from the PGN, the xboard logs and the engines' exit
# codes. Exits 1 when the engine under test had a fault or games are unfinished.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
PEER=${1:?usage: scripts/match.sh PEER [GAMES [MINUTES [JOBS]]]}
GAMES=${2:-64}
TC=${TC:-40/1}
[ -n "${3:-}" ] && TC=40/$3  # the older form: 40 moves in MINUTES
JOBS=${4:-${JOBS:-4}}
HASH=${HASH:-32}
ENGINE=$(realpath -m "${ENGINE:-build/vendrake}")
CONFIG=${CONFIG:-}
BASE_ENGINE=$(realpath -m "${BASE_ENGINE:-$ENGINE}")
BASE_CONFIG=${BASE_CONFIG:-}
OPENINGS=$(realpath -m "${OPENINGS:-scripts/openings.pgn}")
START=${START:-1}
SPRT=${SPRT:-}
export PATH=$PATH:/usr/games
started=$(date +%s)

die() { echo "match: $*" >&2; exit 2; }
need_pkg() {
  command -v "$1" >/dev/null && return
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$2" >/dev/null; } ||
    die "cannot install $2"
}
need_pkg xboard xboard
need_pkg xvfb-run xvfb
if [ "$ENGINE" = "$root/build/vendrake" ]; then
  [ -x "$ENGINE" ] || make build >/dev/null
fi
[ -x "$ENGINE" ] || die "no engine at $ENGINE"
[ -f "$OPENINGS" ] || die "no openings file $OPENINGS"

# --- time control -------------------------------------------------------------
minutes() {  # 5s -> 0:05, 1.5 -> 1.5, 0:20 -> 0:20
  case $1 in
    *s) local s=${1%s}; printf '%d:%02d' $((${s%.*} / 60)) $((${s%.*} % 60)) ;;
    *) printf '%s' "$1" ;;
  esac
}
seconds() {  # of an xboard -tc value
  case $1 in
    *:*) echo $((10#${1%%:*} * 60 + 10#${1##*:})) ;;
    *) awk -v m="$1" 'BEGIN { printf "%d", m * 60 }' ;;
  esac
}
case $TC in
  */*) mps=${TC%%/*}; base=$(minutes "${TC#*/}"); inc=0; tc_args=(-mps "$mps" -tc "$base") ;;
  *+*) mps=0; base=$(minutes "${TC%%+*}"); inc=${TC#*+}; inc=${inc%s}; tc_args=(-tc "$base" -inc "$inc") ;;
  *) mps=0; base=$(minutes "$TC"); inc=0; tc_args=(-mps 0 -tc "$base") ;;
esac
base_s=$(seconds "$base")
[ "$base_s" -gt 0 ] || [ "$inc" != 0 ] || die "time control $TC gives no time"
STALL=${STALL:-$((base_s + 120))}
# Upper bound of one game: 150 moves a side.
controls=1
[ "$mps" -gt 0 ] && controls=$(((150 + mps - 1) / mps))
game_s=$(awk -v b="$base_s" -v c="$controls" -v i="$inc" 'BEGIN { printf "%d", 2 * (b * c + 150 * i) + 30 }')

# --- engines ----------------------------------------------------------------
work=${KEEP:-}
if [ -n "$work" ]; then mkdir -p "$work"; work=$(realpath "$work"); else work=$(mktemp -d); fi
[ -z "${KEEP:-}" ] && trap 'rm -rf "$work"' EXIT

peer_uci=0
peer_name=$PEER
peer_cmd=""
peer_trap_int=forward
case "$PEER" in
  fairymax)
    # fairymax crashes on commands it does not know and on SIGINT.
    need_pkg fairymax fairymax
    peer_cmd="grep --line-buffered -v -E '^(computer|result)( |\$)' | fairymax"; peer_trap_int=ignore ;;
  phalanx) need_pkg phalanx phalanx; peer_cmd="phalanx -l- -b- -t $((HASH * 1024))" ;;
  sjeng) need_pkg sjeng sjeng; peer_cmd="sjeng" ;;
  hoichess)
    need_pkg hoichess hoichess
    printf 'book close\n' >"$work/hoichess.rc"
    peer_cmd="hoichess --xboard --source $work/hoichess.rc" ;;
  glaurung | toga2 | stockfish) need_pkg "$PEER" "$PEER"; need_pkg polyglot polyglot; peer_cmd=$PEER; peer_uci=1 ;;
  gnuchess) need_pkg gnuchess gnuchess; need_pkg polyglot polyglot; peer_cmd="gnuchess --uci"; peer_uci=1 ;;
  ethereal)
    # Debian's ethereal-chess dies (undefined symbol tb_init_impl) once SyzygyPath is set,
    # which polyglot does for xboard's egtpath: the option is kept from it.
    need_pkg ethereal-chess ethereal-chess; need_pkg polyglot polyglot
    peer_cmd="grep --line-buffered -v SyzygyPath | ethereal-chess"; peer_uci=1 ;;
  self)
    [ -x "$BASE_ENGINE" ] || die "no engine at $BASE_ENGINE"
    peer_cmd=$BASE_ENGINE; peer_name=Base ;;
  uci:*) need_pkg polyglot polyglot; peer_cmd=${PEER#uci:}; peer_uci=1; peer_name=$(basename "${peer_cmd%% *}") ;;
  *) peer_cmd=$PEER; peer_name=$(basename "${PEER%% *}") ;;
esac

# Runs a command as the engine and records how it ended (its exit code, 128 +
# signal when killed, with the time). Signals from xboard are passed on, so the
# engine sees what it would see without the wrapper. The engine runs as a job of
# its own (set -m): background commands would otherwise ignore SIGINT and read
# /dev/null. For a pipeline the last command is the one recorded.
wrapper() {  # file, command, exits file, int handling
  local int_trap='kill -INT -- -$group 2>/dev/null'
  [ "$4" = ignore ] && int_trap=''
  cat >"$1" <<EOF
#!/bin/bash
export PATH=\$PATH:/usr/games
set -m
trap '$int_trap' INT
trap 'kill -TERM -- -\$group 2>/dev/null' TERM
$2 &
pid=\$!
group=\$(ps -o pgid= -p \$pid | tr -d ' ')
while :; do wait \$pid; rc=\$?; kill -0 \$pid 2>/dev/null || break; done
echo "\$rc \$(date +%s)" >>$3
exit \$rc
EOF
  chmod +x "$1"
}
ini_lines() {  # hash, config
  printf 'HASH_SIZE %s\n' "$1"
  [ -n "$2" ] && tr ';' '\n' <<<"$2"
  echo
}

first_args=""
if [ "${UCI:-0}" = 1 ]; then need_pkg polyglot polyglot; first_args=" --uci"; fi
# xboard sends every engine the same `cores` (-smpCores 1); a THREADS line of the
# engine's own configuration must not be overridden by it.
has_threads() { grep -q -E '(^|;) *THREADS ' <<<"$1"; }
# The filter would die of the SIGINT that xboard sends; Vendrake ignores it anyway.
vendrake_wrapper() {  # file, command, exits file, config
  if has_threads "$4"; then
    wrapper "$1" "grep --line-buffered -v -E '^cores ' | $2" "$3" ignore
  else
    wrapper "$1" "$2" "$3" forward
  fi
}

# --- openings and jobs -----------------------------------------------------
awk '/^\[Event /{n++} n > 0 {print > (dir "/opening." n)}' dir="$work" "$OPENINGS"
count=$(ls "$work"/opening.* 2>/dev/null | wc -l)
[ "$count" -gt 0 ] || die "no games in $OPENINGS"
pairs=$(((GAMES + 1) / 2))
[ "$JOBS" -gt "$pairs" ] && JOBS=$pairs
for j in $(seq 1 "$JOBS"); do
  d=$work/job$j
  rm -rf "$d"; mkdir -p "$d/home" "$d/first" "$d/second"
  : >"$d/openings.pgn"; : >"$d/opening.names"
  for p in $(seq $((j - 1)) "$JOBS" $((pairs - 1))); do
    o=$(((START - 1 + p) % count + 1))
    cat "$work/opening.$o" >>"$d/openings.pgn"
    echo "$o" >>"$d/opening.names"
  done
  echo $((2 * $(wc -l <"$d/opening.names"))) >"$d/expected"
  ini_lines "$HASH" "$CONFIG" >"$d/first/vendrake.ini"
  vendrake_wrapper "$d/first.sh" "$ENGINE$first_args" "$d/first.exits" "$CONFIG"
  if [ "$PEER" = self ]; then
    ini_lines "$HASH" "$BASE_CONFIG" >"$d/second/vendrake.ini"
    vendrake_wrapper "$d/second.sh" "$peer_cmd" "$d/second.exits" "$BASE_CONFIG"
  else
    wrapper "$d/second.sh" "$peer_cmd" "$d/second.exits" "$peer_trap_int"
  fi
done

ponder=-xponder
[ "${PONDER:-0}" = 1 ] && ponder=-ponder
pause=10000
[ "$PEER" = self ] && pause=500
pause=${MATCH_PAUSE:-$pause}
first_uci=()
[ "${UCI:-0}" = 1 ] && first_uci=(-fUCI)
second_uci=()
# Through polyglot the engine's own book is an option; the openings file is the book here.
[ "$peer_uci" = 1 ] && second_uci=(-sUCI -secondOptions OwnBook=0)
# Each job runs in a session of its own, with a watchdog that ends the session when this
# script is gone (killed with its caller, say), so that no games play on unobserved.
watched='owner=$1; shift; leader=$$
( while kill -0 "$owner" 2>/dev/null && kill -0 "$leader" 2>/dev/null; do sleep 2; done
  kill -0 "$owner" 2>/dev/null || pkill -KILL -s "$leader" ) &
exec "$@"'
pids=()
for j in $(seq 1 "$JOBS"); do
  d=$work/job$j
  g=$(cat "$d/expected")
  ( cd "$d" && HOME="$d/home" exec setsid bash -c "$watched" watchdog $$ \
      env --default-signal=INT timeout $((g * game_s + 120)) \
      xvfb-run -a xboard -noGUI -mg "$g" "${tc_args[@]}" \
      -fcp "$d/first.sh" -fd "$d/first" -fn Vendrake "${first_uci[@]}" \
      -scp "$d/second.sh" -sd "$d/second" -sn "$peer_name" "${second_uci[@]}" \
      -smpCores 1 -defaultHashSize "$HASH" -matchPause "$pause" \
      $ponder -autoflag -xexit -saveSettingsOnExit false -soundProgram true \
      -lgf "$d/openings.pgn" -lgi -2 -sgf "$d/games.pgn" \
      -debug -nameOfDebugFile "$d/debug.log" >"$d/xboard.out" 2>&1 ) &
  pids+=($!)
  echo "${pids[-1]}" >"$d/pid"
  sleep 0.5  # xvfb-run -a picks a free display; starting all at once could pick one twice
done

# --- results ----------------------------------------------------------------
# summary MODE: MODE report prints the whole report, llr prints "LLR lower upper verdict".
summary() {
  local files=()
  for j in $(seq 1 "$JOBS"); do files+=("$work/job$j/games.pgn"); done
  for f in "${files[@]}"; do [ -f "$f" ] || : >"$f"; done
  for j in $(seq 1 "$JOBS"); do
    d=$work/job$j
    echo "EXPECTED $j $(cat "$d/expected")"
    echo "SAVED $j $(stat -c %Y "$d/games.pgn")"
    for s in first second; do
      [ -f "$d/$s.exits" ] && sed "s/^/EXIT $j $s /" "$d/$s.exits"
      echo "ILLEGAL $j $s $(grep -a -c -E "Illegal move .* from $s machine" "$d/debug.log" 2>/dev/null || true)"
      echo "EXITED $j $s $(grep -a -c -i -E "Error .*$s chess program|$s chess program .* exited unexpectedly" \
        "$d/xboard.out" 2>/dev/null || true)"
    done
    [ -f "$d/stalled" ] && echo "STALLED $j"
    [ -f "$d/finished" ] && echo "FINISHED $j"
  done
  for j in $(seq 1 "$JOBS"); do
    awk -v j="$j" '
      /^\[Round "/ { r = $2; gsub(/[]"]/, "", r) }
      /^\[White "/ { w = $0; sub(/^\[White "/, "", w); sub(/"\]$/, "", w) }
      /^\[Result "/ { res = $2; gsub(/[]"]/, "", res); text = "" }
      !/^\[/ { text = text " " $0 }
      /^\[Event / && r != "" { flush() }
      END { flush() }
      function flush(   c) {
        if (r == "") return
        c = text; last = ""
        while (match(c, /\{[^}]*\}/)) { last = substr(c, RSTART + 1, RLENGTH - 2); c = substr(c, RSTART + RLENGTH) }
        gsub(/\t/, " ", last)
        printf "GAME\t%s\t%s\t%s\t%s\t%s\n", j, r, (w == "Vendrake" ? "w" : "b"), res, last
        r = ""
      }' "$work/job$j/games.pgn"
  done
} >"$work/summary.in"

report() {  # mode: report or llr
  summary
  awk -F'\t' -v mode="$1" -v sprt="$SPRT" -v peer="$peer_name" '
    function elo(s,   e) {
      if (s <= 0) return "-inf"
      if (s >= 1) return "+inf"
      e = -400 * log(1 / s - 1) / log(10)
      return sprintf("%+.0f", (e > -0.5 && e < 0.5) ? 0 : e)
    }
    function bar(m, se) {
      return se > 0 ? sprintf(" (95%%: %s to %s)", elo(m - 1.96 * se), elo(m + 1.96 * se)) : " (no error bar: all alike)"
    }
    function expected(e) { return 1 / (1 + exp(-e * log(10) / 400)) }
    function param(name, dflt,   m) {
      if (match(sprt, name "=[-0-9.]+")) return substr(sprt, RSTART + length(name) + 1, RLENGTH - length(name) - 1) + 0
      return dflt
    }
    /^EXPECTED/ { split($0, a, " "); expect[a[2]] = a[3]; next }
    /^EXIT / { split($0, a, " "); side = a[3] == "first" ? 0 : 1; code = a[4]
              exits[a[2], side]++
              if (code == 132 || code == 133 || code == 134 || code == 135 || code == 136 || code == 139) {
                crash[side]++
                if (a[5] >= saved[a[2]]) atExit[side]++  # after the last game was saved
              }
              next }
    /^SAVED/ { split($0, a, " "); saved[a[2]] = a[3]; next }
    /^ILLEGAL/ { split($0, a, " "); illegalLog[a[3] == "first" ? 0 : 1] += a[4]; next }
    /^EXITED/ { split($0, a, " "); crash[a[3] == "first" ? 0 : 1] += a[4]; next }
    /^STALLED/ { split($0, a, " "); stalled[a[2]] = 1; next }
    /^GAME/ {
      j = $2; r = $3; col = $4; res = $5; why = $6
      if (r + 0 > expect[j]) next  # past the pairs an SPRT stop keeps
      found[j]++
      if (res != "1-0" && res != "0-1" && res != "1/2-1/2") { unfinished++; next }
      pts = res == "1/2-1/2" ? 0.5 : ((res == "1-0") == (col == "w")) ? 1 : 0
      if (pts == 1) W++; else if (pts == 0) L++; else D++
      score[j, r] = pts
      # The side that lost is the side at fault.
      loser = res == "1/2-1/2" ? -1 : (pts == 0 ? 0 : 1)
      if (why ~ /wins on time/) { if (loser >= 0) forfeit[loser]++ }
      else if (why ~ /[Ii]llegal move|invalid move/ && why !~ /False illegal-move claim/) { if (loser >= 0) illegal[loser]++ }
      else if (why ~ /False .*claim/) { if (loser >= 0) falseClaim[loser]++ }
      else if (why ~ /exited|disconnect|crash|Error (writing|reading)/) { if (loser >= 0) crashGame[loser]++ }
      next
    }
    END {
      N = W + D + L
      for (j in expect) {
        if (found[j] < expect[j]) unfinished += expect[j] - found[j]
        for (k = 1; 2 * k <= expect[j]; ++k)
          if (((j, 2 * k - 1) in score) && ((j, 2 * k) in score)) {
            ps = score[j, 2 * k - 1] + score[j, 2 * k]; penta[ps * 2]++; np++; sum += ps / 2; sumsq += (ps / 2) ^ 2
          }
        for (side = 0; side < 2; ++side) if (exits[j, side] > 1) crash[side] += exits[j, side] - 1
      }
      for (side = 0; side < 2; ++side) {
        illegal[side] = illegal[side] > illegalLog[side] ? illegal[side] : illegalLog[side]
        crash[side] = crash[side] > crashGame[side] ? crash[side] : crashGame[side]
      }
      llr = ""; lower = 0; upper = 0; verdict = ""
      if (sprt != "" && np >= 1) {
        e0 = param("elo0", 0); e1 = param("elo1", 5); al = param("alpha", 0.05); be = param("beta", 0.05)
        minPairs = param("pairs", 10)
        lower = log(be / (1 - al)); upper = log((1 - be) / al)
        m = sum / np; v = sumsq / np - m * m
        if (v < 0.005) v = 0.005  # a run of equal pairs says little yet
        s0 = expected(e0); s1 = expected(e1)
        llr = np * (s1 - s0) * (2 * m - s0 - s1) / (2 * v)
        verdict = "continue"
        if (np >= minPairs && llr >= upper) verdict = "H1 accepted (elo >= " e1 ")"
        if (np >= minPairs && llr <= lower) verdict = "H0 accepted (elo <= " e0 ")"
      }
      if (mode == "llr") { if (llr != "") printf "%.3f %.3f %.3f %s\n", llr, lower, upper, verdict; exit }
      printf "games %d: wins %d, draws %d, losses %d (Vendrake against %s)\n", N, W, D, L, peer
      if (N > 0) {
        s = (W + D / 2) / N
        se = sqrt((W * (1 - s) ^ 2 + D * (0.5 - s) ^ 2 + L * s ^ 2) / N / N)
        printf "score %.1f%%, Elo %s%s\n", 100 * s, elo(s), bar(s, se)
      }
      if (np > 0) {
        m = sum / np; se = sqrt((sumsq / np - m * m) / np)
        printf "pairs %d (0, 0.5, 1, 1.5, 2 points: %d %d %d %d %d): Elo %s%s\n", np,
               penta[0], penta[1], penta[2], penta[3], penta[4], elo(m), bar(m, se)
      }
      if (llr != "") printf "SPRT %s: LLR %.2f (bounds %.2f, %.2f): %s\n", sprt, llr, lower, upper, verdict
      printf "faults (Vendrake / %s): time forfeits %d / %d, illegal moves %d / %d, false claims %d / %d, " \
             "crashes or disconnects %d / %d; unfinished games %d\n", peer, forfeit[0], forfeit[1], illegal[0],
             illegal[1], falseClaim[0], falseClaim[1], crash[0], crash[1], unfinished
      if (atExit[0] + atExit[1] > 0)
        printf "(of the crashes, %d / %d came when the engine was told to quit after its last game)\n", atExit[0], atExit[1]
      for (j in stalled) printf "job %d stopped: its log stayed silent\n", j
      bad = forfeit[0] + illegal[0] + falseClaim[0] + crash[0] + unfinished
      exit bad > 0 ? 1 : 0
    }' "$work/summary.in"
}

stop_job() {  # job number: ends the process group that the job started
  local pid
  pid=$(cat "$work/job$1/pid")
  kill -TERM -- "-$pid" 2>/dev/null || true
  sleep 1
  kill -KILL -- "-$pid" 2>/dev/null || true
}

echo "Vendrake ($ENGINE${CONFIG:+, $CONFIG}) against $peer_name${BASE_CONFIG:+ ($BASE_CONFIG)}:" \
  "$((pairs * 2)) games at $TC, $JOBS jobs, openings from $START of $(basename "$OPENINGS")"
sprt_stop=""
last_sprt=0
while :; do
  running=0
  for j in $(seq 1 "$JOBS"); do
    d=$work/job$j
    [ -f "$d/finished" ] && continue
    if ! kill -0 "$(cat "$d/pid")" 2>/dev/null; then touch "$d/finished"; continue; fi
    running=1
    if [ -f "$d/debug.log" ] && [ $(($(date +%s) - $(stat -c %Y "$d/debug.log"))) -gt "$STALL" ]; then
      touch "$d/stalled"; stop_job "$j"
    fi
  done
  [ "$running" = 0 ] && break
  if [ -n "$SPRT" ] && [ $(($(date +%s) - last_sprt)) -ge 10 ]; then
    last_sprt=$(date +%s)
    line=$(report llr || true)
    if [ -n "$line" ] && ! grep -q continue <<<"$line"; then
      sprt_stop=$line
      for j in $(seq 1 "$JOBS"); do [ -f "$work/job$j/finished" ] || stop_job "$j"; done
    fi
  fi
  sleep 2
done
for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
# Engines run in process groups of their own (see wrapper) but in the job's
# session: what is left of a session once its wrappers had time to end is killed.
for p in "${pids[@]}"; do
  for _ in $(seq 20); do pgrep -s "$p" >/dev/null || break; sleep 0.5; done
  pkill -KILL -s "$p" 2>/dev/null || true
done

[ -n "${GAMES_PGN:-}" ] && cat "$work"/job*/games.pgn >"$GAMES_PGN"
if [ -n "$sprt_stop" ]; then
  # The pairs in progress are not counted; the jobs were stopped on purpose.
  echo "SPRT stopped the match: ${sprt_stop#* * * }"
  for j in $(seq 1 "$JOBS"); do
    found=$(grep -c '^\[Result "\(1-0\|0-1\|1/2-1/2\)"' "$work/job$j/games.pgn" 2>/dev/null || true)
    echo $(((${found:-0} / 2) * 2)) >"$work/job$j/expected"
  done
fi
rc=0
report report || rc=$?
echo "time $(($(date +%s) - started)) s${KEEP:+; logs in $work}"
exit $rc
