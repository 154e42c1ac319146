/*
 * Parses the operator's console lines and passes the work to the board, search, book and test-run
 * code, printing what comes back. The handlers act on the engine's current game, so perft, ord and
 * qeval answer for the position now on the board. ord and qeval must first load that position into
 * the game's searcher, which they share with real searches. Lines with missing arguments get a
 * usage text or fall back to a default.
 */
#include "shell/operator_commands.h"

#include <cstdio>

#include "board/clock.h"
#include "board/move.h"
#include "board/movegen.h"
#include "book/book.h"
#include "book/book_build.h"
#include "eval/evaluation.h"
#include "search/move_ordering.h"
#include "search/quiesce.h"
#include "shell/annotate.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/search_thread.h"
#include "shell/in_out.h"
#include "shell/numbers.h"
#include "shell/position_runs.h"
#include "shell/search_output.h"

namespace {

// ord and qeval look at the position alone: no repetitions, no limits.
void prepareForProbe(Game& game) {
  SearchLimits none;
  none.depthLimit = 0;
  prepareSearch(game.searcher, game.position, nullptr, game.plyCount, 0, 0, none);
}

}  // namespace

void perftCommand(Engine& engine, char* line) {
  Game& game = *engine.game;
  int depth = 0;
  // The offset skips the five letters of the command word, so the line must hold at least those.
  // Without a readable number depth stays 0.
  std::sscanf(line + 5, "%d", &depth);
  std::printf("Startintg perft...\n");
  const int start = nowMs();
  // Counted in 64 bits: the start position has more than 2^31 leaves at depth 7.
  const std::uint64_t leaves = perftCount(game.position, depth < 0 ? 0 : depth);
  const int elapsed = nowMs() - start;
  std::printf("...nodes=%llu time=%4.2f sec\n", static_cast<unsigned long long>(leaves), elapsed * 0.001);
}

void printCommand(Engine& engine, char*) { printBoard(engine.game->position, stdout); }

void evalCommand(Engine& engine, char*) { std::printf("eval=%d\n", evaluate(evaluator, 1, engine.game->position)); }

void ordCommand(Engine& engine, char*) {
  Game& game = *engine.game;
  prepareForProbe(game);
  printOrdering(game.searcher);
}

void qevalCommand(Engine& engine, char*) {
  Game& game = *engine.game;
  // quiesce is handed only the searcher, so the position has to be loaded into it first.
  prepareForProbe(game);
  std::printf("qeval=%d\n", quiesce(game.searcher, 1, -Infinity, Infinity, 0));
}

void bookCommand(Engine& engine, char*) { printBookMoves(engine); }

void mkbookCommand(Engine& engine, char* line) {
  Game& game = *engine.game;
  char pgn[256], bookFile[256];
  int depth = 0;
  // A width of 255 leaves room for the closing zero in the 256-byte buffers. %s stops at blanks,
  // so file names cannot contain any.
  if (std::sscanf(line, "mkbook %255s %255s %d", pgn, bookFile, &depth) != 3) {
    std::printf("Use: mkbook <pgnfile> <bookfile> <depth>\n");
    return;
  }
  makeBook(openingBook, pgn, bookFile, depth);
  // The new book is the one to play from.
  close(engine.polyglot);
  // The build leaves the book at its root, which is only this game's node before its first move.
  if (game.plyCount != 0 || !game.fromInitialPosition) openingBook.following = 0;
}

void chkbookCommand(Engine&, char*) { checkBook(openingBook); }

void annotateCommand(Engine& engine, char* line) {
  char pgn[256], report[256];
  int seconds = 0, depth = 0, from = 0, to = 0;
  // All six values are required. scaled turns seconds into milliseconds and saturates: 3,000,000
  // seconds would be 3,000,000,000 ms, so INT_MAX is passed.
  if (std::sscanf(line, "annotate %255s %255s %d %d %d %d", pgn, report, &seconds, &depth, &from, &to) == 6)
    annotate(engine, pgn, report, scaled(seconds, 1000), depth, from, to);
  else
    std::printf("Use: annotate <pgn file> <report file> <time sec> <depth> <from> <to>\n");
}

void profileCommand(Engine& engine, char* line) {
  // Kept when the line carries no number, since a failed sscanf leaves the variable alone.
  int seconds = 1;
  std::sscanf(line, "profile %d", &seconds);
  inOut.mode = ModeAnalyze;
  runProfile(engine, seconds);
}

void testevalCommand(Engine& engine, char*) { runTestEval(*engine.game); }
