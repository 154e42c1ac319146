/*
 * Finds whether one side attacks a square and reports the first kind of attacker it meets. Table
 * lookups for pawns, king and knights come first, then rook and bishop lines, so the lowest code
 * wins when several pieces attack. Upward rays are read as downward rays on the reversed boards.
 */
#include "board/attack.h"

#include "board/tables.h"

int attackedBy(const Position& p, int colour, int s) {
  const Bitboard* own = p.pieceBB[colour];
  const Bitboard* ownRev = p.reversedBB[colour];
  // Squares from which a pawn of `colour` attacks s.
  const Bitboard pawnFrom = colour == White ? BlackPawnAttacks[s] : WhitePawnAttacks[s];
  if (pawnFrom & own[Pawn]) return 1;
  if (KingAttacks[s] & own[King]) return 1;
  if (KnightAttacks[s] & own[Knight]) return 2;
  const Bitboard all = occupied(p);
  const Bitboard allRev = occupiedReversed(p);
  // Mirroring turns higher squares into lower ones: from s = 0, square 8 becomes 55, below m = 63.
  const int m = 63 - s;
  const Bitboard rq = own[Rook] | own[Queen];
  // A slider on no shared line cannot attack s, so the blocker tests are skipped.
  if (rq & RookRays[s]) {
    const Bitboard rqRev = ownRev[Rook] | ownRev[Queen];
    const Bitboard others = all & ~rq, othersRev = allRev & ~rqRev;
    if (nearestIs(rq, others, RayW[s]) || nearestIs(rq, others, RayS[s])) return 3;
    if (nearestIs(rqRev, othersRev, RayW[m]) || nearestIs(rqRev, othersRev, RayS[m])) return 4;
  }
  const Bitboard bq = own[Bishop] | own[Queen];
  if (bq & BishopRays[s]) {
    const Bitboard bqRev = ownRev[Bishop] | ownRev[Queen];
    const Bitboard others = all & ~bq, othersRev = allRev & ~bqRev;
    if (nearestIs(bq, others, RaySW[s]) || nearestIs(bq, others, RaySE[s])) return 5;
    if (nearestIs(bqRev, othersRev, RaySW[m]) || nearestIs(bqRev, othersRev, RaySE[m])) return 6;
  }
  return 0;
}


int inCheck(const Position& p, int colour) {
  return attackedBy(p, colour ^ 1, static_cast<int>(p.slotSquare[colour][0] & 63));
}
