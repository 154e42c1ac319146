#pragma once
// Training positions as vendrake-datagen writes them and the trainer reads them: 32
// bytes each, little-endian, appended game by game (docs/nnue.md).
//
//   bytes  0-7   occupied squares, bit s for square s (a1 = 0)
//   bytes  8-23  one 4-bit code per occupied square in rising square order, low nibble
//                first: colour * 8 + type (King 1, Pawn 2, Bishop 3, Knight 4, Rook 5, Queen 6)
//   bytes 24-25  the search's score in centipawns from the side to move's view (signed)
//   byte  26     the game's result from the side to move's view: 0 lost, 1 drawn, 2 won
//   byte  27     the side to move: 0 White, 1 Black
//   bytes 28-31  the number of the game the position comes from

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/position.h"

struct TrainingPosition {
  std::uint64_t occupancy;
  std::uint8_t pieces[16];
  std::int16_t score;
  std::uint8_t result;
  std::uint8_t side;
  std::uint32_t game;
};
static_assert(sizeof(TrainingPosition) == 32);

constexpr std::uint8_t ResultLoss = 0, ResultDraw = 1, ResultWin = 2;

// The position's pieces and side; score, result and game are left to the caller.
TrainingPosition packPosition(const Position& position);
// Calls f(colour, type, square) for each piece, in rising square order.
template <class F>
void forEachPiece(const TrainingPosition& t, F f) {
  std::uint64_t occ = t.occupancy;
  for (int i = 0; occ && i < 32; ++i, occ &= occ - 1) {
    const int nibble = (t.pieces[i / 2] >> (4 * (i & 1))) & 15;
    f(nibble >> 3, static_cast<unsigned>(nibble & 7), __builtin_ctzll(occ));
  }
}
// FEN of the placement and side (no castling or en-passant rights are kept).
std::string positionFen(const TrainingPosition& t);
// "FEN | score | result" with the result as 1-0, 1/2-1/2 or 0-1.
std::string positionText(const TrainingPosition& t);

// Reads up to `most` whole records; a cut-off record at the end is not read.
std::size_t readPositions(std::FILE* file, std::vector<TrainingPosition>& out, std::size_t most);
// Whole records in the file at `path` (0 when it does not exist).
std::uint64_t countPositions(const char* path);
