/*
 * Builds, for both colours, the squares attacked by each kind of piece, plus the squares attacked
 * at least twice by minor pieces, rooks or queens. Knights and bishops share one pair of layers,
 * and `any` joins the single layers of all kinds.
 */
#include "eval/attack_maps.h"

#include <bit>

#include "board/sliders.h"
#include "board/tables.h"

namespace {


// Adds one piece's attacks to the once and twice layers of its kind.
inline void layer(Bitboard attacks, Bitboard& once, Bitboard& twice) {
  // Must run before `once` takes in the new attacks, or each square would count as attacked twice.
  twice |= once & attacks;
  once |= attacks;
}

}  // namespace

void mapAttacks(const Position& p, AttackMaps& m) {
  const Bitboard occ = occupied(p);
  for (int c = White; c <= Black; ++c) {
    const Bitboard* own = p.pieceBB[c];
    const Bitboard pawns = own[Pawn];
    m.pawn[c] = c == White ? ((pawns & ~FileA) << 7) | ((pawns & ~FileH) << 9)
                           : ((pawns & ~FileH) >> 7) | ((pawns & ~FileA) >> 9);
    Bitboard king = 0, minor = 0, minor2 = 0, rook = 0, rook2 = 0, queen = 0, queen2 = 0;
    for (Bitboard b = own[King]; b; b &= b - 1) king |= KingAttacks[std::countr_zero(b)];
    for (Bitboard b = own[Knight]; b; b &= b - 1) layer(KnightAttacks[std::countr_zero(b)], minor, minor2);
    for (Bitboard b = own[Bishop]; b; b &= b - 1) layer(bishopAttacks(occ, std::countr_zero(b)), minor, minor2);
    for (Bitboard b = own[Rook]; b; b &= b - 1) layer(rookAttacks(occ, std::countr_zero(b)), rook, rook2);
    for (Bitboard b = own[Queen]; b; b &= b - 1) {
      const int s = std::countr_zero(b);
      // Own rooks are lifted off the lines and own bishops off the diagonals, so the queen also
      // attacks through them.
      layer(rookAttacks(occ & ~own[Rook], s) | bishopAttacks(occ & ~own[Bishop], s), queen, queen2);
    }
    m.king[c] = king;
    m.minor[c] = minor;
    m.minor2[c] = minor2;
    m.rook[c] = rook;
    m.rook2[c] = rook2;
    m.queen[c] = queen;
    m.queen2[c] = queen2;
    m.any[c] = m.pawn[c] | king | minor | rook | queen;
  }
}
