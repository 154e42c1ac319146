/*
 * Fills 64-entry arrays, indexed by square, with the bitboards that move generation and pawn
 * evaluation look up. The builders in tables_detail work on file and rank separately, so a step
 * over the edge is dropped instead of wrapping to the other side. The constants at the end call
 * them during compilation; the united tables and the Black castling paths use constants defined
 * above them, so that order must stay.
 */
#pragma once
// Precomputed square tables, built at compile time.

#include <array>

#include "board/types.h"

namespace tables_detail {

using Table = std::array<Bitboard, 64>;

// Needs s in 0..63; a shift by 64 or more is undefined.
constexpr Bitboard bit(int s) { return Bitboard{1} << s; }

// Walks from s by (df, dr) until the edge.
constexpr Bitboard ray(int s, int df, int dr) {
  Bitboard b = 0;
  // Starting one step away keeps s itself out of the set, and a square at the edge gets an empty
  // ray. From a1 by (1, 1) the ray is 9, 18 and so on to 63.
  int f = fileOf(s) + df, r = rankOf(s) + dr;
  while (f >= 0 && f < 8 && r >= 0 && r < 8) {
    b |= bit(r * 8 + f);
    f += df;
    r += dr;
  }
  return b;
}

constexpr Table makeRay(int df, int dr) {
  Table t{};
  for (int s = 0; s < 64; ++s) t[s] = ray(s, df, dr);
  return t;
}

struct Step {
  int df, dr;
};

template <std::size_t N>
constexpr Table makeLeaper(const Step (&steps)[N]) {
  Table t{};
  for (int s = 0; s < 64; ++s)
    for (const Step& st : steps) {
      // For a knight on a1 two of the eight steps stay on the board: (1, 2) gives 17 and (2, 1)
      // gives 10.
      int f = fileOf(s) + st.df, r = rankOf(s) + st.dr;
      if (f >= 0 && f < 8 && r >= 0 && r < 8) t[s] |= bit(r * 8 + f);
    }
  return t;
}

constexpr Step KingSteps[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
constexpr Step KnightSteps[] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

constexpr Table makePawnAttacks(int dr) {
  Table t{};
  for (int s = 0; s < 64; ++s) {
    int r = rankOf(s) + dr;
    // A pawn has nothing to attack beyond the last rank, so those entries stay 0.
    if (r < 0 || r > 7) continue;
    if (fileOf(s) > 0) t[s] |= bit(r * 8 + fileOf(s) - 1);
    if (fileOf(s) < 7) t[s] |= bit(r * 8 + fileOf(s) + 1);
  }
  return t;
}

constexpr Table makeReversedBit() {
  Table t{};
  // Turns the board by half a circle: a1 maps to bit 63 and h8 to bit 0.
  for (int s = 0; s < 64; ++s) t[s] = bit(63 - s);
  return t;
}

constexpr Table makeSquareBit() {
  Table t{};
  for (int s = 0; s < 64; ++s) t[s] = bit(s);
  return t;
}

// The squares ahead on the pawn's own and neighbouring files, looking towards rank 8. For e2 these
// are d3 to f8, 18 squares.
constexpr Table makePassedMask() {
  Table t{};
  for (int s = 0; s < 64; ++s) {
    t[s] = ray(s, 0, 1);
    if (fileOf(s) > 0) t[s] |= ray(s - 1, 0, 1);
    if (fileOf(s) < 7) t[s] |= ray(s + 1, 0, 1);
  }
  return t;
}

constexpr int absDiff(int a, int b) { return a > b ? a - b : b - a; }

// The squares from which a king is close enough to catch a pawn on s, counting single pawn steps.
// A white pawn on a4 has 7 - 3 = 4 ranks to go, so its set is files a to e on ranks 4 to 8.
constexpr Table makePawnSquare(bool white) {
  Table t{};
  for (int s = 0; s < 64; ++s)
    for (int q = 0; q < 64; ++q) {
      int fd = absDiff(fileOf(q), fileOf(s));
      bool in = white ? (rankOf(q) >= rankOf(s) && fd <= 7 - rankOf(s))
                      : (rankOf(q) <= rankOf(s) && fd <= rankOf(s));
      if (in) t[s] |= bit(q);
    }
  return t;
}

constexpr Bitboard colourSquares(int parity) {
  Bitboard b = 0;
  for (int s = 0; s < 64; ++s)
    if ((fileOf(s) + rankOf(s)) % 2 == parity) b |= bit(s);
  return b;
}

constexpr Table unite(const Table& a, const Table& b, const Table& c, const Table& d) {
  Table t{};
  for (int s = 0; s < 64; ++s) t[s] = a[s] | b[s] | c[s] | d[s];
  return t;
}

}  // namespace tables_detail

inline constexpr tables_detail::Table SquareBit = tables_detail::makeSquareBit();
inline constexpr tables_detail::Table ReversedBit = tables_detail::makeReversedBit();
inline constexpr tables_detail::Table RayN = tables_detail::makeRay(0, 1);
inline constexpr tables_detail::Table RayS = tables_detail::makeRay(0, -1);
inline constexpr tables_detail::Table RayE = tables_detail::makeRay(1, 0);
inline constexpr tables_detail::Table RayW = tables_detail::makeRay(-1, 0);
inline constexpr tables_detail::Table RayNE = tables_detail::makeRay(1, 1);
inline constexpr tables_detail::Table RayNW = tables_detail::makeRay(-1, 1);
inline constexpr tables_detail::Table RaySE = tables_detail::makeRay(1, -1);
inline constexpr tables_detail::Table RaySW = tables_detail::makeRay(-1, -1);
inline constexpr tables_detail::Table RookRays = tables_detail::unite(RayN, RayS, RayE, RayW);
inline constexpr tables_detail::Table BishopRays = tables_detail::unite(RayNE, RayNW, RaySE, RaySW);
inline constexpr tables_detail::Table KingAttacks = tables_detail::makeLeaper(tables_detail::KingSteps);
inline constexpr tables_detail::Table KnightAttacks = tables_detail::makeLeaper(tables_detail::KnightSteps);
inline constexpr tables_detail::Table WhitePawnAttacks = tables_detail::makePawnAttacks(1);
inline constexpr tables_detail::Table BlackPawnAttacks = tables_detail::makePawnAttacks(-1);
inline constexpr tables_detail::Table PassedMask = tables_detail::makePassedMask();
inline constexpr tables_detail::Table WhitePawnSquare = tables_detail::makePawnSquare(true);
inline constexpr tables_detail::Table BlackPawnSquare = tables_detail::makePawnSquare(false);
inline constexpr Bitboard FileA = 0x0101010101010101ull;
inline constexpr Bitboard FileH = FileA << 7;
inline constexpr Bitboard Rank2 = Bitboard{0xFF} << 8;
inline constexpr Bitboard Rank7 = Bitboard{0xFF} << 48;
// a1 has file and rank 0, so the even sums are the dark squares.
inline constexpr Bitboard DarkSquares = tables_detail::colourSquares(0);
inline constexpr Bitboard LightSquares = tables_detail::colourSquares(1);
inline constexpr Bitboard WhiteShortPath = tables_detail::bit(5) | tables_detail::bit(6);
// The long path includes b1, which the rook crosses but the king does not.
inline constexpr Bitboard WhiteLongPath = tables_detail::bit(1) | tables_detail::bit(2) | tables_detail::bit(3);
inline constexpr Bitboard BlackShortPath = WhiteShortPath << 56;
inline constexpr Bitboard BlackLongPath = WhiteLongPath << 56;

