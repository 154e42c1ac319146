#!/usr/bin/env bash
# Times perft in Vendrake and in Debian's stockfish in the same run and prints the ratio;
# with MATCH_GAMES set, also plays a headless xboard match against fairymax (GAMES_PGN=FILE keeps the games).
set -euo pipefail
cd "$(dirname "$0")/.."
ENGINE=${ENGINE:-$PWD/build/vendrake}
[ -x "$ENGINE" ] || make build >/dev/null

need() { command -v "$1" >/dev/null || [ -x "/usr/games/$1" ]; }
if ! need stockfish; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq stockfish >/dev/null
fi
STOCKFISH=$(command -v stockfish || echo /usr/games/stockfish)

ms() { date +%s%3N; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'HASH_SIZE 4\n' > "$work/vendrake.ini"

for depth in 5 6; do
  t0=$(ms)
  v=$(cd "$work" && printf 'perft %d\nquit\n' "$depth" | "$ENGINE" | sed -n 's/.*nodes=\([0-9]*\).*/\1/p')
  t1=$(ms)
  s=$(printf 'position startpos\ngo perft %d\nquit\n' "$depth" | timeout 300 "$STOCKFISH" 2>/dev/null |
      sed -n 's/^Nodes searched: //p' | head -1) || true
  t2=$(ms)
  vt=$((t1 - t0)); st=$((t2 - t1))
  echo "perft $depth: vendrake ${vt} ms (${v} nodes), stockfish ${st} ms (${s} nodes), ratio $(awk "BEGIN{printf \"%.2f\", $vt/($st>0?$st:1)}")"
done

if [ -n "${MATCH_GAMES:-}" ]; then
  if ! need fairymax || ! need xboard; then
    apt-get install -y -qq fairymax xboard xvfb >/dev/null
  fi
  # fairymax crashes on commands it does not know and dies of xboard's SIGINT: filter and shield it.
  cat > "$work/fairymax.sh" <<'WRAP'
#!/bin/bash
trap '' INT
grep --line-buffered -v -E '^(computer|result)( |$)' | /usr/games/fairymax
WRAP
  chmod +x "$work/fairymax.sh"
  mkdir -p "$work/home" "$work/run"
  printf 'HASH_SIZE 32\n' > "$work/run/vendrake.ini"
  HOME="$work/home" timeout $((MATCH_GAMES * 120 + 60)) xvfb-run -a "$(command -v xboard || echo /usr/games/xboard)" -noGUI -mg "$MATCH_GAMES" -mps 40 -tc 0:20 \
    -fcp "$ENGINE" -fd "$work/run" -scp "$work/fairymax.sh" -sd "$work" -xponder -autoflag -xexit \
    -saveSettingsOnExit false -soundProgram true -sgf "$work/games.pgn" 2>&1 | grep -i "score" || true
  [ -n "${GAMES_PGN:-}" ] && cp "$work/games.pgn" "$GAMES_PGN"
  grep -c '^\[Result' "$work/games.pgn" 2>/dev/null | sed 's/^/games written: /' || true
  grep '^\[Result' "$work/games.pgn" 2>/dev/null | sort | uniq -c || true
fi
