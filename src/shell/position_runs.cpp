/*
 * Runs the built-in position lists through the one game object, either searching each position or
 * printing its static evaluation. Every position is loaded with newGame, which replaces the game
 * in progress.
 */
#include "shell/position_runs.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "eval/evaluation.h"
#include "board/test_positions.h"
#include "shell/game.h"
#include "shell/in_out.h"
#include "shell/thinking.h"

void runProfile(Game& game, int seconds) {
  inOut.mode = ModeAnalyze;
  // Saturated so that no typed number of seconds overflows.
  const int budgetMs = static_cast<int>(std::clamp<long long>(1000LL * seconds, INT_MIN, INT_MAX));
  for (int k = 0; k < ProfilePositionCount; ++k) {
    std::printf("Position %d\n", k);
    newGame(game, ProfilePositions[k]);
    Move move = NoMove;
    think(game, move, budgetMs, inOut.depthLimit);
  }
}

void runTestEval(Game& game) {
  for (int k = 0; k < TestEvalPositionCount; ++k) {
    newGame(game, TestEvalPositions[k]);
    std::printf("eval(%d)=%d\n", k + 1, evaluate(evaluator, 1, game.position));
  }
}
