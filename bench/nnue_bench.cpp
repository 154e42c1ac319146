// The network's cost: a full refresh, and the usual search step of a move made, one
// evaluation and the move taken back, beside the hand-made evaluation of the same positions.

#include <benchmark/benchmark.h>

#include <memory>

#include "board/make_move.h"
#include "board/movegen.h"
#include "board/test_positions.h"
#include "eval/nnue_evaluate.h"
#include "eval/pawn_table.h"
#include "eval/strong_terms.h"

namespace {

// Measures evaluation speed over the profile positions. networkRefresh rebuilds the accumulator
// from the whole position each time, while moveAndEvaluate, compiled once per evaluator, scores
// the position after each move. The built-in network is not owned here, so the shared pointer gets
// a deleter that does nothing.
std::shared_ptr<const Network> builtin() { return {builtinNetwork(), [](const Network*) {}}; }

void networkRefresh(benchmark::State& state) {
  Position positions[ProfilePositionCount];
  for (int i = 0; i < ProfilePositionCount; ++i) setFromFen(positions[i], ProfilePositions[i]);
  Accumulator acc;
  for (auto _ : state)
    for (Position& p : positions) {
      refreshAccumulator(*builtinNetwork(), p, acc);
      benchmark::DoNotOptimize(networkOutput(*builtinNetwork(), acc, static_cast<int>(p.side)));
    }
  state.counters["evals/s"] = benchmark::Counter(ProfilePositionCount, benchmark::Counter::kIsIterationInvariantRate);
}

// Every pseudo-legal move of every profile position: made, evaluated, taken back.
template <bool Net>
void moveAndEvaluate(benchmark::State& state) {
  Evaluation e;
  // Being static, the table is built once per template instantiation and keeps its contents when
  // the library calls the function again.
  static PawnTable pawns(2, false);
  e.pawns = &pawns;
  if (Net) useNetwork(e, builtin());
  Position positions[ProfilePositionCount];
  Move moves[ProfilePositionCount][MaxMoves];
  int counts[ProfilePositionCount];
  long long total = 0;
  for (int i = 0; i < ProfilePositionCount; ++i) {
    setFromFen(positions[i], ProfilePositions[i]);
    // Moves are listed before timing starts and stay valid because each one is taken back before
    // the next.
    counts[i] = generateMoves(positions[i], moves[i], 0);
    total += counts[i];
  }
  for (auto _ : state)
    for (int i = 0; i < ProfilePositionCount; ++i) {
      Position& p = positions[i];
      // This start is inside the timed loop, so its cost is spread over the position's moves.
      if (Net) networkStart(e, p);
      for (int k = 0; k < counts[i]; ++k) {
        UndoRecord u;
        u.move = moves[i][k];
        makeMove(p, u);
        if (Net) {
          networkMoveMade(e, p, u);
          benchmark::DoNotOptimize(networkEvaluate(e, p));
          // Pairs with networkMoveMade, so the next move again starts from the state networkStart
          // set up.
          networkMoveUnmade(e);
        } else {
          benchmark::DoNotOptimize(evaluate(e, 1, p) + strongTerms(e));
        }
        unmakeMove(p, u);
      }
    }
  // The count is evaluations per iteration, one for each listed move; the library scales it by
  // iterations and time.
  state.counters["evals/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(networkRefresh);
BENCHMARK_TEMPLATE(moveAndEvaluate, true)->Name("moveAndEvaluate/network");
BENCHMARK_TEMPLATE(moveAndEvaluate, false)->Name("moveAndEvaluate/hand_made");

}  // namespace
