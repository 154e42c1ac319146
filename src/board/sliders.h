#pragma once
// The squares a rook or bishop reaches, found line by line: the occupancy of
// the six inner squares of a line is gathered into six bits by one multiply
// and looked up in a small table of that line's attacks.

#include <array>
#include <cstdint>

#include "board/tables.h"

namespace sliders_detail {

constexpr Bitboard FileB = FileA << 1;
// Gathers the inner squares of a diagonal (files b..g) into the top six bits.
constexpr int gatherDiagonal(Bitboard lineOccupancy) { return static_cast<int>((lineOccupancy * FileB) >> 58); }
// Gathers a2..a7 of the a-file into six bits.
constexpr Bitboard MainDiagonal = 0x8040201008040201ull;
constexpr int gatherFile(Bitboard aFileOccupancy) {
  return static_cast<int>((((aFileOccupancy & FileA) >> 8) * MainDiagonal) >> 58);
}

// Attacks along one line of eight squares from position `at`, with the inner
// squares 1..6 occupied as the bits of `inner`.
constexpr unsigned lineAttacks(int at, int inner) {
  const unsigned occ = static_cast<unsigned>(inner) << 1;
  unsigned set = 0;
  for (int i = at + 1; i < 8; ++i) {
    set |= 1u << i;
    if (occ >> i & 1) break;
  }
  for (int i = at - 1; i >= 0; --i) {
    set |= 1u << i;
    if (occ >> i & 1) break;
  }
  return set;
}

using LineTable = std::array<std::array<Bitboard, 64>, 8>;

// [file][inner occupancy]: the rank attacks repeated on every rank.
constexpr LineTable makeRankFill() {
  LineTable t{};
  for (int f = 0; f < 8; ++f)
    for (int o = 0; o < 64; ++o) t[f][o] = lineAttacks(f, o) * FileA;
  return t;
}

// [rank][gathered occupancy]: the attacks on the a-file from (a, rank).
constexpr LineTable makeFileAttacks() {
  LineTable t{};
  for (int r = 0; r < 8; ++r)
    for (int o = 0; o < 64; ++o) {
      Bitboard occ = 0, set = 0;
      for (int i = 0; i < 6; ++i)
        if (o >> i & 1) occ |= Bitboard{1} << (8 * (i + 1));
      for (int i = 0; i < 8; ++i)
        if (lineAttacks(r, o) >> i & 1) set |= Bitboard{1} << (8 * i);
      t[r][gatherFile(occ)] = set;
    }
  return t;
}

constexpr tables_detail::Table unite(const tables_detail::Table& a, const tables_detail::Table& b) {
  tables_detail::Table t{};
  for (int s = 0; s < 64; ++s) t[s] = a[s] | b[s];
  return t;
}

// True when the gathering multiplies send every inner occupancy to its own index.
constexpr bool gatheringIsExact() {
  for (int o = 0; o < 64; ++o) {
    Bitboard file = 0, diagonal = 0;
    for (int i = 0; i < 6; ++i)
      if (o >> i & 1) {
        file |= Bitboard{1} << (8 * (i + 1));
        diagonal |= Bitboard{1} << (9 * (i + 1));
      }
    if (gatherDiagonal(diagonal) != o) return false;
    for (int p = 0; p < o; ++p) {
      Bitboard other = 0;
      for (int i = 0; i < 6; ++i)
        if (p >> i & 1) other |= Bitboard{1} << (8 * (i + 1));
      if (gatherFile(other) == gatherFile(file)) return false;
    }
  }
  return true;
}
static_assert(gatheringIsExact());

}  // namespace sliders_detail

inline constexpr sliders_detail::LineTable RankFill = sliders_detail::makeRankFill();
inline constexpr sliders_detail::LineTable AFileAttacks = sliders_detail::makeFileAttacks();
inline constexpr tables_detail::Table Diagonal = sliders_detail::unite(RayNE, RaySW);
inline constexpr tables_detail::Table AntiDiagonal = sliders_detail::unite(RayNW, RaySE);

inline constexpr tables_detail::Table RankOf = sliders_detail::unite(RayE, RayW);

inline Bitboard rookAttacks(Bitboard occ, int s) {
  const int f = fileOf(s);
  // A rank gathers like a diagonal: one square on each file.
  const Bitboard rank = RankOf[s] & RankFill[f][sliders_detail::gatherDiagonal(occ & RankOf[s])];
  const Bitboard file = AFileAttacks[rankOf(s)][sliders_detail::gatherFile(occ >> f)] << f;
  return rank | file;
}

inline Bitboard bishopAttacks(Bitboard occ, int s) {
  const int f = fileOf(s);
  const Bitboard d = Diagonal[s], a = AntiDiagonal[s];
  return (d & RankFill[f][sliders_detail::gatherDiagonal(occ & d)]) |
         (a & RankFill[f][sliders_detail::gatherDiagonal(occ & a)]);
}
