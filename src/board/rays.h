#pragma once
// The eight ray directions and the first occupied square along a ray.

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
