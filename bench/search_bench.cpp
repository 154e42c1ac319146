// Search speed: a fixed-depth search of middlegame positions, in nodes per second.

#include <benchmark/benchmark.h>

#include <memory>

#include "search/iterate.h"
#include "search/trans_table.h"
#include "eval/pawn_table.h"
#include "shell/game.h"

namespace {

// The static tables are built once and shared by the benchmarks registered below. The global
// pointers must be set before newGame and the search run, and they go back to null at the end, so
// nothing keeps using them after a run.
void searchBench(benchmark::State& state, const char* fen, int depth) {
  static TransTable tt(32);
  static PawnTable pt(2);
  transTable = &tt;
  pawnTable = &pt;
  SearchLimits limits;
  limits.post = false;
  limits.analysis = true;  // no two-thirds rule: the depth alone ends the search
  limits.depthLimit = depth + 1;
  auto game = std::make_unique<Game>();
  unsigned nodes = 0;
  for (auto _ : state) {
    // Setting the game up again makes every iteration search from the same position; this setup is
    // part of the timed loop.
    newGame(*game, fen);
    SearchTree& t = game->searcher;
    prepareSearch(t, game->position, &game->keyHistory, 0, 0, 0, limits);
    iterate(t);
    nodes = t.nodes + static_cast<unsigned>(t.qnodes);
  }
  // nodes holds one iteration's count, not a sum; this counter kind multiplies it by the
  // iterations and divides by the time.
  state.counters["nodes/s"] = benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate);
  transTable = nullptr;
  pawnTable = nullptr;
}

BENCHMARK_CAPTURE(searchBench, start_d9, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchBench, kiwipete_d7, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchBench, middlegame_d8,
                  "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 9", 8)
    ->Unit(benchmark::kMillisecond);

}  // namespace
