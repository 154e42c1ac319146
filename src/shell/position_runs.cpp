/*
 * Runs the built-in position lists through the engine and prints what comes out, per position or
 * as one total. Each run sets its positions with newGame, so the game in play is lost, then
 * thinks, evaluates or searches on them. runBench goes through prepareRequest, which reads the
 * global inOut, so it puts fixed settings there first and restores the old ones at the end.
 */
#include "shell/position_runs.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "board/clock.h"
#include "eval/evaluation.h"
#include "search/iterate.h"
#include "board/test_positions.h"
#include "shell/engine.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/search_thread.h"
#include "shell/skill.h"
#include "shell/thinking.h"

void runProfile(Engine& engine, int seconds) {
  Game& game = *engine.game;
  inOut.mode = ModeAnalyze;
  // Saturated so that no typed number of seconds overflows.
  const int budgetMs = static_cast<int>(std::clamp<long long>(1000LL * seconds, INT_MIN, INT_MAX));
  for (int k = 0; k < ProfilePositionCount; ++k) {
    std::printf("Position %d\n", k);
    newGame(game, ProfilePositions[k]);
    Move move = NoMove;
    think(engine, move, budgetMs, inOut.depthLimit);
  }
}

void runTestEval(Game& game) {
  for (int k = 0; k < TestEvalPositionCount; ++k) {
    newGame(game, TestEvalPositions[k]);
    std::printf("eval(%d)=%d\n", k + 1, evaluate(evaluator, 1, game.position));
  }
}

int benchDepth(SearchMode mode) { return mode == SearchMode::Strong ? 13 : 6; }

void runBench(Engine& engine, int depth, SearchMode mode) {
  Game& game = *engine.game;
  // A search still running would be using the table and settings that are replaced below.
  stopSearch(game);
  const unsigned savedHash = inOut.hashMb;
  const int savedThreads = inOut.threads, savedMultiPv = inOut.multiPv;
  const SearchMode savedMode = inOut.searchMode;
  const int savedSkill = inOut.skillLevel, savedLimit = inOut.limitStrength;
  // At FullSkill with no Elo limit, prepareRequest skips limitForSkill, which would cut the depth
  // and ask for more lines.
  inOut.skillLevel = FullSkill;
  inOut.limitStrength = 0;
  inOut.hashMb = 16;
  inOut.threads = 1;
  inOut.multiPv = 1;
  inOut.searchMode = mode;
  makeHashTable(engine);
  unsigned long long nodes = 0;
  SearchRequest request;
  // The limit is exclusive: depth 13 becomes a limit of 14, and a limit of 1 would run no
  // iteration. A depth of 0 or less is raised to 1.
  request.limits.depthLimit = std::clamp(depth, 1, MaxPly - 1) + 1;
  request.limits.post = false;
  request.limits.report = [&nodes](const SearchReport& r) {
    if (r.kind == ReportKind::Finished) nodes += r.nodes;
  };
  const int start = nowMs();
  for (const char* fen : ProfilePositions) {
    newGame(game, fen);
    prepareRequest(game, request);
    // Runs on the calling thread, so each search has ended before the next position is set.
    iterate(game.searcher);
  }
  // At least 1 ms, because the rate below divides by it.
  const long long elapsed = std::max(1, nowMs() - start);
  std::printf("Search mode     : %s\nDepth           : %d\nPositions       : %d\n", mode == SearchMode::Strong ? "strong" : "classic",
              request.limits.depthLimit - 1, ProfilePositionCount);
  std::printf("Total time (ms) : %lld\nNodes searched  : %llu\nNodes/second    : %llu\n", elapsed, nodes,
              nodes * 1000ULL / static_cast<unsigned long long>(elapsed));
  inOut.hashMb = savedHash;
  inOut.threads = savedThreads;
  inOut.multiPv = savedMultiPv;
  inOut.searchMode = savedMode;
  inOut.skillLevel = savedSkill;
  inOut.limitStrength = savedLimit;
  // The restored size takes effect only when the table is made again.
  makeHashTable(engine);
  newGame(game, nullptr);
}
