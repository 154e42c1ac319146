#include <array>
#include <bit>
#include <initializer_list>

#include "board/tables.h"
#include "eval/evaluation.h"
#include "eval/king_centre.h"
#include "eval/side_view.h"

namespace {

// 3-bit pawn patterns: bit 0 the file towards a, bit 1 the king's file, bit 2 towards h.
constexpr int ShieldNear[8] = {0, 8, 16, 24, 8, 16, 24, 32};
constexpr int ShieldMid[8] = {0, 6, 12, 18, 6, 12, 18, 24};
constexpr int ShieldFar[8] = {0, 2, 4, 6, 2, 4, 6, 8};
// Pattern of the same three files without enemy pawns ahead.
constexpr int OpenNearKing[8] = {0, -3, -9, -15, -3, -15, -15, -24};
constexpr int KingZone[6] = {0, 0, -3, -12, -36, -96};
constexpr int KingSafetyScale[4] = {0, 1, 2, 3};

constexpr int sq(int file, int rank) { return rank * 8 + file; }

// Squares given for White, turned over for Black.
constexpr Bitboard ownSquares(int colour, std::initializer_list<int> whiteSquares) {
  Bitboard b = 0;
  for (int s : whiteSquares) b |= Bitboard{1} << ownSquare(colour, s);
  return b;
}

constexpr Bitboard squareColour(int s) { return (LightSquares >> s) & 1 ? LightSquares : DarkSquares; }

// The squares that differ between the two kings; the rest is one computation.
struct KingSide {
  int colour;
  int enemy;
  int gSquare, bSquare;  // g1/b1 or g8/b8
  int gPawn, bPawn;      // g2/b2 or g7/b7
  // The two corners a king may shelter in once castling is gone.
  Bitboard shortCorner, longCorner;
};

constexpr KingSide kingSide(int colour) {
  return {colour,
          colour ^ 1,
          ownSquare(colour, sq(6, 0)),
          ownSquare(colour, sq(1, 0)),
          ownSquare(colour, sq(6, 1)),
          ownSquare(colour, sq(1, 1)),
          ownSquares(colour, {sq(6, 0), sq(7, 0), sq(6, 1), sq(7, 1)}),
          ownSquares(colour, {sq(0, 0), sq(1, 0), sq(2, 0), sq(0, 1), sq(1, 1)})};
}

// Pawn patterns of the three files around the king: f-1 (bit 0), f and f+1.
int shield(const Position& p, int colour, int k) {
  const Bitboard own = p.pieceBB[colour][Pawn];
  const int f = fileOf(k), rank = rankOf(k), step = isWhite(colour) ? 1 : -1;
  auto pattern = [&](int ranks) {
    const int row = rank + ranks * step;
    return row >= 0 && row <= 7 ? static_cast<int>(threeFiles(static_cast<unsigned>(own >> (8 * row)) & 0xFF, f)) : 0;
  };
  // Files without an enemy pawn ahead of the king's rank; bits off the board stay clear.
  constexpr unsigned OnBoard[8] = {6, 7, 7, 7, 7, 7, 7, 3};
  const unsigned blocked = threeFiles(filesOf(p.pieceBB[colour ^ 1][Pawn] & RanksAhead[colour][k]), f);
  const int open = static_cast<int>(~blocked & OnBoard[f]);
  return ShieldNear[pattern(1)] + ShieldMid[pattern(2)] + ShieldFar[pattern(3)] + OpenNearKing[open];
}

// Without the pawn in front of the fianchetto square the bishop has to fill the hole.
int fianchetto(const Position& p, const KingSide& side, int pawnSquare) {
  if (p.pieceBB[side.colour][Pawn] & SquareBit[pawnSquare]) return 0;
  const Bitboard colour = squareColour(pawnSquare);
  int adjust = 0;
  if (!(p.pieceBB[side.colour][Bishop] & SquareBit[pawnSquare])) adjust -= 1;
  if (!(p.pieceBB[side.colour][Bishop] & colour)) adjust -= 3;
  if (p.pieceBB[side.enemy][Bishop] & colour) adjust -= 4;
  return adjust;
}

// The five squares in front of and beside a king, by colour and king square
// (empty where there is no rank in front).
constexpr std::array<std::array<Bitboard, 64>, 2> makeKingZones() {
  std::array<std::array<Bitboard, 64>, 2> zones{};
  for (int colour = White; colour <= Black; ++colour)
    for (int k = 0; k < 64; ++k) {
      if (relativeRank(colour, k) == 7) continue;
      const int f = fileOf(k), front = k + forward(colour);
      Bitboard zone = Bitboard{1} << front;
      if (f < 7) zone |= Bitboard{1} << (front + 1) | Bitboard{1} << (k + 1);
      if (f > 0) zone |= Bitboard{1} << (front - 1) | Bitboard{1} << (k - 1);
      zones[colour][k] = zone;
    }
  return zones;
}
constexpr std::array<std::array<Bitboard, 64>, 2> KingZones = makeKingZones();

int kingSafety(const Evaluation& e, const KingSide& side) {
  const Position& p = *e.position;
  const int k = static_cast<int>(p.slotSquare[side.colour][0] & 63);
  const int opponentClass = isWhite(side.colour) ? e.phaseB : e.phaseW;
  const int scale = KingSafetyScale[opponentClass];

  if (opponentClass <= 1) {
    int value = KingCentre[tableSquare(side.colour, k)];
    const Bitboard secondRank = Bitboard{0xFF} << (8 * rankOf(ownSquare(side.colour, sq(0, 1))));
    if (relativeRank(side.colour, k) == 0 && (p.pieceBB[side.enemy][Rook] & secondRank)) value -= 18;
    return value;
  }

  const unsigned rights = isWhite(side.colour) ? p.castle & 3 : (p.castle >> 2) & 3;
  const int current = relativeRank(side.colour, k) <= 3 ? shield(p, side.colour, k) : 0;
  if (rights) {
    int best = -10000;
    if (rights & 1) best = shield(p, side.colour, side.gSquare) + fianchetto(p, side, side.gPawn);
    if (rights & 2) {
      const int longSide = shield(p, side.colour, side.bSquare) + fianchetto(p, side, side.bPawn);
      if (longSide > best) best = longSide;
    }
    if (current > best) best = current;
    // Slot 7 is the original queen; out early while the king still waits to castle.
    if (slotLive(p, side.colour, 7) && p.slotType[side.colour][7] == Queen &&
        relativeRank(side.colour, static_cast<int>(p.slotSquare[side.colour][7] & 63)) > 1)
      best -= 18;
    return best * scale;
  }

  int value = current;
  const Bitboard kingBit = SquareBit[k];
  const Bitboard rooks = p.pieceBB[side.colour][Rook];
  if ((kingBit & side.shortCorner) && !(rooks & side.shortCorner))
    value += 12 + fianchetto(p, side, side.gPawn);
  else if ((kingBit & side.longCorner) && !(rooks & side.longCorner))
    value += 9 + fianchetto(p, side, side.bPawn);
  else
    value -= 33;
  // On the far rank there is no square in front of it.
  if (relativeRank(side.colour, k) != 7)
    value += KingZone[std::popcount(KingZones[side.colour][k] & e.attacks.any[side.enemy])];
  return value * scale;
}

constexpr KingSide WhiteKing = kingSide(White);
constexpr KingSide BlackKing = kingSide(Black);

}  // namespace

int kingSafetyWhite(const Evaluation& e) { return kingSafety(e, WhiteKing); }
int kingSafetyBlack(const Evaluation& e) { return kingSafety(e, BlackKing); }
