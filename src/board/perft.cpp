#include <bit>
#include <initializer_list>

#include "board/attack.h"
#include "board/legality.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/rays.h"
#include "board/tables.h"

namespace {

// Squares a slider on s reaches along `dirs`: the empty ones and the first blocker.
Bitboard slidingTargets(Bitboard occ, int s, std::initializer_list<Direction> dirs) {
  Bitboard targets = 0;
  for (Direction d : dirs) {
    const int b = firstBlocker(occ, s, d);
    targets |= (*DirRay[d])[s] & ~(b >= 0 ? (*DirRay[d])[b] : 0);
  }
  return targets;
}

// The number of legal moves, counted from target sets instead of a move list
// wherever no make is needed; only used at the last ply of perft.
std::uint64_t countLegalMoves(Position& p, const LegalityContext& legality) {
  const int own = static_cast<int>(p.side);
  const Bitboard ownSet = p.pieceBB[own][0], enemySet = p.pieceBB[own ^ 1][0], occ = ownSet | enemySet;
  auto allowed = [&](int from) { return legality.pinned & SquareBit[from] ? legality.pinRay[from] : ~Bitboard{0}; };
  std::uint64_t count = 0;
  const int forward = own == White ? 8 : -8;
  for (int s = 1; s < 16; ++s) {
    if (!slotLive(p, own, s)) continue;
    const int q = static_cast<int>(p.slotSquare[own][s]);
    const unsigned t = p.slotType[own][s];
    Bitboard targets = 0;
    if (t == Knight) targets = KnightAttacks[q];
    else if (t == Bishop) targets = slidingTargets(occ, q, {SE, NW, SW, NE});
    else if (t == Rook) targets = slidingTargets(occ, q, {W, E, S, N});
    else if (t == Queen) targets = slidingTargets(occ, q, {W, E, S, N, SE, NW, SW, NE});
    if (t != Pawn) {
      count += std::popcount(targets & ~ownSet & allowed(q));
      continue;
    }
    const Bitboard attacks = (own == White ? WhitePawnAttacks[q] : BlackPawnAttacks[q]) & enemySet;
    const int one = q + forward;
    if (!(occ & SquareBit[one])) {
      targets |= SquareBit[one];
      const bool home = own == White ? rankOf(q) == 1 : rankOf(q) == 6;
      if (home && !(occ & SquareBit[one + forward])) targets |= SquareBit[one + forward];
    }
    targets = (targets | attacks) & allowed(q);
    const bool promoting = own == White ? rankOf(q) == 6 : rankOf(q) == 1;
    count += static_cast<std::uint64_t>(std::popcount(targets)) * (promoting ? 4 : 1);
    if (p.epSquare != 0 && (p.epSquare == static_cast<unsigned>(q) + 1 || p.epSquare + 1 == static_cast<unsigned>(q)) &&
        rankOf(q) == rankOf(static_cast<int>(p.epSquare))) {
      const Move ep = moveCode(static_cast<int>(p.epSquare) + forward, static_cast<unsigned>(s) | EnPassantFlag);
      if (isPseudoLegal(p, ep) && keepsKingSafe(p, ep)) ++count;
    }
  }
  const int k = kingSquare(p, own) & 63;
  for (Bitboard targets = KingAttacks[k] & ~ownSet; targets; targets &= targets - 1)
    if (isLegal(p, legality, moveCode(std::countr_zero(targets), 0))) ++count;
  for (Move castle : {CastleShort, CastleLong})
    if (isPseudoLegal(p, castle) && keepsKingSafe(p, castle)) ++count;
  return count;
}

// Leaves are counted at the last ply without being made.
std::uint64_t countLeaves(Position& p, int depth) {
  if (depth == 0) return 1;
  LegalityContext legality;
  prepareLegality(p, legality);
  if (depth == 1 && legality.checkCode == 0) return countLegalMoves(p, legality);
  Move list[MaxMoves];
  const int n = generateMoves(p, list, legality.checkCode);
  std::uint64_t count = 0;
  for (int i = 0; i < n; ++i) {
    if (!isLegal(p, legality, list[i])) continue;
    if (depth == 1) {
      ++count;
      continue;
    }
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
