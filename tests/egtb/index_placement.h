#pragma once
// Placements of a class's men for the numbering tests: the men of the class
// name, square checks, a plain attack test and the board symmetries.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "egtb/class_table.h"

struct PlacementMan {
  int colour;  // 0 the table's White (first list), 1 Black
  int type;    // 0 pawn, 1 knight, 2 bishop, 3 rook, 4 queen, 5 king
  int slot;    // slot in the colour's piece list
};

// Kings first, then each side's men in list-slot order.
inline std::vector<PlacementMan> menOfClass(int classNumber) {
  int counts[10];
  tbCountsOfName(EgtbClasses[classNumber].name, counts);
  std::vector<PlacementMan> men = {{0, 5, EgtbKingSlot}, {1, 5, EgtbKingSlot}};
  for (int colour = 0; colour < 2; ++colour) {
    for (int type = 0; type < 5; ++type) {
      for (int i = 0; i < counts[colour * 5 + type]; ++i) men.push_back({colour, type, type * 3 + i});
    }
  }
  return men;
}

inline bool placementAdjacent(int a, int b) {
  int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

// Whether `colour`'s men attack `target`; `squares` parallel to `men`.
inline bool placementAttacks(const std::vector<PlacementMan>& men, const int* squares, int colour, int target) {
  std::uint64_t occupied = 0;
  for (size_t i = 0; i < men.size(); ++i) occupied |= std::uint64_t{1} << squares[i];
  for (size_t i = 0; i < men.size(); ++i) {
    if (men[i].colour != colour) continue;
    int from = squares[i];
    int df = (target & 7) - (from & 7), dr = (target >> 3) - (from >> 3);
    int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    switch (men[i].type) {
      case 0:
        if (adf == 1 && dr == (colour == 0 ? 1 : -1)) return true;
        break;
      case 1:
        if ((adf == 1 && adr == 2) || (adf == 2 && adr == 1)) return true;
        break;
      case 5:
        if (adf <= 1 && adr <= 1 && (adf | adr)) return true;
        break;
      default: {
        bool straight = (df == 0) != (dr == 0);
        bool diagonal = adf == adr && adf != 0;
        int type = men[i].type;
        if (!((straight && type != 2) || (diagonal && type != 3))) break;
        int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
        int s = from + sf + 8 * sr;
        bool clear = true;
        for (; s != target; s += sf + 8 * sr) {
          if (occupied & (std::uint64_t{1} << s)) {
            clear = false;
            break;
          }
        }
        if (clear) return true;
      }
    }
  }
  return false;
}

// The eight board symmetries as square maps: bit 0 file mirror, bit 1 rank
// mirror, bit 2 diagonal reflection.
inline int placementTransform(int square, int symmetry) {
  int f = square & 7, r = square >> 3;
  if (symmetry & 1) f = 7 - f;
  if (symmetry & 2) r = 7 - r;
  if (symmetry & 4) std::swap(f, r);
  return r * 8 + f;
}

// The position under one symmetry as a number: like men sorted, en passant square last.
inline std::uint64_t placementCode(const std::vector<PlacementMan>& men, const int* squares, int ep, int symmetry) {
  std::uint64_t code = 0;
  size_t i = 0;
  while (i < men.size()) {
    size_t j = i;
    int group[3];
    int n = 0;
    while (j < men.size() && n < 3 && men[j].colour == men[i].colour && men[j].type == men[i].type) {
      group[n++] = placementTransform(squares[j], symmetry);
      ++j;
    }
    for (int a = 1; a < n; ++a) {
      for (int b = a; b > 0 && group[b] < group[b - 1]; --b) std::swap(group[b], group[b - 1]);
    }
    for (int k = 0; k < n; ++k) code = code * 64 + static_cast<std::uint64_t>(group[k]);
    i = j;
  }
  return code * 128 + static_cast<std::uint64_t>(ep == EgtbNoEnPassant ? 127 : placementTransform(ep, symmetry));
}

// The least code over the class's symmetries (file mirror for pawnful classes, all eight otherwise).
inline std::uint64_t placementCanonical(const std::vector<PlacementMan>& men, const int* squares, int ep,
                                        bool pawnful) {
  std::uint64_t best = ~std::uint64_t{0};
  for (int symmetry = 0; symmetry < 8; ++symmetry) {
    if (pawnful && symmetry > 1) break;
    best = std::min(best, placementCode(men, squares, ep, symmetry));
  }
  return best;
}

inline void placementLists(const std::vector<PlacementMan>& men, const int* squares, EgtbPieceList& first,
                           EgtbPieceList& second) {
  first = EgtbPieceList{};
  second = EgtbPieceList{};
  for (size_t i = 0; i < men.size(); ++i) (men[i].colour == 0 ? first : second).squares[men[i].slot] = squares[i];
}
