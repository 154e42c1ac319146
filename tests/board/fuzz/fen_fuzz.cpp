// libFuzzer target: FEN text, by the standard or the Chess960 rules. An accepted
// position is written back as FEN to the same key. One that is playable (both
// kings, the side not to move not in check) must generate only pseudo-legal
// moves, each of which make and unmake restore exactly, and survive a perft.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/movegen.h"

namespace {

bool samePosition(const Position& a, const Position& b) {
  for (int c = 0; c < 2; ++c) {
    for (int t = 0; t < 7; ++t)
      if (a.pieceBB[c][t] != b.pieceBB[c][t] || a.reversedBB[c][t] != b.reversedBB[c][t]) return false;
    for (int s = 0; s < 16; ++s)
      if (a.slotSquare[c][s] != b.slotSquare[c][s] || a.slotType[c][s] != b.slotType[c][s]) return false;
  }
  for (int sq = 0; sq < 64; ++sq)
    if (a.slotAt[sq] != b.slotAt[sq]) return false;
  return a.code == b.code && a.pawnCode == b.pawnCode && a.castle == b.castle && a.epSquare == b.epSquare &&
         a.side == b.side && a.chess960 == b.chess960 && a.wmaterial == b.wmaterial && a.bmaterial == b.bmaterial &&
         a.wpmaterial == b.wpmaterial && a.bpmaterial == b.bpmaterial;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Odd lengths are read by the Chess960 rules.
  const bool chess960 = size % 2 != 0;
  Position position;
  const Position before = position;
  if (setFromFen(position, text.c_str(), chess960) != 0) {
    // A refused text leaves the position as it was.
    if (!samePosition(position, before)) std::abort();
    return 0;
  }
  // The FEN written back describes the same position.
  Position again;
  if (setFromFen(again, fenText(position, 0, 1).c_str(), chess960) != 0 || again.code != position.code) std::abort();
  if (!slotLive(position, White, 0) || !slotLive(position, Black, 0)) return 0;
  if (inCheck(position, static_cast<int>(position.side) ^ 1) != 0) return 0;
  Move list[MaxMoves];
  const int n = generateMoves(position, list, inCheck(position, static_cast<int>(position.side)));
  if (n < 0 || n > MaxMoves) std::abort();
  for (int i = 0; i < n; ++i) {
    if (!isPseudoLegal(position, list[i])) std::abort();
    const Position start = position;
    UndoRecord record{};
    record.move = list[i];
    makeMove(position, record);
    unmakeMove(position, record);
    if (!samePosition(position, start)) std::abort();
  }
  perftCount(position, 2);
  return 0;
}
