#pragma once
// Fixed pseudo-random hash keys (splitmix64 at compile time).

#include <array>

#include "board/types.h"

namespace keys_detail {

constexpr std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

constexpr std::array<std::uint64_t, 1024> makePieceKeys() {
  std::array<std::uint64_t, 1024> k{};
  std::uint64_t state = 0x5644524B45ull;
  for (auto& v : k) v = splitmix(state);
  return k;
}

constexpr std::array<std::uint64_t, 4> makeCastleKeys() {
  std::array<std::uint64_t, 4> k{};
  std::uint64_t state = 0xCA57u;
  for (auto& v : k) v = splitmix(state);
  return k;
}

constexpr std::array<std::uint32_t, 64> makePawnKeys() {
  std::array<std::uint32_t, 64> k{};
  std::uint64_t state = 0x9A3Eu;
  for (int s = 8; s < 56; ++s) k[s] = static_cast<std::uint32_t>(splitmix(state) >> 32);
  return k;
}

}  // namespace keys_detail

// Indexed by square * 16 + colour * 8 + type; square * 16 alone is the en-passant key.
inline constexpr std::array<std::uint64_t, 1024> PieceKey = keys_detail::makePieceKeys();
// One key per castling bit 1, 2, 4, 8 (index 0..3).
inline constexpr std::array<std::uint64_t, 4> CastleKey = keys_detail::makeCastleKeys();
// Ranks 1 and 8 are 0: no pawn ever stands there.
inline constexpr std::array<std::uint32_t, 64> PawnKey = keys_detail::makePawnKeys();

constexpr std::uint64_t pieceKey(int square, int colour, unsigned type) {
  return PieceKey[square * 16 + colour * 8 + type];
}
constexpr std::uint64_t epKey(int square) { return PieceKey[square * 16]; }

// Key of the castling rights set in `rights`.
constexpr std::uint64_t castleKeys(unsigned rights) {
  std::uint64_t k = 0;
  for (int i = 0; i < 4; ++i)
    if (rights & (1u << i)) k ^= CastleKey[i];
  return k;
}
