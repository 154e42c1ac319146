#pragma once
// The eight ray directions, the first occupied square along a ray and the
// squares a slider reaches.

#include <array>
#include <bit>

#include "board/tables.h"

enum Direction { W, E, S, N, SE, NW, SW, NE };
inline constexpr int DirStep[8] = {-1, 1, -8, 8, -7, 7, -9, 9};
inline constexpr std::array<tables_detail::Table, 8> Rays = {RayW, RayE, RayS, RayN, RaySE, RayNW, RaySW, RayNE};
inline constexpr const tables_detail::Table* DirRay[8] = {&Rays[W], &Rays[E], &Rays[S], &Rays[N],
                                                          &Rays[SE], &Rays[NW], &Rays[SW], &Rays[NE]};

constexpr bool towardsLower(Direction d) { return DirStep[d] < 0; }

// First occupied square along the ray from s, or -1.
inline int firstBlocker(Bitboard occ, int s, Direction d) {
  const Bitboard b = occ & Rays[d][s];
  if (!b) return -1;
  return towardsLower(d) ? 63 - std::countl_zero(b) : std::countr_zero(b);
}

// The squares along the ray from s up to and including the first occupied one.
// A ray towards lower squares is empty from a1 and one towards higher squares
// from h8, so those corners serve as blockers when none is found.
template <Direction D>
inline Bitboard rayAttacks(Bitboard occ, int s) {
  const Bitboard ray = Rays[D][s];
  if constexpr (towardsLower(D)) return ray & ~Rays[D][63 - std::countl_zero((occ & ray) | 1)];
  else return ray & ~Rays[D][std::countr_zero((occ & ray) | (Bitboard{1} << 63))];
}

inline Bitboard rookAttacks(Bitboard occ, int s) {
  return rayAttacks<W>(occ, s) | rayAttacks<E>(occ, s) | rayAttacks<S>(occ, s) | rayAttacks<N>(occ, s);
}
inline Bitboard bishopAttacks(Bitboard occ, int s) {
  return rayAttacks<SE>(occ, s) | rayAttacks<NW>(occ, s) | rayAttacks<SW>(occ, s) | rayAttacks<NE>(occ, s);
}
