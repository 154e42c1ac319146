#pragma once
// The squares each colour attacks, found once per evaluation and read by every
// term that asks whether a square is attacked, or how strongly.

#include "board/position.h"

struct AttackMaps {
  // By colour: the squares attacked by its pawns, its king, by at least one and
  // by at least two minor pieces, rooks and queens (a queen sees through its own
  // rooks and bishops, as the attack word counts it), and by any piece.
  Bitboard pawn[2], king[2], minor[2], minor2[2], rook[2], rook2[2], queen[2], queen2[2], any[2];
};

void mapAttacks(const Position& position, AttackMaps& maps);

// Where `colour`'s attack word (pawn 0x4000, minor 0x200, rook line 0x20, queen
// line 2, king 1) exceeds one minor piece (512), one rook line (32) and one queen line (2).
inline Bitboard beyondMinor(const AttackMaps& m, int colour) {
  return m.pawn[colour] | m.minor2[colour] | (m.minor[colour] & (m.rook[colour] | m.queen[colour] | m.king[colour]));
}
inline Bitboard beyondRook(const AttackMaps& m, int colour) {
  return m.pawn[colour] | m.minor[colour] | m.rook2[colour] | (m.rook[colour] & (m.queen[colour] | m.king[colour]));
}
inline Bitboard beyondQueen(const AttackMaps& m, int colour) {
  return m.pawn[colour] | m.minor[colour] | m.rook[colour] | m.queen2[colour] | (m.queen[colour] & m.king[colour]);
}
