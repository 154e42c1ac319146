// Staged move picker speed over the profile positions: every move handed out
// (all nodes), and the first move only (cut nodes), in moves per second.

#include <benchmark/benchmark.h>

#include <memory>

#include "board/attack.h"
#include "board/position.h"
#include "board/test_positions.h"
#include "search/move_ordering.h"
#include "search/search_tree.h"

namespace {

void pickerBench(benchmark::State& state, bool firstOnly) {
  static Position positions[ProfilePositionCount];
  for (int i = 0; i < ProfilePositionCount; ++i) setFromFen(positions[i], ProfilePositions[i]);
  auto tree = std::make_unique<SearchTree>();
  resetKillersAndHistory(*tree);
  MovePicker& mp = stackAt(*tree, 0)->picker;
  long long moves = 0;
  for (auto _ : state) {
    moves = 0;
    for (Position& p : positions) {
      tree->position = &p;
      startPicking(mp, NoMove, inCheck(p, static_cast<int>(p.side & 1)));
      Move m;
      while (nextMove(*tree, 0, m)) {
        benchmark::DoNotOptimize(m);
        ++moves;
        if (firstOnly) break;
      }
    }
  }
  state.counters["moves/s"] =
      benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["moves"] = static_cast<double>(moves);
}

BENCHMARK_CAPTURE(pickerBench, all_moves, false);
BENCHMARK_CAPTURE(pickerBench, first_move, true);

}  // namespace
