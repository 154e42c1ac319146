/*
 * Counts the leaf positions of the legal move tree to a given depth, in two ways. perftCount
 * recurses through countLeaves, which tests each move against a LegalityContext before making it
 * and leaves the last ply to countLegalMoves. perftCountPlainly makes each generated move and
 * drops those that leave the mover in check. Both work on one shared Position, so a makeMove must
 * be undone with the same record before the next move in the list is tried.
 */
#include <array>
#include <bit>
#include <initializer_list>

#include "board/attack.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/sliders.h"
#include "board/tables.h"

namespace {

// The number of legal moves, counted from target sets instead of a move list;
// only used at the last ply of perft.
std::uint64_t countLegalMoves(Position& p, const LegalityContext& legality) {
  const int own = static_cast<int>(p.side);
  const Bitboard* mine = p.pieceBB[own];
  const Bitboard ownSet = mine[0], enemySet = p.pieceBB[own ^ 1][0], occ = ownSet | enemySet;
  const int k = legality.king;
  std::uint64_t count = std::popcount(KingAttacks[k] & ~ownSet & ~legality.attacked);
  const Bitboard checkers = legality.checkers;
  // Clearing the lowest bit leaves something only with two or more checkers, and then only king
  // steps can be legal.
  if (checkers & (checkers - 1)) return count;

  const Bitboard target = ~ownSet & legality.evasions;
  const Bitboard pinned = legality.pinned;
  // A pinned knight has no move, because its jump always leaves the pin line.
  for (Bitboard b = mine[Knight] & ~pinned; b; b &= b - 1) count += std::popcount(KnightAttacks[std::countr_zero(b)] & target);
  // Queens are in this loop and in the rook loop; diagonal and straight targets never overlap, so
  // nothing counts twice.
  for (Bitboard b = mine[Bishop] | mine[Queen]; b; b &= b - 1) {
    const int s = std::countr_zero(b);
    Bitboard t = bishopAttacks(occ, s) & target;
    if (pinned & SquareBit[s]) t &= LineThrough[k][s];
    count += std::popcount(t);
  }
  for (Bitboard b = mine[Rook] | mine[Queen]; b; b &= b - 1) {
    const int s = std::countr_zero(b);
    Bitboard t = rookAttacks(occ, s) & target;
    if (pinned & SquareBit[s]) t &= LineThrough[k][s];
    count += std::popcount(t);
  }

  // Pawns: the free ones as sets, the pinned ones each along its pin line.
  const Bitboard empty = ~occ;
  const Bitboard lastRank = own == White ? Bitboard{0xFF} << 56 : Bitboard{0xFF};
  // Single steps, double steps and the two captures.
  auto pawnTargets = [&](Bitboard pawns) -> std::array<Bitboard, 4> {
    if (own == White) {
      const Bitboard single = (pawns << 8) & empty;
      return {single, ((single & (Bitboard{0xFF} << 16)) << 8) & empty, ((pawns & ~FileA) << 7) & enemySet,
              ((pawns & ~FileH) << 9) & enemySet};
    }
    const Bitboard single = (pawns >> 8) & empty;
    return {single, ((single & (Bitboard{0xFF} << 40)) >> 8) & empty, ((pawns & ~FileH) >> 7) & enemySet,
            ((pawns & ~FileA) >> 9) & enemySet};
  };
  auto countPawnMoves = [&](Bitboard moves) {
    // The mask comes after pawnTargets has derived the double step, so a double step that blocks a
    // check counts even when its single step does not.
    moves &= target;
    // A pawn reaching the last rank has four promotions: one ordinary target and one on lastRank
    // give 1 + 4 = 5.
    return static_cast<std::uint64_t>(std::popcount(moves & ~lastRank) + 4 * std::popcount(moves & lastRank));
  };
  for (Bitboard moves : pawnTargets(mine[Pawn] & ~pinned)) count += countPawnMoves(moves);
  for (Bitboard b = mine[Pawn] & pinned; b; b &= b - 1) {
    const int s = std::countr_zero(b);
    for (Bitboard moves : pawnTargets(SquareBit[s])) count += countPawnMoves(moves & LineThrough[k][s]);
  }
  // epSquare is the square of the pawn to be captured, 0 meaning none. With 36 and White to move,
  // own pawns are sought on 35 and 37, and the capture lands on 36 + 8 = 44.
  if (p.epSquare != 0) {
    const int e = static_cast<int>(p.epSquare);
    const int forward = own == White ? 8 : -8;
    for (int side : {-1, 1}) {
      if ((side < 0 && fileOf(e) == 0) || (side > 0 && fileOf(e) == 7)) continue;
      const int q = e + side;
      if (!(mine[Pawn] & SquareBit[q])) continue;
      // The captured pawn does not stand on the destination square, so the target and pin masks
      // cannot settle this; each capture is tested as a whole.
      if (keepsKingSafe(p, moveCode(e + forward, p.slotAt[q] | EnPassantFlag))) ++count;
    }
  }

  if (!checkers) {
    // A right implies king and rook at home; the squares the king stands on must be safe,
    // and in Chess960 the rook may shield the king's destination until it moves.
    for (bool shortSide : {true, false}) {
      const int index = castleIndex(own, shortSide);
      if ((p.castle & (1u << index)) && !(occ & p.castleEmpty[index]) && !(legality.attacked & p.castleKingPath[index]) &&
          (!p.chess960 || keepsKingSafe(p, shortSide ? CastleShort : CastleLong)))
        ++count;
    }
  }
  return count;
}

// Leaves are counted at the last ply without being made.
std::uint64_t countLeaves(Position& p, int depth) {
  if (depth == 0) return 1;
  // countLegalMoves indexes its tables by the king's square, so a side without a king is counted
  // the plain way.
  if (!p.pieceBB[p.side][King]) return perftCountPlainly(p, depth);
  LegalityContext legality;
  prepareLegality(p, legality);
  if (depth == 1) return countLegalMoves(p, legality);
  Move list[MaxMoves];
  const int n = generateMoves(p, list, legality.checkers ? inCheck(p, static_cast<int>(p.side)) : 0);
  std::uint64_t count = 0;
  for (int i = 0; i < n; ++i) {
    if (!isLegal(p, legality, list[i])) continue;
    UndoRecord r;
    r.move = list[i];
    makeMove(p, r);
    count += countLeaves(p, depth - 1);
    unmakeMove(p, r);
  }
  return count;
}

}  // namespace

std::uint64_t perftCount(Position& position, int depth) { return countLeaves(position, depth); }

std::uint64_t perftCountPlainly(Position& p, int depth) {
  if (depth == 0) return 1;
  Move list[MaxMoves];
  const int n = generateMoves(p, list, inCheck(p, static_cast<int>(p.side)));
  std::uint64_t count = 0;
  for (int i = 0; i < n; ++i) {
    UndoRecord r;
    r.move = list[i];
    makeMove(p, r);
    // The turn has passed to the opponent by now, so side ^ 1 is the player who just moved.
    if (inCheck(p, static_cast<int>(p.side) ^ 1) == 0) count += perftCountPlainly(p, depth - 1);
    unmakeMove(p, r);
  }
  return count;
}
