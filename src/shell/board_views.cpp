/*
 * Prints two console views of a position. The perft split plays each legal root move, counts the
 * leaves below it and takes it back, so the position ends as it began. The diagram is built as one
 * string from the piece bitboards and printed together with the FEN and key.
 */
#include "shell/board_views.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/move.h"
#include "board/movegen.h"

void printPerftDivide(Position& position, int depth) {
  Move list[MaxMoves];
  const int n = generateMoves(position, list, inCheck(position, static_cast<int>(position.side)));
  std::uint64_t total = 0;
  for (int i = 0; i < n; ++i) {
    // The generator can yield moves that leave the king attacked; these are neither printed nor
    // counted.
    if (!keepsKingSafe(position, list[i])) continue;
    char text[8] = "";
    // Written before makeMove, since the text depends on the position the move is played from.
    moveToText(position, list[i], text);
    UndoRecord undo;
    undo.move = list[i];
    makeMove(position, undo);
    const std::uint64_t leaves = perftCount(position, depth - 1);
    unmakeMove(position, undo);
    std::printf("%s: %" PRIu64 "\n", text, leaves);
    total += leaves;
  }
  std::printf("\nNodes searched: %" PRIu64 "\n\n", total);
}

void printDiagram(const Position& position, int halfmoveClock, int fullmoveNumber) {
  // Piece letters by type: King 1, Pawn 2, Bishop 3, Knight 4, Rook 5, Queen 6.
  constexpr char Letters[] = " kpbnrq";
  const char* rule = " +---+---+---+---+---+---+---+---+\n";
  std::string out = rule;
  for (int rank = 7; rank >= 0; --rank) {
    for (int file = 0; file < 8; ++file) {
      // Squares count from a1 = 0 along the ranks, so e4 is 3 * 8 + 4 = 28.
      const Bitboard bit = Bitboard{1} << (rank * 8 + file);
      char c = ' ';
      // Colour 0 gets capitals by subtracting 32 from the ASCII letter: 'k' is 107, 'K' is 75.
      for (int colour = 0; colour < 2; ++colour)
        for (int type = 1; type <= 6; ++type)
          if (position.pieceBB[colour][type] & bit) c = colour == 0 ? static_cast<char>(Letters[type] - 32) : Letters[type];
      out += std::string(" | ") + c;
    }
    out += " | " + std::to_string(rank + 1) + "\n" + rule;
  }
  out += "   a   b   c   d   e   f   g   h\n\n";
  std::printf("%sFen: %s\nKey: %016" PRIX64 "\n", out.c_str(), fenText(position, halfmoveClock, fullmoveNumber).c_str(),
              position.code);
}
