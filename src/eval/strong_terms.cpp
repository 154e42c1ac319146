#include "eval/strong_terms.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "board/sliders.h"
#include "board/tables.h"
#include "eval/side_view.h"

namespace {

// Per reachable square, by piece type (index as the piece types: bishop 3, knight 4, rook 5, queen 6).
constexpr int MobilityWeight[7] = {0, 0, 0, 5, 4, 2, 1};
// What a typical piece reaches; fewer squares cost, more earn.
constexpr int MobilityCentre[7] = {0, 0, 0, 6, 4, 7, 13};

// Passed pawns by their rank from their own side: the square in front empty, the whole
// way to the last rank empty and out of the enemy's reach, and, as pieces come off,
// per square of king distance to the square in front (the enemy king's counts more).
constexpr int FreeStop[8] = {0, 0, 0, 4, 10, 20, 32, 0};
constexpr int SafePath[8] = {0, 0, 0, 8, 18, 36, 60, 0};
constexpr int KingDistance[8] = {0, 0, 0, 3, 7, 12, 18, 0};

Bitboard attacksOf(unsigned type, int s, Bitboard occ) {
  switch (type) {
    case Knight: return KnightAttacks[s];
    case Bishop: return bishopAttacks(occ, s);
    case Rook: return rookAttacks(occ, s);
    case Queen: return rookAttacks(occ, s) | bishopAttacks(occ, s);
    default: return 0;
  }
}

// King attack, in units that are squared: each attacker by its kind, each square of
// the king's ring it hits, each ring square only the king defends, and a check that
// can be given from a square the enemy does not guard, by the checking kind.
constexpr int AttackerUnits[7] = {0, 0, 0, 20, 20, 40, 80};
constexpr int RingHitUnits = 15;
constexpr int WeakRingUnits = 40;
constexpr int SafeCheckUnits[7] = {0, 0, 0, 50, 70, 90, 70};
constexpr int NoQueenUnits = 80;
constexpr int MostKingAttack = 500;

int pieceActivity(const Evaluation& e, int colour) {
  const Position& p = *e.position;
  const int enemy = colour ^ 1;
  const Bitboard occ = occupied(p);
  const Bitboard free = ~p.pieceBB[colour][0] & ~e.attacks.pawn[enemy];
  const int enemyKing = kingSquare(p, enemy) & 63;
  const Bitboard kingZone = KingAttacks[enemyKing];
  int score = 0, attackers = 0, units = 0;
  Bitboard reach[7] = {};
  for (int slot = 1; slot < 16; ++slot) {
    const unsigned type = p.slotType[colour][slot];
    if (type < Bishop || type > Queen) continue;
    const int s = static_cast<int>(p.slotSquare[colour][slot] & 63);
    const Bitboard a = attacksOf(type, s, occ);
    reach[type] |= a;
    score += MobilityWeight[type] * (std::popcount(a & free) - MobilityCentre[type]);
    if (const int hits = std::popcount(a & kingZone)) {
      ++attackers;
      units += AttackerUnits[type] + RingHitUnits * hits;
    }
  }
  if (attackers == 0 || (attackers == 1 && !p.pieceBB[colour][Queen])) return score;
  const AttackMaps& m = e.attacks;
  const Bitboard defended = m.pawn[enemy] | m.minor[enemy] | m.rook[enemy] | m.queen[enemy];
  units += WeakRingUnits * std::popcount(kingZone & m.any[colour] & ~defended);
  const Bitboard safe = ~p.pieceBB[colour][0] & ~m.any[enemy];
  const Bitboard straight = rookAttacks(occ, enemyKing), diagonal = bishopAttacks(occ, enemyKing);
  if (reach[Queen] & (straight | diagonal) & safe) units += SafeCheckUnits[Queen];
  if (reach[Rook] & straight & safe) units += SafeCheckUnits[Rook];
  if (reach[Bishop] & diagonal & safe) units += SafeCheckUnits[Bishop];
  if (reach[Knight] & KnightAttacks[enemyKing] & safe) units += SafeCheckUnits[Knight];
  if (!p.pieceBB[colour][Queen]) units -= NoQueenUnits;
  if (units > 0) score += std::min(units * units / 1024, MostKingAttack);
  return score;
}

int distance(int a, int b) { return std::max(std::abs(fileOf(a) - fileOf(b)), std::abs(rankOf(a) - rankOf(b))); }

int passedPawns(const Evaluation& e, int colour) {
  const Position& p = *e.position;
  const int enemy = colour ^ 1;
  const Bitboard occ = occupied(p);
  // 0 with the enemy's pieces all on, 3 once fewer than a rook and a minor are left.
  const int endgame = 3 - (isWhite(colour) ? e.phaseB : e.phaseW);
  const int ownKing = kingSquare(p, colour) & 63, enemyKing = kingSquare(p, enemy) & 63;
  int score = 0;
  for (Bitboard b = p.pieceBB[colour][Pawn]; b; b &= b - 1) {
    const int s = std::countr_zero(b);
    if (!passedPawn(p, colour, s)) continue;
    const int rank = relativeRank(colour, s);
    const int stop = s + forward(colour);
    const Bitboard path = aheadOf(colour, s);
    if (!(occ & SquareBit[stop])) {
      score += FreeStop[rank];
      if (!(occ & path) && !(e.attacks.any[enemy] & path)) score += SafePath[rank];
    }
    score += KingDistance[rank] * (5 * distance(enemyKing, stop) - 2 * distance(ownKing, stop)) * endgame / 12;
  }
  return score;
}

// Threats on the enemy's pieces, by the kind attacked (bishop, knight, rook, queen): from
// pawns, from minor pieces on rooks and queens, from rooks on the queen, and on any
// piece that nothing defends.
constexpr int PawnThreat[7] = {0, 0, 0, 50, 50, 70, 80};
constexpr int MinorThreat[7] = {0, 0, 0, 0, 0, 40, 50};
constexpr int RookThreat[7] = {0, 0, 0, 0, 0, 0, 40};
constexpr int Undefended = 30;

int threats(const Evaluation& e, int colour) {
  const Position& p = *e.position;
  const int enemy = colour ^ 1;
  const AttackMaps& m = e.attacks;
  const Bitboard loose = m.any[colour] & ~m.any[enemy] & ~m.pawn[colour];
  int score = 0;
  for (unsigned type = Bishop; type <= Queen; ++type) {
    const Bitboard victims = p.pieceBB[enemy][type];
    if (!victims) continue;
    score += PawnThreat[type] * std::popcount(victims & m.pawn[colour]);
    score += MinorThreat[type] * std::popcount(victims & m.minor[colour]);
    score += RookThreat[type] * std::popcount(victims & m.rook[colour]);
    score += Undefended * std::popcount(victims & loose);
  }
  return score;
}

int sideTerms(const Evaluation& e, int colour) {
  return pieceActivity(e, colour) + passedPawns(e, colour) + threats(e, colour);
}

}  // namespace

int strongTerms(const Evaluation& e) {
  if (kingsDecide(*e.position)) return 0;
  return sideTerms(e, White) - sideTerms(e, Black);
}
