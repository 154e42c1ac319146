// Perft leaves per second: move generation, make/unmake and the legality test at the inner plies,
// the last ply counted from sets.

#include <benchmark/benchmark.h>

#include "board/movegen.h"
#include "board/position.h"

namespace {

void perftBench(benchmark::State& state, const char* fen, int depth) {
  Position p;
  setFromFen(p, fen);
  std::uint64_t leaves = 0;
  for (auto _ : state) {
    leaves = perftCount(p, depth);
    benchmark::DoNotOptimize(leaves);
  }
  state.counters["leaves/s"] = benchmark::Counter(static_cast<double>(leaves), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(perftBench, start_d5, StartFen, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perftBench, kiwipete_d4, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perftBench, endgame_d6, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perftBench, promotion_d4, "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", 4)
    ->Unit(benchmark::kMillisecond);

}  // namespace
