/*
 * Weighs captures on a square and spots direct checks. attackWord packs one side's attackers into
 * a word, and staticExchange takes two such words and plays the captures out, cheapest piece
 * first. givesCheck uses the same ray counters in the other direction, from the moved piece to the
 * enemy king.
 */
#include "board/exchange.h"

#include <algorithm>
#include <bit>

#include "board/attack.h"
#include "board/tables.h"

namespace {

// Rays from `square` whose first occupied square belongs to `set` (`others`
// holds every other piece): downward rays on normal sets, upward rays as the
// mirrored downward ray on reversed sets.
int orthogonalHits(int square, Bitboard set, Bitboard setRev, Bitboard others, Bitboard othersRev) {
  int m = square ^ 63;
  // Each comparison adds 0 or 1, so the result is the number of the four rays, 0 to 4, that meet
  // the set first.
  return nearestIs(set, others, RayW[square]) + nearestIs(set, others, RayS[square]) +
         nearestIs(setRev, othersRev, RayW[m]) + nearestIs(setRev, othersRev, RayS[m]);
}

int diagonalHits(int square, Bitboard set, Bitboard setRev, Bitboard others, Bitboard othersRev) {
  int m = square ^ 63;
  return nearestIs(set, others, RaySW[square]) + nearestIs(set, others, RaySE[square]) +
         nearestIs(setRev, othersRev, RaySW[m]) + nearestIs(setRev, othersRev, RaySE[m]);
}

}  // namespace

unsigned attackWord(const Position& p, int square, int colour) {
  if (square < 0 || square > 63 || colour < 0 || colour > 1) return 0;
  const Bitboard* bb = p.pieceBB[colour];
  const Bitboard* rb = p.reversedBB[colour];
  unsigned word = 0;
  if (colour == White) {
    // White pawns stand on rank 2 or higher, so they attack nothing below square 16.
    if (square >= 16) word += 0x4000u * std::popcount(BlackPawnAttacks[square] & bb[Pawn]);
  } else {
    if (square < 56) word += 0x4000u * std::popcount(WhitePawnAttacks[square] & bb[Pawn]);
  }
  if (KingAttacks[square] & bb[King]) word += 1;
  // The kinds simply add up: one pawn, one knight and one rook give 0x4000 + 0x200 + 0x20 =
  // 0x4220.
  word += 0x200u * std::popcount(KnightAttacks[square] & bb[Knight]);

  // Rays are examined only for sliders that share a line with the square.
  const Bitboard straight = RookRays[square] & (bb[Rook] | bb[Queen]);
  const Bitboard diagonal = BishopRays[square] & (bb[Bishop] | bb[Queen]);
  if (!(straight | diagonal)) return word;
  const Bitboard occ = occupied(p), occRev = occupiedReversed(p);
  // A ray adds at most one rook, so two rooks doubled on a file count once, and a queen in front
  // hides the rook behind it.
  if (straight & bb[Rook])
    word += 0x20u * orthogonalHits(square, bb[Rook], rb[Rook], occ & ~bb[Rook], occRev & ~rb[Rook]);
  if (diagonal & bb[Bishop])
    word += 0x200u * diagonalHits(square, bb[Bishop], rb[Bishop], occ & ~bb[Bishop], occRev & ~rb[Bishop]);
  // A queen counts behind its own batteries.
  if (straight & bb[Queen]) {
    // Leaving the side's own rooks out of the blockers makes them transparent to the queen.
    const Bitboard rq = bb[Rook] | bb[Queen], rqRev = rb[Rook] | rb[Queen];
    word += 2u * orthogonalHits(square, bb[Queen], rb[Queen], occ & ~rq, occRev & ~rqRev);
  }
  if (diagonal & bb[Queen]) {
    const Bitboard bq = bb[Bishop] | bb[Queen], bqRev = rb[Bishop] | rb[Queen];
    word += 2u * diagonalHits(square, bb[Queen], rb[Queen], occ & ~bq, occRev & ~bqRev);
  }
  return word;
}

// gain is what the first capture already won, and occupant is the value of the piece now standing
// on the square. The enemy moves next, and every unit in ownWord counts as a further recapturer.
// Example: a knight (3) takes a rook (5) guarded by one pawn; values[1] = 3 - 5 = -2, and the
// result is min(5, 2) = 2.
int staticExchange(int gain, int occupant, unsigned ownWord, unsigned enemyWord) {
  // Each 16-bit word yields at most 3 + 31 + 15 + 15 + 1 captures.
  constexpr int MaxEntries = 2 * 65 + 2;
  int values[MaxEntries];
  unsigned words[2] = {enemyWord & 0xFFFFu, ownWord & 0xFFFFu};
  int mover = 0;
  int onSquare = occupant;
  int k = 0;
  values[0] = gain;
  for (;;) {
    unsigned& w = words[mover];
    int value;
    if (w & 0xC000u) {
      // Subtracting one unit removes a single attacker and leaves the other fields as they are.
      w -= 0x4000u;
      value = 1;
    } else if (w & 0x3E00u) {
      w -= 0x200u;
      value = 3;
    } else if (w & 0x1E0u) {
      w -= 0x20u;
      value = 5;
    } else if (w & 0x1Eu) {
      w -= 2u;
      value = 10;
    } else {
      // The king takes only when nothing can take it back.
      if ((w & 1u) && words[mover ^ 1] == 0) {
        ++k;
        values[k] = onSquare - values[k - 1];
      }
      break;
    }
    ++k;
    // The balance is seen from the side now capturing: what it takes, less what the opponent had
    // gained so far.
    values[k] = onSquare - values[k - 1];
    onSquare = value;
    mover ^= 1;
  }
  // Working backwards lets either side stop when going on would cost more. With gain 1, occupant
  // 1, a lone enemy queen and an own pawn behind, values are 1, 0, 10; the queen's capture becomes
  // -10, so the enemy declines and 1 stands.
  for (; k > 0; --k) values[k - 1] = std::min(values[k - 1], -values[k]);
  return values[0];
}

bool givesCheck(const Position& p, Move move) {
  if (!isOrdinary(move)) return false;
  int own = static_cast<int>(p.side & 1);
  int to = moveTo(move) & 63;
  unsigned type = p.slotType[own][moveSlot(move)];
  Bitboard k = p.pieceBB[own ^ 1][King];
  if (k == 0) return false;
  Bitboard kRev = p.reversedBB[own ^ 1][King];
  // The mover still counts on its origin square. It can hide a check only when it lies between
  // destination and king, where that slider was already attacking the king.
  Bitboard others = occupied(p) & ~k;
  Bitboard othersRev = occupiedReversed(p) & ~kRev;
  switch (type) {
    case Pawn:
      return ((own == White ? WhitePawnAttacks[to] : BlackPawnAttacks[to]) & k) != 0;
    case Knight:
      return (KnightAttacks[to] & k) != 0;
    case Bishop:
      // The king is the set looked for, so a hit means nothing stands between it and the
      // destination.
      return diagonalHits(to, k, kRev, others, othersRev) != 0;
    case Rook:
      return orthogonalHits(to, k, kRev, others, othersRev) != 0;
    case Queen:
      return diagonalHits(to, k, kRev, others, othersRev) + orthogonalHits(to, k, kRev, others, othersRev) != 0;
    default:
      return false;
  }
}
