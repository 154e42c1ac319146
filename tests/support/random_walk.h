#pragma once
// Positions along fixed pseudo-random games from given starting positions, for
// properties that must hold in every position play can reach.

#include <cstdint>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/position.h"

// Calls visit(position) for each start position and for each position after
// up to `plies` random legal moves from it. The sequence is the same on every run.
template <class Visit>
void walkRandomGames(const char* const* fens, int count, int plies, Visit visit, bool chess960 = false) {
  std::uint64_t seed = 12345;
  for (int i = 0; i < count; ++i) {
    Position p;
    if (setFromFen(p, fens[i], chess960) != 0) continue;
    for (int ply = 0;; ++ply) {
      visit(p);
      if (ply == plies) break;
      Move list[MaxMoves], legal[MaxMoves];
      const int n = generateMoves(p, list, inCheck(p, static_cast<int>(p.side)));
      int moves = 0;
      for (int k = 0; k < n; ++k)
        if (keepsKingSafe(p, list[k])) legal[moves++] = list[k];
      if (moves == 0) break;
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      UndoRecord r;
      r.move = legal[(seed >> 33) % static_cast<std::uint64_t>(moves)];
      makeMove(p, r);
    }
  }
}
