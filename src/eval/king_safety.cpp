#include <initializer_list>

#include "board/attack.h"
#include "board/tables.h"
#include "eval/evaluation.h"
#include "eval/king_centre.h"

namespace {

// 3-bit pawn patterns: bit 0 the file towards a, bit 1 the king's file, bit 2 towards h.
constexpr int ShieldNear[8] = {0, 8, 16, 24, 8, 16, 24, 32};
constexpr int ShieldMid[8] = {0, 6, 12, 18, 6, 12, 18, 24};
constexpr int ShieldFar[8] = {0, 2, 4, 6, 2, 4, 6, 8};
// Pattern of the same three files without enemy pawns ahead.
constexpr int OpenNearKing[8] = {0, -3, -9, -15, -3, -15, -15, -24};
constexpr int KingZone[6] = {0, 0, -3, -12, -36, -96};
constexpr int KingSafetyScale[4] = {0, 1, 2, 3};

constexpr Bitboard Rank2 = 0xFFull << 8;
constexpr Bitboard Rank7 = 0xFFull << 48;

constexpr int sq(int file, int rank) { return rank * 8 + file; }
constexpr Bitboard squares(std::initializer_list<int> list) {
  Bitboard b = 0;
  for (int s : list) b |= Bitboard{1} << s;
  return b;
}

// The two corners a king may shelter in once castling is gone.
constexpr Bitboard WhiteShortCorner = squares({sq(6, 0), sq(7, 0), sq(6, 1), sq(7, 1)});
constexpr Bitboard WhiteLongCorner = squares({sq(0, 0), sq(1, 0), sq(2, 0), sq(0, 1), sq(1, 1)});
constexpr Bitboard BlackShortCorner = squares({sq(6, 7), sq(7, 7), sq(6, 6), sq(7, 6)});
constexpr Bitboard BlackLongCorner = squares({sq(0, 7), sq(1, 7), sq(2, 7), sq(0, 6), sq(1, 6)});

// Everything that differs between the two kings; the rest is one computation.
struct KingSide {
  int colour;
  int enemy;
  int forward;            // +8 or -8
  int homeRank;           // 0 or 7
  int shelterRanks[2];    // ranks on which the king's own shield counts
  int gSquare, bSquare;   // g1/b1 or g8/b8
  int gPawn, bPawn;       // g2/b2 or g7/b7
  Bitboard gColour, bColour;  // square colour of gPawn and bPawn
  Bitboard enemyRookRank;     // second or seventh rank
  int queenLimitRank;     // queen beyond this rank counts as developed early
  Bitboard shortCorner, longCorner;
};

constexpr KingSide WhiteKing{.colour = White,
                             .enemy = Black,
                             .forward = 8,
                             .homeRank = 0,
                             .shelterRanks = {0, 3},
                             .gSquare = sq(6, 0),
                             .bSquare = sq(1, 0),
                             .gPawn = sq(6, 1),
                             .bPawn = sq(1, 1),
                             .gColour = LightSquares,
                             .bColour = DarkSquares,
                             .enemyRookRank = Rank2,
                             .queenLimitRank = 1,
                             .shortCorner = WhiteShortCorner,
                             .longCorner = WhiteLongCorner};
constexpr KingSide BlackKing{.colour = Black,
                             .enemy = White,
                             .forward = -8,
                             .homeRank = 7,
                             .shelterRanks = {4, 7},
                             .gSquare = sq(6, 7),
                             .bSquare = sq(1, 7),
                             .gPawn = sq(6, 6),
                             .bPawn = sq(1, 6),
                             .gColour = DarkSquares,
                             .bColour = LightSquares,
                             .enemyRookRank = Rank7,
                             .queenLimitRank = 6,
                             .shortCorner = BlackShortCorner,
                             .longCorner = BlackLongCorner};

Bitboard ahead(const KingSide& side, int s) { return side.colour == White ? RayN[s] : RayS[s]; }

// Own pawns on the three files around `k`, `ranks` ranks in front.
int pawnPattern(const Position& p, const KingSide& side, int k, int ranks) {
  const int rank = rankOf(k) + (side.colour == White ? ranks : -ranks);
  if (rank < 0 || rank > 7) return 0;
  const Bitboard own = p.pieceBB[side.colour][Pawn];
  const int f = fileOf(k);
  int pattern = 0;
  if (f > 0 && (own & SquareBit[sq(f - 1, rank)])) pattern |= 1;
  if (own & SquareBit[sq(f, rank)]) pattern |= 2;
  if (f < 7 && (own & SquareBit[sq(f + 1, rank)])) pattern |= 4;
  return pattern;
}

int shield(const Position& p, const KingSide& side, int k) {
  const Bitboard enemyPawns = p.pieceBB[side.enemy][Pawn];
  const int f = fileOf(k);
  int open = 0;
  if (f > 0 && !(ahead(side, k - 1) & enemyPawns)) open |= 1;
  if (!(ahead(side, k) & enemyPawns)) open |= 2;
  if (f < 7 && !(ahead(side, k + 1) & enemyPawns)) open |= 4;
  return ShieldNear[pawnPattern(p, side, k, 1)] + ShieldMid[pawnPattern(p, side, k, 2)] +
         ShieldFar[pawnPattern(p, side, k, 3)] + OpenNearKing[open];
}

// Without the pawn in front of the fianchetto square the bishop has to fill the hole.
int fianchetto(const Position& p, const KingSide& side, int pawnSquare, Bitboard colour) {
  if (p.pieceBB[side.colour][Pawn] & SquareBit[pawnSquare]) return 0;
  int adjust = 0;
  if (!(p.pieceBB[side.colour][Bishop] & SquareBit[pawnSquare])) adjust -= 1;
  if (!(p.pieceBB[side.colour][Bishop] & colour)) adjust -= 3;
  if (p.pieceBB[side.enemy][Bishop] & colour) adjust -= 4;
  return adjust;
}

bool onShelterRank(const KingSide& side, int k) {
  return rankOf(k) >= side.shelterRanks[0] && rankOf(k) <= side.shelterRanks[1];
}

// Enemy-attacked squares among the five in front of and beside the king.
int zoneAttacks(const Position& p, const KingSide& side, int k) {
  const int f = fileOf(k);
  int targets[5];
  int n = 0;
  targets[n++] = k + side.forward;
  if (f < 7) {
    targets[n++] = k + side.forward + 1;
    targets[n++] = k + 1;
  }
  if (f > 0) {
    targets[n++] = k + side.forward - 1;
    targets[n++] = k - 1;
  }
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (attackedBy(p, side.enemy, targets[i])) ++count;
  return count;
}

int kingSafety(const Evaluation& e, const KingSide& side) {
  const Position& p = *e.position;
  const int k = static_cast<int>(p.slotSquare[side.colour][0] & 63);
  const int opponentClass = side.colour == White ? e.phaseB : e.phaseW;
  const int scale = KingSafetyScale[opponentClass];

  if (opponentClass <= 1) {
    int value = KingCentre[side.colour == White ? k : 63 - k];
    if (rankOf(k) == side.homeRank && (p.pieceBB[side.enemy][Rook] & side.enemyRookRank)) value -= 18;
    return value;
  }

  const unsigned rights = side.colour == White ? p.castle & 3 : (p.castle >> 2) & 3;
  const int current = onShelterRank(side, k) ? shield(p, side, k) : 0;
  if (rights) {
    int best = -10000;
    if (rights & 1) best = shield(p, side, side.gSquare) + fianchetto(p, side, side.gPawn, side.gColour);
    if (rights & 2) {
      const int longSide = shield(p, side, side.bSquare) + fianchetto(p, side, side.bPawn, side.bColour);
      if (longSide > best) best = longSide;
    }
    if (current > best) best = current;
    // Slot 7 is the original queen; out early while the king still waits to castle.
    if (slotLive(p, side.colour, 7) && p.slotType[side.colour][7] == Queen) {
      const int queenRank = rankOf(static_cast<int>(p.slotSquare[side.colour][7] & 63));
      const bool out = side.colour == White ? queenRank > side.queenLimitRank : queenRank < side.queenLimitRank;
      if (out) best -= 18;
    }
    return best * scale;
  }

  int value = current;
  const Bitboard kingBit = SquareBit[k];
  const Bitboard rooks = p.pieceBB[side.colour][Rook];
  if ((kingBit & side.shortCorner) && !(rooks & side.shortCorner))
    value += 12 + fianchetto(p, side, side.gPawn, side.gColour);
  else if ((kingBit & side.longCorner) && !(rooks & side.longCorner))
    value += 9 + fianchetto(p, side, side.bPawn, side.bColour);
  else
    value -= 33;
  // On the far rank there is no square in front of it.
  if (rankOf(k) != 7 - side.homeRank) value += KingZone[zoneAttacks(p, side, k)];
  return value * scale;
}

}  // namespace

int kingSafetyWhite(const Evaluation& e) { return kingSafety(e, WhiteKing); }
int kingSafetyBlack(const Evaluation& e) { return kingSafety(e, BlackKing); }
