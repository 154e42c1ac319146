#!/usr/bin/env bash
# Plays Vendrake against a Debian peer engine under xboard and prints wins,
# draws, losses and an Elo estimate with its 95% margin.
#
#   scripts/match.sh PEER [GAMES] [TC] [JOBS]
#
# PEER: fairymax, phalanx, sjeng, gnuchess, hoichess or a command line.
# GAMES (default 40) at 40 moves in TC minutes (default 1, or M:SS), colours alternating,
# played by JOBS (default 4) xboard processes at once. PONDER=1 turns pondering on.
# GAMES_PGN=FILE keeps the games, KEEP=DIR keeps every log.
set -euo pipefail
cd "$(dirname "$0")/.."
PEER=${1:?usage: scripts/match.sh PEER [GAMES] [TC] [JOBS]}
GAMES=${2:-40}
TC=${3:-1}
JOBS=${4:-4}
ENGINE=${ENGINE:-$PWD/build/vendrake}
export PATH=$PATH:/usr/games
[ -x "$ENGINE" ] || make build >/dev/null

need_pkg() { command -v "$1" >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$2" >/dev/null; }; }
need_pkg xboard xboard
need_pkg xvfb-run xvfb

work=$(mktemp -d)
[ -n "${KEEP:-}" ] && work=$KEEP && mkdir -p "$work"
[ -z "${KEEP:-}" ] && trap 'rm -rf "$work"' EXIT

# fairymax crashes on commands it does not know; phalanx would write a learning file.
case "$PEER" in
  fairymax)
    need_pkg fairymax fairymax
    printf '#!/bin/bash\ntrap "" INT\ngrep --line-buffered -v -E "^(computer|result)( |$)" | fairymax\n' > "$work/peer.sh"
    chmod +x "$work/peer.sh"; PEER_CMD="$work/peer.sh" ;;
  phalanx) need_pkg phalanx phalanx; PEER_CMD="phalanx -l-" ;;
  sjeng) need_pkg sjeng sjeng; PEER_CMD="sjeng" ;;
  gnuchess) need_pkg gnuchess gnuchess; PEER_CMD="gnuchess --xboard" ;;
  hoichess) need_pkg hoichess hoichess; PEER_CMD="hoichess --xboard" ;;
  *) PEER_CMD="$PEER" ;;
esac

ponder=-xponder
[ "${PONDER:-0}" = 1 ] && ponder=-ponder
per_job=$(( (GAMES + JOBS - 1) / JOBS ))
[ $((per_job % 2)) = 1 ] && per_job=$((per_job + 1))  # both colours in every job
pids=()
for j in $(seq 1 "$JOBS"); do
  d="$work/job$j"; mkdir -p "$d/home" "$d/engine" "$d/peer"
  printf 'HASH_SIZE 32\n' > "$d/engine/vendrake.ini"
  ( cd "$d" && HOME="$d/home" timeout $((per_job * 900 + 120)) \
      xvfb-run -a xboard -noGUI -mg "$per_job" -mps 40 -tc "$TC" \
      -fcp "$ENGINE" -fd "$d/engine" -scp "$PEER_CMD" -sd "$d/peer" $ponder -autoflag -xexit \
      -saveSettingsOnExit false -soundProgram true -sgf "$d/games.pgn" \
      -debug -nameOfDebugFile "$d/debug.log" > "$d/xboard.out" 2>&1 ) &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done

cat "$work"/job*/games.pgn > "$work/all.pgn" 2>/dev/null || true
[ -n "${GAMES_PGN:-}" ] && cp "$work/all.pgn" "$GAMES_PGN"
# Results from Vendrake's side, read from the PGN tags.
awk '
  /^\[White "/ { white = $0 }
  /^\[Result "/ {
    r = $2; gsub(/[]"]/, "", r); ours_white = (white ~ /Vendrake/)
    if (r == "1/2-1/2") d++
    else if ((r == "1-0") == ours_white && (r == "1-0" || r == "0-1")) w++
    else if (r == "1-0" || r == "0-1") l++
    else u++
  }
  END {
    n = w + d + l
    printf "games %d: wins %d, draws %d, losses %d%s\n", n, w, d, l, (u ? sprintf(", unfinished %d", u) : "")
    if (n == 0) exit
    s = (w + d / 2) / n
    var = (w * (1 - s) ^ 2 + d * (0.5 - s) ^ 2 + l * s ^ 2) / n
    se = sqrt(var / n)
    lo = s - 1.96 * se; hi = s + 1.96 * se
    elo = function_elo(s)
    printf "score %.1f%%, Elo %s (95%%: %s to %s)\n", 100 * s, elo, function_elo(lo), function_elo(hi)
  }
  function function_elo(x) {
    if (x <= 0) return "-inf"
    if (x >= 1) return "+inf"
    return sprintf("%+.0f", -400 * log(1 / x - 1) / log(10))
  }
' "$work/all.pgn"
grep -h -i -E "illegal move|forfeit|loses on time|xboard exit|crash" "$work/all.pgn" "$work"/job*/debug.log 2>/dev/null \
  | grep -v -E "^[0-9]+ (>first|<second) ?: " | sort | uniq -c | head -20 || true
