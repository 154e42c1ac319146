#include "shell/thinking.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "board/move.h"
#include "search/iterate.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/search_output.h"

namespace {

// Thinking lines as xboard shows them. An analysis that ends by itself (a mate, the
// depth limit) shows its last line even when the table answered the root and no line
// came: a client may wait for one. The classic search keeps to MINOUT for it, except
// for a mate; the strong one always shows it (clients set the depth with sd).
SearchReporter xboardReporter(Game& game, ThinkingStyle style, const SearchLimits& limits) {
  auto shown = std::make_shared<bool>(false);
  const bool analysis = limits.analysis && limits.post;
  const int minDepth = style == ThinkingStyle::EngineView ? 0 : limits.minOutputDepth;
  return [&game, style, shown, analysis, minDepth](const SearchReport& r) {
    if (r.kind == ReportKind::Line) *shown = true;
    const bool worthALine = r.depth >= minDepth || r.score > MateBound || r.score < -MateBound;
    if (r.kind != ReportKind::Finished || !analysis || *shown || !worthALine || isNoMoveWord(r.bestMove) ||
        stopRequested(game.searcher)) {
      printReport(r, style);
      return;
    }
    SearchReport line = r;
    line.kind = ReportKind::Line;
    printReport(line, style);
  };
}

// The position after the predicted reply: makes it and pushes its key (true), or leaves
// the game as it was (false) when the reply would repeat the position a third time.
bool enterPredicted(Game& game) {
  SearchTree& t = game.searcher;
  Position& p = game.position;
  const unsigned bits = makeMove(p, t.ponderMove);
  pushKey(game.keyHistory, p.code, static_cast<std::uint16_t>(bits & (MoveCaptured | MovePawn | MoveCastled)));
  if (countRepetitions(game.keyHistory, p.code) < 3) return true;
  popKey(game.keyHistory);
  unmakeMove(p, t.ponderMove);
  return false;
}

void leavePredicted(Game& game) {
  popKey(game.keyHistory);
  unmakeMove(game.position, game.searcher.ponderMove);
}

bool legalMove(Position& p, Move move) { return isPseudoLegal(p, move) && keepsKingSafe(p, move); }

}  // namespace

SearchRequest xboardRequest(Game& game, int depthLimit) {
  SearchRequest request;
  SearchLimits& limits = request.limits;
  limits.depthLimit = depthLimit;
  limits.post = inOut.post != 0;
  limits.minOutputDepth = inOut.minOutputDepth;
  limits.analysis = inOut.mode == ModeAnalyze;
  // Several lines are for the analyst: the engine's own move keeps to one.
  if (limits.analysis) limits.multiPv = inOut.multiPv;
  const bool strong = inOut.searchMode == SearchMode::Strong;
  limits.report = xboardReporter(game, strong ? ThinkingStyle::EngineView : ThinkingStyle::ClassicXboard, limits);
  return request;
}

MoveClock xboardClock(const Game& game) {
  MoveClock clock;
  clock.timeMs = inOut.timeMs;
  clock.incrementMs = inOut.incrementMs;
  const int perControl = inOut.movesPerControl;
  clock.movesToGo = perControl > 0 ? perControl - (game.plyCount / 2) % perControl : 0;
  // The classic engine reads st as the clock it is given, and divides it as a clock.
  clock.moveTimeMs = inOut.searchMode == SearchMode::Strong ? inOut.moveTimeMs : 0;
  return clock;
}

bool startThinking(Engine& engine, Move& move, const SearchRequest& request, MoveBudget& budget) {
  if (bookMove(engine, move)) {
    if (inOut.post) printBookMoves(engine);
    return false;
  }
  budget = startSearch(*engine.game, request);
  return true;
}

void finishThinking(Game& game, Move& move) { move = finishSearch(game).best; }

void think(Engine& engine, Move& move, const SearchRequest& request) {
  Game& game = *engine.game;
  MoveBudget budget;
  if (!startThinking(engine, move, request, budget)) return;
  if (budget.hardMs > 0) {
    std::unique_lock<std::mutex> lock(game.searchMutex);
    game.searchEnded.wait_for(lock, std::chrono::milliseconds(budget.hardMs), [&game] { return game.searchDone; });
  }
  finishThinking(game, move);
}

void think(Engine& engine, Move& move, int budgetMs, int depthLimit) {
  SearchRequest request = xboardRequest(*engine.game, depthLimit);
  request.time = TimeUse::Budget;
  request.budgetMs = budgetMs;
  think(engine, move, request);
}

// The strong search analyses without end: sd limits the engine's own moves (clients leave
// it set from their last move); the classic one keeps to it, as it always has.
void startAnalysis(Game& game, int depthLimit) {
  const bool strong = inOut.searchMode == SearchMode::Strong;
  startSearch(game, xboardRequest(game, strong ? MaxPly : depthLimit));
}

void startPondering(Engine& engine, int depthLimit) {
  Game& game = *engine.game;
  Move m = NoMove;
  if (bookMove(engine, m)) {
    if (inOut.post) printBookMoves(engine);
    return;
  }
  // A short search predicts the opponent's reply.
  prepareRequest(game, xboardRequest(game, 3));
  iterate(game.searcher);
  SearchTree& t = game.searcher;
  t.limits.depthLimit = depthLimit;
  t.limits.ponder = true;
  t.ponderMove.move = t.bestMove;
  t.bestScore = game.scoreHistory[game.plyCount];
  if (isNoMoveWord(t.bestMove) || !legalMove(game.position, t.bestMove)) return;
  // The hint comes before anything the main thread answers next (a ping, say).
  char text[8] = "";
  moveToText(game.position, t.bestMove, text);
  if (!enterPredicted(game)) return;
  leavePredicted(game);
  if (t.limits.post) std::printf("Hint: %s\n", text);
  t.stop.store(0, std::memory_order_relaxed);
  startSearchThread(game, [&game] {
    enterPredicted(game);
    iterate(game.searcher);
    leavePredicted(game);
  });
}
