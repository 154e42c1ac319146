#pragma once
// The board as one colour sees it, so that each term is written once for both
// sides: Black reads the square tables at 63 - s and walks towards rank 1.

#include <array>

#include "board/position.h"
#include "board/tables.h"

constexpr bool isWhite(int colour) { return colour == White; }
// Index into a square table written for White.
constexpr int tableSquare(int colour, int s) { return isWhite(colour) ? s : 63 - s; }
// Rank counted from the colour's own first rank.
constexpr int relativeRank(int colour, int s) { return isWhite(colour) ? rankOf(s) : 7 - rankOf(s); }
// Square step towards the opponent.
constexpr int forward(int colour) { return isWhite(colour) ? 8 : -8; }
// The squares in front of s on its file, and behind it.
constexpr Bitboard aheadOf(int colour, int s) { return isWhite(colour) ? RayN[s] : RayS[s]; }
constexpr Bitboard behindOf(int colour, int s) { return isWhite(colour) ? RayS[s] : RayN[s]; }
// A square given for White, turned over for Black (files kept).
constexpr int ownSquare(int colour, int whiteSquare) { return isWhite(colour) ? whiteSquare : whiteSquare ^ 56; }

// No enemy pawn in front of it on its own or a neighbouring file; Black reads
// White's mask at 63 - s on the reversed bitboards.
inline bool passedPawn(const Position& p, int colour, int s) {
  const Bitboard enemyPawns = isWhite(colour) ? p.pieceBB[Black][Pawn] : p.reversedBB[White][Pawn];
  return (PassedMask[tableSquare(colour, s)] & enemyPawns) == 0;
}

// The squares on the ranks ahead of s, by colour.
constexpr std::array<std::array<Bitboard, 64>, 2> makeRanksAhead() {
  std::array<std::array<Bitboard, 64>, 2> t{};
  for (int s = 0; s < 64; ++s)
    for (int q = 0; q < 64; ++q) {
      if (rankOf(q) > rankOf(s)) t[White][s] |= Bitboard{1} << q;
      if (rankOf(q) < rankOf(s)) t[Black][s] |= Bitboard{1} << q;
    }
  return t;
}
inline constexpr std::array<std::array<Bitboard, 64>, 2> RanksAhead = makeRanksAhead();

// The files holding a piece of `b`, as eight bits (a-file = bit 0).
constexpr unsigned filesOf(Bitboard b) {
  b |= b >> 32;
  b |= b >> 16;
  b |= b >> 8;
  return static_cast<unsigned>(b & 0xFF);
}

// Bits of an eight-bit file set for the files f-1, f and f+1 (bit 0 = f-1; 0 off the board).
constexpr unsigned threeFiles(unsigned files, int f) { return ((files << 1) >> f) & 7; }
