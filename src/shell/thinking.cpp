#include "shell/thinking.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>

#include "board/attack.h"
#include "board/move.h"
#include "board/movegen.h"
#include "book/book.h"
#include "search/iterate.h"
#include "search/time_manager.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/search_output.h"

namespace {

TimePlan strongPlan(const Game& game, int timeMs) {
  ClockState clock;
  clock.timeMs = timeMs;
  clock.incrementMs = inOut.incrementMs;
  clock.movesPerControl = inOut.movesPerControl;
  clock.movesPlayed = game.plyCount / 2;
  clock.moveTimeMs = inOut.moveTimeMs;
  return planTime(clock);
}

}  // namespace

int allocateTime(const Game& game, int timeMs) {
  // Strong mode: the hard limit; the search itself ends earlier when its move is clear.
  if (inOut.searchMode == SearchMode::Strong) return strongPlan(game, timeMs).hardMs;
  long long movesToGo = 40;
  if (inOut.movesPerControl > 0)
    movesToGo = inOut.movesPerControl - ((game.plyCount / 2) % inOut.movesPerControl) + 1LL;
  const long long budget = timeMs / movesToGo + (4LL * inOut.incrementMs) / 5;
  // Saturated clocks must not overflow here, nor in the search's two thirds of the budget.
  constexpr long long Most = INT_MAX / 2;
  return static_cast<int>(budget > Most ? Most : (budget < -Most ? -Most : budget));
}

namespace {

bool legalMove(Position& p, Move move) { return isPseudoLegal(p, move) && keepsKingSafe(p, move); }

// A book move, checked against the position: a damaged book file must not play nonsense.
bool bookMove(Game& game, Move& move) {
  Move m = NoMove;
  if (!pickMove(openingBook, static_cast<int>(game.position.side), m)) return false;
  if (!legalMove(game.position, m)) {
    openingBook.following = 0;
    return false;
  }
  if (inOut.post) printLine(openingBook, game.position);
  move = m;
  return true;
}

// Thinking lines as xboard shows them. An analysis that ends by itself (a mate, the
// depth limit) shows its last line even when the table answered the root and no line
// came: a client may wait for one.
SearchReporter xboardReporter(Game& game, ThinkingStyle style, const SearchLimits& limits) {
  auto shown = std::make_shared<bool>(false);
  const bool analysis = limits.analysis && limits.post;
  const int minDepth = limits.minOutputDepth;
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

// The protocol state a search is started with.
void prepareGameSearch(Game& game, int budgetMs, int depthLimit) {
  SearchLimits limits;
  limits.budgetMs = budgetMs;
  limits.depthLimit = depthLimit;
  limits.post = inOut.post != 0;
  limits.minOutputDepth = inOut.minOutputDepth;
  limits.analysis = inOut.mode == ModeAnalyze;
  const bool strong = inOut.searchMode == SearchMode::Strong;
  limits.report = xboardReporter(game, strong ? ThinkingStyle::EngineView : ThinkingStyle::ClassicXboard, limits);
  if (strong) {
    limits.mode = SearchMode::Strong;
    limits.threads = inOut.threads;
    const TimePlan plan = strongPlan(game, inOut.timeMs);
    // A budget from the clock has its own target; any other is used whole.
    limits.softMs = budgetMs == plan.hardMs ? plan.softMs : budgetMs;
  }
  prepareSearch(game.searcher, game.position, &game.keyHistory, game.plyCount, game.fiftyCount,
                game.scoreHistory[game.plyCount], limits);
}

template <typename Body>
void startThread(Game& game, Body body) {
  if (game.searchThread.joinable()) stopSearch(game);  // one search thread at a time
  {
    std::lock_guard<std::mutex> lock(game.searchMutex);
    game.searchDone = false;
  }
  game.searchThread = std::thread([&game, body] {
    body();
    std::lock_guard<std::mutex> lock(game.searchMutex);
    game.searchDone = true;
    game.searchEnded.notify_all();
  });
}

void ponder(Game& game) {
  SearchTree& t = game.searcher;
  Position& p = game.position;
  char text[8] = "";
  moveToText(p, t.ponderMove.move, text);
  const unsigned bits = makeMove(p, t.ponderMove);
  pushKey(game.keyHistory, p.code, static_cast<std::uint16_t>(bits & (MoveCaptured | MovePawn | MoveCastled)));
  if (countRepetitions(game.keyHistory, p.code) < 3) {
    if (t.limits.post) std::printf("Hint: %s\n", text);
    iterate(t);
  }
  popKey(game.keyHistory);
  unmakeMove(p, t.ponderMove);
}

}  // namespace

bool startThinking(Game& game, Move& move, int budgetMs, int depthLimit) {
  if (bookMove(game, move)) return false;
  prepareGameSearch(game, budgetMs, depthLimit);
  startThread(game, [&game] { iterate(game.searcher); });
  return true;
}

void think(Game& game, Move& move, int budgetMs, int depthLimit) {
  if (!startThinking(game, move, budgetMs, depthLimit)) return;
  if (budgetMs > 0) {
    std::unique_lock<std::mutex> lock(game.searchMutex);
    game.searchEnded.wait_for(lock, std::chrono::milliseconds(budgetMs), [&game] { return game.searchDone; });
  }
  finishThinking(game, move);
}

void finishThinking(Game& game, Move& move) {
  requestStop(game.searcher);
  game.searchThread.join();
  SearchTree& t = game.searcher;
  recordSearchScore(game, t.bestScore);
  move = t.bestMove;
  // A search that ran no iteration (a depth limit of 1) has no move of its own.
  if (isNoMoveWord(move) || !legalMove(game.position, move)) {
    Move fallback = firstLegalMove(game.position);
    if (fallback != NoMove) move = fallback;
  }
}

void stopSearch(Game& game) {
  if (!game.searchThread.joinable()) return;
  requestStop(game.searcher);
  game.searchThread.join();
}

void startSearchWith(Game& game, const SearchLimits& limits) {
  prepareSearch(game.searcher, game.position, &game.keyHistory, game.plyCount, game.fiftyCount,
                game.scoreHistory[game.plyCount], limits);
  startThread(game, [&game] { iterate(game.searcher); });
}

void startAnalysis(Game& game, int depthLimit) {
  prepareGameSearch(game, 0, depthLimit);
  startThread(game, [&game] { iterate(game.searcher); });
}

void startPondering(Game& game, int depthLimit) {
  Move m = NoMove;
  if (bookMove(game, m)) return;
  // A short search predicts the opponent's reply.
  prepareGameSearch(game, 0, 3);
  iterate(game.searcher);
  SearchTree& t = game.searcher;
  t.limits.depthLimit = depthLimit;
  t.limits.ponder = true;
  t.ponderMove.move = t.bestMove;
  t.bestScore = game.scoreHistory[game.plyCount];
  if (isNoMoveWord(t.bestMove) || !legalMove(game.position, t.bestMove)) return;
  t.stop.store(0, std::memory_order_relaxed);
  startThread(game, [&game] { ponder(game); });
}
