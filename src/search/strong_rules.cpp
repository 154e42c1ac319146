/*
 * Turns depth, evaluation and tuned parameters into pruning answers, margins and reductions.
 * Nothing here changes the position; the shared state is one reduction table, filled on first use.
 * The two move tests read the board before the move is made.
 */
#include "search/strong_rules.h"

#include <algorithm>
#include <cmath>

#include "board/attack.h"
#include "board/exchange.h"
#include "board/tables.h"
#include "search/search_params.h"

namespace {

// LmrBase and LmrDivisor in hundredths.
struct ReductionTable {
  int r[64][64];
  ReductionTable() {
    const double base = tuned(Tune::LmrBase) / 100.0, divisor = tuned(Tune::LmrDivisor) / 100.0;
    // Row and column 0 hold 0 because log(0) is minus infinity, which has no int value.
    for (int d = 0; d < 64; ++d)
      for (int m = 0; m < 64; ++m)
        r[d][m] = d == 0 || m == 0 ? 0 : static_cast<int>(base + std::log(d) * std::log(m) / divisor);
  }
};

}  // namespace

bool reverseFutilityPrunes(int depth, int eval, int beta, bool improving) {
  // An improving node is charged one ply less: at depth 3 it needs two margins above beta, at
  // depth 1 none.
  return depth <= 6 && eval - tuned(Tune::ReverseFutilityMargin) * (depth - (improving ? 1 : 0)) >= beta;
}

int razorMargin(int depth) {
  constexpr Tune margins[3] = {Tune::RazorMargin1, Tune::RazorMargin2, Tune::RazorMargin3};
  // Depth 1 takes the first margin; depth 3 and beyond share the third.
  return depth <= 0 ? 0 : tuned(margins[std::min(depth, 3) - 1]);
}

int lateMoveLimit(int depth, bool improving) {
  const int limit = tuned(Tune::LateMoveBase) + depth * depth;
  return improving ? limit : limit / 2;
}

bool futileQuiet(int depth, int eval, int alpha) {
  return eval + tuned(Tune::FutilityBase) + tuned(Tune::FutilityPerPly) * depth <= alpha;
}

int baseReduction(int depth, int moveCount) {
  // Built once, at the first call, so LmrBase and LmrDivisor must have their values by then.
  static const ReductionTable table;
  return table.r[std::min(depth, 63)][std::min(moveCount, 63)];
}

int quietExchange(const Position& p, Move move) {
  if (!isOrdinary(move)) return 0;
  const int own = static_cast<int>(p.side & 1), opp = own ^ 1;
  const unsigned type = p.slotType[own][moveSlot(move)];
  if (type >= 7 || type == King) return 0;
  const int to = moveTo(move) & 63;
  const unsigned enemy = attackWord(p, to, opp);
  if (enemy == 0) return 0;
  unsigned mine = attackWord(p, to, own);
  // The mover will stand on the square and cannot also defend it, so its own unit comes off. A
  // pawn's push is not an attack, so nothing is taken off for it.
  if (type != Pawn && mine >= AttackUnit[type]) mine -= AttackUnit[type];
  return staticExchange(0, MaterialUnits[type], mine, enemy);
}

bool isCapture(const Position& p, Move move) {
  // The en passant target square is empty, so the occupancy test below would miss this capture.
  if (isEnPassant(move)) return true;
  if (isCastling(move)) return false;
  const int opp = static_cast<int>(p.side & 1) ^ 1;
  return (p.pieceBB[opp][0] & SquareBit[moveTo(move) & 63]) != 0;
}
