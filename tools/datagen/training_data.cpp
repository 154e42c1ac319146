/*
 * Packs board positions into 32-byte records and turns them back into text, and reads and counts
 * such records in files. Packing and unpacking both walk the occupied squares upwards, which is
 * what ties each 4-bit code to its square.
 */
#include "training_data.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <iterator>

#include "board/move.h"

TrainingPosition packPosition(const Position& p) {
  TrainingPosition t{};
  t.occupancy = occupied(p);
  int i = 0;
  for (std::uint64_t occ = t.occupancy; occ; occ &= occ - 1, ++i) {
    const int square = std::countr_zero(occ);
    const int colour = (p.pieceBB[White][0] >> square) & 1 ? White : Black;
    const unsigned type = p.slotType[colour][p.slotAt[square]];
    // A black rook as the fourth piece has i = 3 and code 8 + 5 = 13, which goes into the high
    // half of pieces[1].
    t.pieces[i / 2] |= static_cast<std::uint8_t>((colour * 8 + type) << (4 * (i & 1)));
  }
  t.side = static_cast<std::uint8_t>(p.side & 1);
  return t;
}

std::string positionFen(const TrainingPosition& t) {
  char board[64];
  std::fill(std::begin(board), std::end(board), '.');
  forEachPiece(t, [&](int colour, unsigned type, int square) {
    const char letter = pieceLetter(type);
    // Setting bit 32 makes an ASCII capital lower case: N becomes n.
    board[square] = colour == White ? letter : static_cast<char>(letter | 32);
  });
  std::string fen = fenPlacement(board);
  fen += t.side == White ? " w - -" : " b - -";
  return fen;
}

std::string positionText(const TrainingPosition& t) {
  // The result as PGN gives it, from White's view.
  const int white = t.side == White ? t.result : 2 - t.result;
  const char* result = white == ResultWin ? "1-0" : (white == ResultDraw ? "1/2-1/2" : "0-1");
  return positionFen(t) + " | " + std::to_string(t.score) + " | " + result;
}

std::size_t readPositions(std::FILE* file, std::vector<TrainingPosition>& out, std::size_t most) {
  const std::size_t start = out.size();
  out.resize(start + most);
  const std::size_t n = std::fread(out.data() + start, sizeof(TrainingPosition), most, file);
  // Trims the room made for `most` records to those that arrived, keeping earlier entries.
  out.resize(start + n);
  return n;
}

std::uint64_t countPositions(const char* path) {
  struct stat s;
  if (stat(path, &s) != 0) return 0;
  // The division drops a partial record: 100 bytes count as 3.
  return static_cast<std::uint64_t>(s.st_size) / sizeof(TrainingPosition);
}
