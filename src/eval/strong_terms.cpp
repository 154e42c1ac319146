#include "eval/strong_terms.h"

#include <algorithm>
#include <bit>

#include "board/sliders.h"
#include "board/tables.h"

namespace {

// Per reachable square, by piece type (index as the piece types: bishop 3, knight 4, rook 5, queen 6).
constexpr int MobilityWeight[7] = {0, 0, 0, 5, 4, 2, 1};
// What a typical piece reaches; fewer squares cost, more earn.
constexpr int MobilityCentre[7] = {0, 0, 0, 6, 4, 7, 13};
// Attackers on the squares around a king, by how many squares they hit.
constexpr int KingPressure[7] = {0, 0, 0, 2, 2, 3, 5};
constexpr int MostPressure = 250;

Bitboard attacksOf(unsigned type, int s, Bitboard occ) {
  switch (type) {
    case Knight: return KnightAttacks[s];
    case Bishop: return bishopAttacks(occ, s);
    case Rook: return rookAttacks(occ, s);
    case Queen: return rookAttacks(occ, s) | bishopAttacks(occ, s);
    default: return 0;
  }
}

Bitboard pawnAttacks(const Position& p, int colour) {
  const Bitboard pawns = p.pieceBB[colour][Pawn];
  const Bitboard notA = 0xFEFEFEFEFEFEFEFEull, notH = 0x7F7F7F7F7F7F7F7Full;
  if (colour == White) return ((pawns << 7) & notH) | ((pawns << 9) & notA);
  return ((pawns >> 9) & notH) | ((pawns >> 7) & notA);
}

int sideTerms(const Position& p, int colour) {
  const int enemy = colour ^ 1;
  const Bitboard occ = p.pieceBB[White][0] | p.pieceBB[Black][0];
  const Bitboard free = ~p.pieceBB[colour][0] & ~pawnAttacks(p, enemy);
  const Bitboard kingZone = KingAttacks[p.slotSquare[enemy][0] & 63];
  int score = 0, pressure = 0, attackers = 0;
  for (int slot = 1; slot < 16; ++slot) {
    const unsigned type = p.slotType[colour][slot];
    if (type < Bishop || type > Queen) continue;
    const int s = static_cast<int>(p.slotSquare[colour][slot] & 63);
    const Bitboard a = attacksOf(type, s, occ);
    score += MobilityWeight[type] * (std::popcount(a & free) - MobilityCentre[type]);
    if (const int hits = std::popcount(a & kingZone)) {
      ++attackers;
      pressure += KingPressure[type] * hits;
    }
  }
  // One attacker is no attack, and without the queen there is rarely one.
  if (attackers >= 2 && p.pieceBB[colour][Queen]) score += std::min(pressure * attackers * 2, MostPressure);
  return score;
}

}  // namespace

int strongTerms(const Position& p) { return sideTerms(p, White) - sideTerms(p, Black); }
