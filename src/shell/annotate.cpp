/*
 * Replays PGN games on the engine's own game and writes a report line for each move replayed.
 * Moves before the chosen range are played without analysis; inside it the engine thinks first,
 * its choice and score are written beside the game move, and then the game move is played. The
 * replay of a game stops at the end of the range or at NoMove, which ends the move list.
 */
#include "shell/annotate.h"

#include <cstdio>

#include "board/move.h"
#include "pgn/pgn_reader.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/thinking.h"

namespace {

// Plies before full move `moveNumber`, in 64 bits so that any int is safe.
long long pliesBefore(int moveNumber) { return 2LL * moveNumber - 2; }

void annotateGame(Engine& engine, const Move* moves, std::FILE* report, int timeMs, int depthLimit, int fromMove,
                  int toMove) {
  Game& game = *engine.game;
  char text[8];
  int i = 0;
  // With fromMove 3 this plays plies 0 to 3, both sides' moves 1 and 2. If the list ends here, the
  // analysis loop finds the same NoMove and does nothing.
  for (; i < pliesBefore(fromMove) && moves[i] != NoMove; ++i) {
    // The text is made from the position before the move, so this must precede applyGameMove.
    moveToText(game.position, moves[i], text);
    applyGameMove(game, moves[i]);
    std::fprintf(report, "%3d.%6s ()\n", i / 2 + 1, text);
  }
  for (int j = i; j < pliesBefore(toMove) && moves[j] != NoMove; ++j) {
    Move choice = NoMove;
    think(engine, choice, timeMs, depthLimit);
    char choiceText[8] = "";
    moveToText(game.position, choice, choiceText);
    moveToText(game.position, moves[j], text);
    int score = game.scoreHistory[game.plyCount];
    // The sign is turned when White is to move: a stored 30 is written as -30.
    if (game.position.side == White) score = -score;
    std::fprintf(report, "%3d.%6s (%5d %6s)\n", j / 2 + 1, text, score, choiceText);
    applyGameMove(game, moves[j]);
  }
}

}  // namespace

int annotate(Engine& engine, const char* pgnPath, const char* reportPath, int timeMs, int depthLimit, int fromMove,
             int toMove) {
  std::FILE* pgn = std::fopen(pgnPath, "r");
  if (pgn == nullptr) {
    std::printf("Can't open pgn file %s\n", pgnPath);
    return -1;
  }
  std::FILE* report = std::fopen(reportPath, "w+b");
  if (report == nullptr) {
    std::printf("Can't open report file %s\n", reportPath);
    std::fclose(pgn);
    return -1;
  }
  inOut.post = 0;
  int errors = 0;
  int number = 1;
  Move moves[PgnMaxMoves];
  for (int code; (code = readPgnGame(pgn, moves)) != PgnEndOfFile;) {
    // A negative code counts as an error and uses up no number: if the second of three games
    // fails, the third is reported as Game 2.
    if (code < 0) {
      ++errors;
      continue;
    }
    newGame(*engine.game, nullptr);
    std::printf("Game %d\n", number);
    std::fprintf(report, "Game %d:\n", number);
    annotateGame(engine, moves, report, timeMs, depthLimit, fromMove, toMove);
    ++number;
  }
  std::fclose(pgn);
  std::fclose(report);
  std::printf("Done (errors=%d)!\n", errors);
  return 0;
}
