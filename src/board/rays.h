#pragma once
// The eight ray directions and the first occupied square along a ray.

#include <bit>

#include "board/tables.h"

enum Direction { W, E, S, N, SE, NW, SW, NE };
inline constexpr int DirStep[8] = {-1, 1, -8, 8, -7, 7, -9, 9};
inline constexpr const tables_detail::Table* DirRay[8] = {&RayW, &RayE, &RayS, &RayN,
                                                          &RaySE, &RayNW, &RaySW, &RayNE};

// First occupied square along the ray from s, or -1.
inline int firstBlocker(Bitboard occ, int s, Direction d) {
  const Bitboard b = occ & (*DirRay[d])[s];
  if (!b) return -1;
  return DirStep[d] < 0 ? 63 - std::countl_zero(b) : std::countr_zero(b);
}
