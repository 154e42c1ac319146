/*
 * Carries a search from request to chosen move. prepareRequest fills in the limits from the global
 * settings and readies the game's tree, startSearch then iterates on the search thread, and
 * finishSearch joins that thread before it reads the result. The level drawn for a search stays in
 * game.searchSkill, so its limits and its final choice use the same one. searchDone changes under
 * searchMutex, and searchEnded wakes whoever waits for it.
 */
#include "shell/search_thread.h"

#include "board/movegen.h"
#include "book/book_choice.h"
#include "search/iterate.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/skill.h"

namespace {

// The order matters: king safety is asked only about a move that is already pseudo-legal.
bool legalMove(Position& p, Move move) { return isPseudoLegal(p, move) && keepsKingSafe(p, move); }

}  // namespace

bool bookMove(Engine& engine, Move& move) {
  return inOut.ownBook && ::bookMove(openingBook, engine.polyglot, engine.game->position, move);
}

void printBookMoves(Engine& engine) { printBookLine(openingBook, engine.polyglot, engine.game->position); }

MoveBudget prepareRequest(Game& game, const SearchRequest& request) {
  SearchLimits limits = request.limits;
  limits.mode = inOut.searchMode;
  // Classic mode searches with one thread, whatever the Threads setting.
  limits.threads = limits.mode == SearchMode::Strong ? inOut.threads : 1;
  game.searchSkill = skillLevelFor(inOut, game.skillRandom);
  if (game.searchSkill < FullSkill) limitForSkill(limits, game.searchSkill);
  MoveBudget budget;
  if (request.time == TimeUse::Clock) budget = allocateTime(request.clock, limits.mode, inOut.moveOverheadMs);
  // Soft and hard limits are equal here; with TimeUse::None the budget keeps its defaults.
  if (request.time == TimeUse::Budget) budget = {request.budgetMs, request.budgetMs};
  limits.budgetMs = budget.hardMs;
  if (limits.mode == SearchMode::Strong) limits.softMs = budget.softMs;
  prepareSearch(game.searcher, game.position, &game.keyHistory, game.plyCount, game.fiftyCount,
                game.scoreHistory[game.plyCount], limits);
  return budget;
}

void startSearchThread(Game& game, std::function<void()> body) {
  // A thread that has finished but was not joined is still joinable, and assigning over it would
  // terminate the program.
  if (game.searchThread.joinable()) stopSearch(game);
  {
    std::lock_guard<std::mutex> lock(game.searchMutex);
    // Cleared before the thread starts, or a short body could set the flag first and have it
    // wiped.
    game.searchDone = false;
  }
  game.searchThread = std::thread([&game, body = std::move(body)] {
    body();
    std::lock_guard<std::mutex> lock(game.searchMutex);
    game.searchDone = true;
    game.searchEnded.notify_all();
  });
}

MoveBudget startSearch(Game& game, const SearchRequest& request) {
  const MoveBudget budget = prepareRequest(game, request);
  startSearchThread(game, [&game] { iterate(game.searcher); });
  return budget;
}

SearchOutcome finishSearch(Game& game) {
  stopSearch(game);
  SearchTree& t = game.searcher;
  // The score kept is the search's own, even when a weaker move is played below.
  recordSearchScore(game, t.bestScore);
  SearchOutcome outcome;
  outcome.best = t.bestMove;
  outcome.score = t.bestScore;
  // A search that ran no iteration (a depth limit of 1) has no move of its own.
  if (isNoMoveWord(outcome.best) || !legalMove(game.position, outcome.best))
    outcome.best = t.limits.rootMoveCount ? t.limits.rootMoves[0] : firstLegalMove(game.position);
  // Asked after the fallback, so that the reply belongs to the move actually given.
  outcome.ponder = ponderMoveOf(t, outcome.best);
  if (game.searchSkill < FullSkill) {
    Move ponder = NoMove;
    const Move weaker = pickSkillMove(t, game.searchSkill, game.skillRandom, ponder);
    if (!isNoMoveWord(weaker) && legalMove(game.position, weaker)) {
      outcome.best = weaker;
      outcome.ponder = ponder;
    }
  }
  return outcome;
}

void stopSearch(Game& game) {
  if (!game.searchThread.joinable()) return;
  // The request comes first: join alone would wait for an unlimited search to end by itself.
  requestStop(game.searcher);
  game.searchThread.join();
}
