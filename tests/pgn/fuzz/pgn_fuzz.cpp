// libFuzzer target: PGN text through the game reader and its SAN parser. Every
// game read must be a list of legal moves from the initial position, every
// call must make progress, and a rejected game must say why.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "pgn/pgn_reader.h"

namespace {

void checkLegal(const Move* moves) {
  Position position;
  setFromFen(position, StartFen);
  for (int i = 0; moves[i] != NoMove; ++i) {
    if (i >= PgnMaxMoves - 1 || !isPseudoLegal(position, moves[i]) || !keepsKingSafe(position, moves[i]))
      std::abort();
    UndoRecord record{};
    record.move = moves[i];
    makeMove(position, record);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes(data, data + size);
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  if (!file) return 0;
  Move moves[PgnMaxMoves];
  for (std::size_t calls = 0;; ++calls) {
    if (calls > size + 1) std::abort();
    PgnSkip skip = PgnSkip::Count;
    const int code = readPgnGame(file, moves, skip);
    if (code == PgnEndOfFile) break;
    if (code >= PgnWhiteWins && code <= PgnDraw) {
      if (skip != PgnSkip::None) std::abort();
      checkLegal(moves);
    } else if ((code != PgnUnreadable && code != PgnKingLeftInCheck) || skip == PgnSkip::None ||
               skip == PgnSkip::Count) {
      std::abort();
    }
  }
  std::fclose(file);
  // The SAN parser alone, on the first token of the input.
  char token[PgnTokenSize] = {};
  for (std::size_t i = 0; i < size && i < PgnTokenSize - 1 && data[i] != 0; ++i) token[i] = static_cast<char>(data[i]);
  Position position;
  Move move = NoMove;
  if (parseSan(position, token, move) == 0 && !isPseudoLegal(position, move)) std::abort();
  return 0;
}
