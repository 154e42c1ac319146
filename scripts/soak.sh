#!/usr/bin/env bash
# Soak test: many games at a very fast control against Debian engines under headless
# xboard, pondering on in every other batch, counting Vendrake's faults: crashes (exit
# status), illegal moves, time forfeits, false claims, and games that never finished.
#
#   scripts/soak.sh [GAMES] [JOBS]
#
# GAMES (default 1000) in batches of BATCH (default 10) games, JOBS (default 6) xboard
# processes at once. TC (default 0:08) is the time for 40 moves; PEERS (default
# "fairymax phalanx sjeng hoichess") take turns. ENGINE (default build/vendrake);
# ENGINE_ARGS are passed to it; UCI=1 runs it with --uci through polyglot. KEEP=DIR keeps every log;
# SUMMARY=DIR plays nothing and counts the games kept in DIR. Exit status 1 when any fault
# of Vendrake's was seen (missing and unfinished games are reported, not counted: a
# peer's death leaves them too).
set -euo pipefail
cd "$(dirname "$0")/.."
GAMES=${1:-1000}
JOBS=${2:-6}
BATCH=${BATCH:-10}
TC=${TC:-0:08}
PEERS=(${PEERS:-fairymax phalanx sjeng hoichess})
ENGINE=${ENGINE:-$PWD/build/vendrake}
export PATH=$PATH:/usr/games
[ -x "$ENGINE" ] || make build >/dev/null

if [ -n "${SUMMARY:-}" ]; then
work=$SUMMARY
batches=$(find "$work" -maxdepth 1 -name 'batch*' -type d | wc -l)
else
need_pkg() { command -v "$1" >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$2" >/dev/null; }; }
need_pkg xboard xboard
need_pkg xvfb-run xvfb
for p in "${PEERS[@]}"; do need_pkg "$p" "$p"; done
uci=()
if [ "${UCI:-0}" = 1 ]; then need_pkg polyglot polyglot; ENGINE_ARGS="${ENGINE_ARGS:-} --uci"; uci=(-fUCI); fi

work=$(mktemp -d)
[ -n "${KEEP:-}" ] && work=$KEEP && mkdir -p "$work"
[ -z "${KEEP:-}" ] && trap 'rm -rf "$work"' EXIT

# fairymax crashes on commands it does not know; phalanx would write a learning file.
printf '#!/bin/bash\ntrap "" INT\ngrep --line-buffered -v -E "^(computer|result)( |$)" | fairymax\n' > "$work/fairymax.sh"
chmod +x "$work/fairymax.sh"
peer_cmd() {
  case "$1" in
    fairymax) echo "$work/fairymax.sh" ;;
    phalanx) echo "phalanx -l-" ;;
    hoichess|gnuchess) echo "$1 --xboard" ;;
    *) echo "$1" ;;
  esac
}

# xboard does not say when an engine dies: a wrapper writes Vendrake's exit status.
cat > "$work/vendrake.sh" <<EOF
#!/bin/bash
trap '' INT
"$ENGINE" ${ENGINE_ARGS:-} <&0 &
child=\$!
trap 'kill -TERM \$child 2>/dev/null' TERM
status=0
while kill -0 \$child 2>/dev/null; do wait \$child; status=\$?; done
echo "\$status" >> "\$PWD/status.log"
EOF
chmod +x "$work/vendrake.sh"

batches=$(( (GAMES + BATCH - 1) / BATCH ))
DISPLAY_BASE=$(( 3000 + ($$ % 50) * 1000 ))
run_batch() {  # batch number
  local b=$1 d="$work/batch$1"
  local peer=${PEERS[$(( b % ${#PEERS[@]} ))]}
  local ponder=-xponder
  [ $(( (b / ${#PEERS[@]}) % 2 )) = 1 ] && ponder=-ponder
  mkdir -p "$d/home" "$d/engine" "$d/peer"
  printf 'HASH_SIZE 16\n' > "$d/engine/vendrake.ini"
  echo "$peer $ponder" > "$d/setup"
  # A display of its own: concurrent xvfb-run -a can pick the same one, and the first to
  # finish then takes the other batches' xboard down with it.
  ( cd "$d" && HOME="$d/home" timeout $((BATCH * 120 + 60)) \
      xvfb-run -n $((DISPLAY_BASE + b)) -e "$d/xvfb.err" xboard -noGUI -mg "$BATCH" -mps 40 -tc "$TC" \
      -fcp "$work/vendrake.sh" "${uci[@]}" -fd "$d/engine" -fn Vendrake -scp "$(peer_cmd "$peer")" -sd "$d/peer" -sn "$peer" \
      $ponder -autoflag -testClaims true -xexit -saveSettingsOnExit false -soundProgram true \
      -sgf "$d/games.pgn" -debug -nameOfDebugFile "$d/debug.log" > "$d/xboard.out" 2>&1 ) || true
}
running=0
for b in $(seq 0 $((batches - 1))); do
  run_batch "$b" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then wait -n || true; running=$((running - 1)); fi
done
wait || true
fi

# Each game: who lost, and why (the result comment xboard writes).
for d in "$work"/batch*; do
  [ -f "$d/games.pgn" ] || continue
  read -r peer ponder < "$d/setup"
  awk -v peer="$peer" -v ponder="$ponder" '
    /^\[White "/ { w = $0; sub(/^\[White "/, "", w); sub(/"\]$/, "", w) }
    /^\[Result "/ { r = $0; sub(/^\[Result "/, "", r); sub(/"\]$/, "", r) }
    /\{[^}]*\} *(1-0|0-1|1\/2-1\/2|\*) *$/ {
      c = $0; sub(/^.*\{/, "", c); sub(/\}.*$/, "", c)
      ours = (w == "Vendrake") ? "white" : "black"
      lost = (r == "1-0" && ours == "black") || (r == "0-1" && ours == "white")
      printf "%s\t%s\t%s\t%d\t%s\n", peer, ponder, r, lost, c
    }' "$d/games.pgn"
done > "$work/games.tsv"

cat "$work"/batch*/engine/status.log 2>/dev/null > "$work/status.all" || true
played=$(wc -l < "$work/games.tsv")
crashes=$(grep -cv -E '^(0|143)$' "$work/status.all" || true)
fault() { awk -F'\t' -v re="$1" '$4 == 1 && tolower($5) ~ re' "$work/games.tsv" | wc -l; }
illegal=$(fault 'illegal|invalid')
forfeits=$(fault 'on time|flag')
claims=$(fault 'false')
exits=$(fault 'exit|crash|disconnect')
unfinished=$(awk -F'\t' '$3 == "*"' "$work/games.tsv" | wc -l)
missing=$(( batches * BATCH - played ))
[ "$missing" -lt 0 ] && missing=0

echo "games played $played of $((batches * BATCH)) ($missing missing, $unfinished unfinished)"
awk -F'\t' '$3 != "*" { k = $1 " " $2; n[k]++; if ($3 == "1/2-1/2") d[k]++; else if ($4 == 1) l[k]++; else wn[k]++ }
  END { for (k in n) printf "  %-22s games %4d: wins %4d, draws %4d, losses %4d\n", k, n[k], wn[k], d[k], l[k] }' \
  "$work/games.tsv" | sort
echo "Vendrake faults: crashes $crashes, illegal moves $illegal, time forfeits $forfeits, false claims $claims, exits $exits"
echo "peer faults: $(awk -F'\t' '$4 == 0 && $3 != "*" && tolower($5) ~ /illegal|invalid|on time|false|exit|crash/' "$work/games.tsv" | cut -f1,5 | sort | uniq -c | tr '\n' ';')"
[ $((crashes + illegal + forfeits + claims + exits)) = 0 ]
