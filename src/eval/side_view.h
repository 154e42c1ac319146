#pragma once
// The board as one colour sees it, so that each term is written once for both
// sides: Black reads the square tables at 63 - s and walks towards rank 1.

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
