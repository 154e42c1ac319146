// Static evaluation speed over the built-in profile positions, with and without the pawn table.

#include <benchmark/benchmark.h>

#include "eval/evaluation.h"
#include "eval/pawn_table.h"
#include "board/test_positions.h"

namespace {

// Times evaluate() over positions parsed beforehand, switching the pawn table through the global
// pawnTable pointer, which is null again afterwards. The table is static, so its contents carry
// over between runs.
void evalBench(benchmark::State& state, bool withPawnTable) {
  static PawnTable table(2);
  pawnTable = withPawnTable ? &table : nullptr;
  Position positions[ProfilePositionCount];
  for (int i = 0; i < ProfilePositionCount; ++i) setFromFen(positions[i], ProfilePositions[i]);
  for (auto _ : state)
    for (Position& p : positions) benchmark::DoNotOptimize(evaluate(evaluator, 1, p));
  // The library multiplies this per-iteration count by the iterations before dividing by time.
  state.counters["evals/s"] =
      benchmark::Counter(ProfilePositionCount, benchmark::Counter::kIsIterationInvariantRate);
  pawnTable = nullptr;
}

BENCHMARK_CAPTURE(evalBench, pawn_table, true);
BENCHMARK_CAPTURE(evalBench, no_pawn_table, false);

}  // namespace
