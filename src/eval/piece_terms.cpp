/*
 * Values knights, bishops, rooks, queens and the king for one colour, from square tables, forward
 * mobility, open files and threats. pieceTerms walks the bitboards and sums a whole side, while
 * pieceTerm values a single slot; both go through the same helpers, so a new term belongs in a
 * helper or in both callers. Threats come from the enemy's attack maps, which must already match
 * the position.
 */
#include <array>
#include <bit>

#include "board/sliders.h"
#include "board/tables.h"
#include "eval/evaluation.h"
#include "eval/side_view.h"

namespace {

// White's view; Black reads entry 63 - s.
constexpr int KnightSquare[64] = {
    0, -9, 3,  3,  3,  3,  -9, 0,  //
    0, 3,  6,  9,  9,  6,  3,  0,  //
    0, 7,  12, 12, 12, 12, 7,  0,  //
    3, 7,  12, 18, 18, 12, 7,  3,  //
    3, 7,  18, 18, 18, 18, 7,  3,  //
    7, 10, 18, 18, 18, 18, 10, 7,  //
    3, 7,  18, 18, 18, 18, 7,  3,  //
    0, 3,  7,  15, 15, 7,  3,  0,  //
};
constexpr int BishopSquare[64] = {
    2, 0, -6, 0,  0,  -6, 0, 2,  //
    0, 7, 7,  2,  2,  7,  7, 0,  //
    0, 5, 7,  5,  5,  7,  5, 0,  //
    0, 5, 5,  10, 10, 5,  5, 0,  //
    0, 7, 9,  12, 12, 9,  7, 0,  //
    0, 2, 12, 6,  6,  12, 2, 0,  //
    0, 5, 5,  2,  2,  5,  5, 0,  //
    2, 0, 0,  0,  0,  0,  0, 2,  //
};
// The seventh row is the seventh rank, where a rook earns 15 to 21, more than on the last rank.
constexpr int RookSquare[64] = {
    0,  1,  3,  3,  3,  3,  1,  0,   //
    0,  1,  3,  3,  3,  3,  1,  0,   //
    0,  3,  4,  4,  4,  4,  3,  0,   //
    1,  4,  6,  7,  7,  6,  4,  1,   //
    1,  6,  7,  9,  9,  7,  6,  1,   //
    3,  7,  9,  9,  9,  9,  7,  3,   //
    15, 21, 21, 21, 21, 21, 21, 15,  //
    4,  12, 12, 15, 15, 12, 12, 4,   //
};
constexpr int QueenSquare[64] = {
    0, 0,  1,  1,  1,  1,  0,  0,  //
    0, 1,  3,  3,  3,  3,  1,  0,  //
    0, 3,  4,  4,  4,  4,  3,  0,  //
    1, 4,  6,  7,  7,  6,  4,  1,  //
    1, 6,  7,  9,  9,  7,  6,  1,  //
    3, 7,  9,  12, 12, 9,  7,  3,  //
    4, 12, 12, 12, 12, 12, 12, 4,  //
    1, 3,  3,  3,  3,  3,  3,  1,  //
};

// Indexed by the count of forward jumps not blocked by own pieces, at most four.
constexpr int KnightMobility[5] = {-24, -12, 0, 4, 8};
// Indexed by forward squares. Each diagonal step uses up one of the seven other files, so the
// count cannot pass 7.
constexpr int BishopMobility[8] = {-24, -6, 0, 2, 4, 6, 6, 6};
// Indexed by the opponent's material class: 18 when few enemy pieces are left, 6 when most are on.
constexpr int RookOpen[4] = {18, 12, 9, 6};
constexpr int RookHalfOpen[4] = {6, 4, 3, 2};

// The squares ahead of s on both neighbouring files, by colour.
using SquareSets = std::array<std::array<Bitboard, 64>, 2>;
constexpr SquareSets makeChasers() {
  SquareSets t{};
  // For White on e4 this gives d5 to d8 and f5 to f8. The file tests keep an a-file or h-file
  // square from wrapping to the far edge of the board.
  for (int colour = White; colour <= Black; ++colour)
    for (int s = 0; s < 64; ++s)
      t[colour][s] = (fileOf(s) > 0 ? aheadOf(colour, s - 1) : 0) | (fileOf(s) < 7 ? aheadOf(colour, s + 1) : 0);
  return t;
}
constexpr SquareSets Chasers = makeChasers();

// A piece counts as threatened when the opponent's attack word exceeds one
// attacker of its own kind (attack_maps.h).
int knightTerm(const Position& p, int colour, int s, bool threatened) {
  const int m = tableSquare(colour, s);
  // With no chaser the table value counts three times in all: a White knight on d5 gets 18 + 30
  // and then 36 more, while on b1 the -9 becomes -27.
  int term = KnightSquare[m] + 30;
  if (threatened) term -= 6;
  // Forward jumps: two ranks ahead one file aside, one rank ahead two files aside.
  term += KnightMobility[std::popcount(KnightAttacks[s] & RanksAhead[colour][s] & ~p.pieceBB[colour][0])];
  // No enemy pawn can ever drive it away.
  if (!(Chasers[colour][s] & p.pieceBB[colour ^ 1][Pawn])) term += 2 * KnightSquare[m];
  return term;
}

int bishopTerm(const Position& p, int colour, int s, bool threatened) {
  int term = BishopSquare[tableSquare(colour, s)] + 36;
  if (threatened) term -= 6;
  // Only own pieces stop the two forward walks.
  const Bitboard own = p.pieceBB[colour][0];
  // With only own pieces as occupancy, the walk passes through enemy pieces and counts squares
  // beyond them; ~own drops the piece that stops it. A White bishop on c1 behind pawns on b2 and
  // d2 has 0 squares and loses 24; with d2 free and the diagonal clear of own pieces it has 5 and
  // gains 6.
  return term + BishopMobility[std::popcount(bishopAttacks(own, s) & RanksAhead[colour][s] & ~own)];
}

int rookTerm(const Position& p, int colour, int s, bool threatened, int opponentClass) {
  int term = RookSquare[tableSquare(colour, s)];
  // Only the squares in front count, so a White rook on e4 with its own pawn on e2 still has an
  // open file if e5 to e8 hold no pawn.
  const Bitboard file = aheadOf(colour, s);
  if (!(file & (p.pieceBB[White][Pawn] | p.pieceBB[Black][Pawn])))
    term += RookOpen[opponentClass];
  else if (!(file & p.pieceBB[colour][Pawn]))
    term += RookHalfOpen[opponentClass];
  if (threatened) term -= 9;
  return term;
}

int queenTerm(int colour, int s, bool threatened) {
  int term = QueenSquare[tableSquare(colour, s)];
  if (threatened) term -= 12;
  return term;
}

}  // namespace

// The slot must be live, as only its type is tested here; pawns and other types give 0.
int pieceTerm(const Evaluation& e, int colour, int slot) {
  const Position& p = *e.position;
  const int enemy = colour ^ 1;
  const int s = static_cast<int>(p.slotSquare[colour][slot] & 63);
  const int opponentClass = isWhite(colour) ? e.phaseB : e.phaseW;
  const AttackMaps& a = e.attacks;
  const Bitboard at = SquareBit[s];
  switch (p.slotType[colour][slot]) {
    case King: {
      int term = isWhite(colour) ? kingSafetyWhite(e) : kingSafetyBlack(e);
      // Taken after king safety has been scaled, so an attacked king costs 24 whatever the
      // opponent's material.
      if (a.any[enemy] & at) term -= 24;
      return term;
    }
    case Knight: return knightTerm(p, colour, s, (beyondMinor(a, enemy) & at) != 0);
    case Bishop: return bishopTerm(p, colour, s, (beyondMinor(a, enemy) & at) != 0);
    case Rook: return rookTerm(p, colour, s, (beyondRook(a, enemy) & at) != 0, opponentClass);
    case Queen: return queenTerm(colour, s, (beyondQueen(a, enemy) & at) != 0);
    default: return 0;
  }
}

int pieceTerms(const Evaluation& e, int colour) {
  const Position& p = *e.position;
  const int enemy = colour ^ 1;
  // The class of the other side: White's rooks are weighed by Black's remaining pieces.
  const int opponentClass = isWhite(colour) ? e.phaseB : e.phaseW;
  const AttackMaps& a = e.attacks;
  const Bitboard* own = p.pieceBB[colour];
  int sum = 0;
  if (own[King]) {
    sum += isWhite(colour) ? kingSafetyWhite(e) : kingSafetyBlack(e);
    if (a.any[enemy] & own[King]) sum -= 24;
  }
  // One enemy pawn is enough, or a minor backed by a second attacker; a lone bishop, rook or queen
  // is not. Whether the piece is defended plays no part.
  const Bitboard minorThreats = beyondMinor(a, enemy);
  for (Bitboard b = own[Knight]; b; b &= b - 1) {
    const int s = std::countr_zero(b);
    sum += knightTerm(p, colour, s, (minorThreats & SquareBit[s]) != 0);
  }
  for (Bitboard b = own[Bishop]; b; b &= b - 1) {
    const int s = std::countr_zero(b);
    sum += bishopTerm(p, colour, s, (minorThreats & SquareBit[s]) != 0);
  }
  // Here a single minor is enough, while a single rook needs a second rook, a queen or the king
  // beside it.
  const Bitboard rookThreats = beyondRook(a, enemy);
  for (Bitboard b = own[Rook]; b; b &= b - 1) {
    const int s = std::countr_zero(b);
    sum += rookTerm(p, colour, s, (rookThreats & SquareBit[s]) != 0, opponentClass);
  }
  // Any pawn, minor or rook threatens a queen; an enemy queen does so only with another queen or
  // the king in support.
  const Bitboard queenThreats = beyondQueen(a, enemy);
  for (Bitboard b = own[Queen]; b; b &= b - 1) {
    const int s = std::countr_zero(b);
    sum += queenTerm(colour, s, (queenThreats & SquareBit[s]) != 0);
  }
  return sum;
}
