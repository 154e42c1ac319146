#pragma once
// Attack tests. The result is an attack code: 0 none, 1 pawn or king,
// 2 knight, 3/4 rook or queen from below/above, 5/6 bishop or queen from below/above.

#include "board/position.h"

int attackedBy(const Position& position, int colour, int square);
// Attack code on the king of `colour`.
int inCheck(const Position& position, int colour);

// Nearest-piece test along a ray towards lower squares: true when the nearest
// occupied square of a | b inside `ray` belongs to a.
inline bool nearestIs(Bitboard a, Bitboard b, Bitboard ray) { return (a & ray) > (b & ray); }
