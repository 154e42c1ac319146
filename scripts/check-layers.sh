#!/usr/bin/env bash
# Fails when a file includes a header of a subsystem above its own.
# Order, lowest first: board egtb eval search pgn book shell; tools/ and bench/ may include any.
set -euo pipefail
cd "$(dirname "$0")/.."
order=(board egtb eval search pgn book shell)
rank() { local i; for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }
bad=0
for dir in src tests; do
  for sub in "${order[@]}"; do
    [ -d "$dir/$sub" ] || continue
    own=$(rank "$sub")
    while IFS=: read -r file _ inc; do
      target=${inc#*\"}; target=${target%%/*}
      r=$(rank "$target")
      if [ "$r" -gt "$own" ]; then echo "upward include: $file -> $inc"; bad=1; fi
    done < <(grep -rn '^#include "' "$dir/$sub" || true)
  done
done
[ $bad = 0 ] && echo "layers: no upward include"
exit $bad
