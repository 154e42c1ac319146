// Position numbering: index computations per second over random placements
// of every class and side to move (distinct squares, kings apart, pawns on
// ranks 2 to 7), through the class table's index functions.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "egtb/class_table.h"

namespace {

// Times the index functions alone, with all random placement done beforehand. makeSamples pairs
// each function with two piece lists that suit its class, and indexBench cycles through the
// shuffled samples. The fixed seed makes the samples repeatable.
struct Sample {
  EgtbIndexFn fn;
  EgtbPieceList first, second;
};

std::vector<Sample> makeSamples(int fromClass, int toClass, int perTable) {
  std::mt19937 random(12345);
  std::vector<Sample> samples;
  for (int c = fromClass; c <= toClass; ++c) {
    int counts[10];
    tbCountsOfName(EgtbClasses[c].name, counts);
    for (int side = 0; side < 2; ++side) {
      for (int n = 0; n < perTable;) {
        Sample s{EgtbClasses[c].indexFn[side], {}, {}};
        std::uint64_t used = 0;
        // Both lists share the used mask, so no two pieces of a sample get the same square.
        auto place = [&](bool pawn) {
          for (;;) {
            int sq = pawn ? 8 + static_cast<int>(random() % 48) : static_cast<int>(random() % 64);
            if (!(used >> sq & 1)) {
              used |= std::uint64_t{1} << sq;
              return sq;
            }
          }
        };
        s.first.squares[EgtbKingSlot] = place(false);
        s.second.squares[EgtbKingSlot] = place(false);
        int a = s.first.squares[EgtbKingSlot], b = s.second.squares[EgtbKingSlot];
        int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
        // A rejected king pair leaves n unchanged and is redrawn. Squares 7 and 8 pass, since
        // their files differ by 7.
        if (df >= -1 && df <= 1 && dr >= -1 && dr <= 1) continue;
        for (int colour = 0; colour < 2; ++colour) {
          EgtbPieceList& list = colour ? s.second : s.first;
          for (int kind = 0; kind < 5; ++kind) {
            // Each kind owns three slots, so the second piece of kind 2 goes to slot 7.
            for (int i = 0; i < counts[colour * 5 + kind]; ++i) list.squares[kind * 3 + i] = place(kind == 0);
          }
        }
        samples.push_back(s);
        ++n;
      }
    }
  }
  // Unshuffled, the loop would make 64 calls in a row for one class and side.
  std::shuffle(samples.begin(), samples.end(), random);
  return samples;
}

void indexBench(benchmark::State& state, int fromClass, int toClass) {
  std::vector<Sample> samples = makeSamples(fromClass, toClass, 64);
  size_t i = 0;
  std::uint32_t sum = 0;
  for (auto _ : state) {
    const Sample& s = samples[i];
    sum += s.fn(s.first, s.second, EgtbNoEnPassant, 0);
    if (++i == samples.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Both class bounds are inclusive: 6 to 35 gives 30 * 2 * 64 = 3840 samples.
BENCHMARK_CAPTURE(indexBench, allClasses, 1, EgtbClassCount);
BENCHMARK_CAPTURE(indexBench, fourMan, 6, 35);
BENCHMARK_CAPTURE(indexBench, sixMan, 146, EgtbClassCount);
