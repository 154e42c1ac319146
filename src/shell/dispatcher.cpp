#include "shell/dispatcher.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attack.h"
#include "board/move.h"
#include "board/movegen.h"
#include "book/book.h"
#include "book/book_build.h"
#include "eval/evaluation.h"
#include "pgn/annotate.h"
#include "pgn/position_runs.h"
#include "search/move_ordering.h"
#include "search/quiesce.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/thinking.h"

namespace {

bool startsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

bool isMoveText(const char* l) {
  auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  return file(l[0]) && rank(l[1]) && file(l[2]) && rank(l[3]);
}

// Unit conversions of protocol numbers saturate instead of overflowing.
int scaled(int value, int factor) {
  long long v = static_cast<long long>(value) * factor;
  return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

// Reads a decimal into `field`, then scales it; an unreadable number scales the old value.
void readScaled(const char* text, int& field, int factor) {
  int v = field;
  std::sscanf(text, "%d", &v);
  field = scaled(v, factor);
}

void engineMove(Game& game, char* line) {
  Position& p = game.position;
  if (hasNoLegalMove(game)) {
    // Nothing to play (a set-up position that is already over): say how it ended.
    printResult(inCheck(p, static_cast<int>(p.side)) ? (p.side == White ? GameWhiteMated : GameBlackMated)
                                                      : GameStalemate,
                line);
    return;
  }
  if (game.plyCount >= MaxGamePlies) return;
  const int budget = allocateTime(game, inOut.timeMs);
  Move move = NoMove;
  think(game, move, budget, inOut.depthLimit);
  moveToText(p, move, line);
  const int code = applyGameMove(game, move);
  // The move goes out even when it repeats the position a third time: an
  // interface checks a draw claim against the position after the move.
  std::printf("move %s\n", line);
  if (code != GameOn) {
    printResult(code, line);
    return;
  }
  if (inOut.ponder) startPondering(game, inOut.depthLimit);
}

void prepareForProbe(Game& game) {
  SearchTree& t = game.searcher;
  t.position = &game.position;
  t.stamp = game.plyCount;
  t.rootFifty = 0;
  t.timeBudget = 0;
  t.bestScore = 0;
  t.depthLimit = 0;
  t.stop.store(0, std::memory_order_relaxed);
  t.keyHistory = nullptr;
  t.nodes = 0;
  t.qnodes = 0;
  t.iteration = 0;
}

void learnFromResult(Game& game, const char* line) {
  int result = 2;
  if (startsWith(line, "result 1-0")) result = 1;
  else if (startsWith(line, "result 0-1")) result = -1;
  else if (startsWith(line, "result 1/2")) result = 0;
  inOut.result = result;
  if (result == 2 || !inOut.bookLearning) return;
  if (learnsFrom(result, inOut.engineColour, inOut.ownRating, inOut.oppRating)) learnFromGame(openingBook, game, result);
}

void setColourToMove(Game& game) {
  if (inOut.engineColour == NoColour) inOut.engineColour = static_cast<int>(game.position.side);
}

}  // namespace

bool learnsFrom(int result, int colour, int own, int opp) {
  const bool good = (result == 1 && colour == White) || (result == -1 && colour == Black) ||
                    (result == 0 && colour == Black);
  return std::abs(opp - own) < 150 || (good && own + 100 < opp) || (!good && own - 100 > opp);
}

void dispatchCommand(Game& game, char* line) {
  if (isMoveText(line)) {
    stopSearch(game);
    const int code = applyUserMove(game, line);
    if (code != GameOn) {
      printResult(code, line);
      return;
    }
    if (inOut.mode == ModeAnalyze) {
      startAnalysis(game, inOut.depthLimit);
      return;
    }
    if (inOut.mode == ModeForce) return;
    engineMove(game, line);
    return;
  }

  if (std::strcmp(line, "go\n") == 0) {
    stopSearch(game);
    inOut.mode = ModePlay;
    setColourToMove(game);
    if (inOut.engineColour == static_cast<int>(game.position.side)) {
      engineMove(game, line);
      return;
    }
    if (inOut.ponder) startPondering(game, inOut.depthLimit);
  } else if (startsWith(line, "xboard")) {
    std::printf("feature setboard=1 san=0 analyze=1 myname=\"Vendrake 2.28 Orv\"\n");
  } else if (startsWith(line, "perft")) {
    stopSearch(game);
    int depth = 0;
    std::sscanf(line + 5, "%d", &depth);
    perft(game.searcher, game.position, depth < 0 ? 0 : depth);
    game.searcher.position = &game.position;
  } else if (startsWith(line, "setboard")) {
    stopSearch(game);
    if (newGame(game, line + 8) != 0) {
      std::printf("tellusererror Illegal position\n");
      return;
    }
    inOut.result = 2;
    inOut.mode = ModePlay;
    inOut.ownRating = inOut.oppRating = -1;
  } else if (std::strcmp(line, "print\n") == 0) {
    stopSearch(game);
    printBoard(game.position, stdout);
  } else if (startsWith(line, "time")) {
    readScaled(line + 4, inOut.timeMs, 10);
  } else if (std::strcmp(line, "quit\n") == 0) {
    stopSearch(game);
  } else if (std::strcmp(line, "white\n") == 0) {
    stopSearch(game);
    inOut.engineColour = White;
  } else if (std::strcmp(line, "black\n") == 0) {
    stopSearch(game);
    inOut.engineColour = Black;
  } else if (std::strcmp(line, "new\n") == 0) {
    stopSearch(game);
    inOut.engineColour = Black;
    inOut.mode = ModePlay;
    inOut.result = 2;
    newGame(game, nullptr);
    inOut.ownRating = inOut.oppRating = -1;
  } else if (std::strcmp(line, "easy\n") == 0) {
    inOut.ponder = 0;
  } else if (std::strcmp(line, "hard\n") == 0) {
    inOut.ponder = 1;
  } else if (std::strcmp(line, "post\n") == 0) {
    inOut.post = 1;
  } else if (std::strcmp(line, "nopost\n") == 0) {
    inOut.post = 0;
  } else if (startsWith(line, "level")) {
    int moves = inOut.movesPerControl, increment = 0;
    char base[64];
    const char* args = line[5] ? line + 6 : line + 5;
    int n = std::sscanf(args, "%d %63s %d", &moves, base, &increment);
    if (n >= 1) inOut.movesPerControl = moves;
    if (n >= 3) inOut.incrementMs = scaled(increment, 1000);
  } else if (std::strcmp(line, "undo\n") == 0) {
    stopSearch(game);
    undoMove(game);
  } else if (startsWith(line, "force")) {
    stopSearch(game);
    inOut.mode = ModeForce;
    inOut.engineColour = NoColour;
  } else if (std::strcmp(line, "analyze\n") == 0) {
    stopSearch(game);
    inOut.mode = ModeAnalyze;
    inOut.engineColour = NoColour;
    startAnalysis(game, inOut.depthLimit);
  } else if (std::strcmp(line, "exit\n") == 0 || std::strcmp(line, "?\n") == 0) {
    stopSearch(game);
    inOut.mode = ModePlay;
  } else if (startsWith(line, "st")) {
    readScaled(line + 2, inOut.timeMs, 1000);
  } else if (startsWith(line, "sd")) {
    int n = inOut.depthLimit;
    std::sscanf(line + 2, "%d", &n);
    inOut.depthLimit = n <= 0 ? 1 : (n <= 64 ? n + 1 : 64);
  } else if (startsWith(line, "otime")) {
  } else if (startsWith(line, "result")) {
    stopSearch(game);
    learnFromResult(game, line);
  } else if (startsWith(line, "rating")) {
    std::sscanf(line, "rating %d %d", &inOut.ownRating, &inOut.oppRating);
  } else if (startsWith(line, "profile")) {
    stopSearch(game);
    int seconds = 1;
    std::sscanf(line, "profile %d", &seconds);
    inOut.mode = ModeAnalyze;
    runProfile(game, seconds);
  } else if (startsWith(line, "testeval")) {
    stopSearch(game);
    runTestEval(game);
  } else if (startsWith(line, "eval")) {
    stopSearch(game);
    std::printf("eval=%d\n", evaluate(evaluator, 1, game.position));
  } else if (startsWith(line, "ord")) {
    stopSearch(game);
    prepareForProbe(game);
    printOrdering(game.searcher);
  } else if (startsWith(line, "qeval")) {
    stopSearch(game);
    prepareForProbe(game);
    std::printf("qeval=%d\n", quiesce(game.searcher, 1, -1000000, 1000000, 0));
  } else if (startsWith(line, "book")) {
    stopSearch(game);
    printLine(openingBook, game.position);
  } else if (startsWith(line, "mkbook")) {
    char pgn[256], bookFile[256];
    int depth = 0;
    if (std::sscanf(line, "mkbook %255s %255s %d", pgn, bookFile, &depth) == 3) {
      makeBook(openingBook, pgn, bookFile, depth);
      // The build leaves the book at its root, which is only this game's node before its first move.
      if (game.plyCount != 0 || !game.fromInitialPosition) openingBook.following = 0;
    } else
      std::printf("Use: mkbook <pgnfile> <bookfile> <depth>\n");
  } else if (startsWith(line, "chkbook")) {
    checkBook(openingBook);
  } else if (startsWith(line, "annotate")) {
    stopSearch(game);
    char pgn[256], report[256];
    int seconds = 0, depth = 0, from = 0, to = 0;
    if (std::sscanf(line, "annotate %255s %255s %d %d %d %d", pgn, report, &seconds, &depth, &from, &to) == 6)
      annotate(game, pgn, report, scaled(seconds, 1000), depth, from, to);
    else
      std::printf("Use: annotate <pgn file> <report file> <time sec> <depth> <from> <to>\n");
  }
}
