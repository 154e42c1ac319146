// Tablebase probes on real tables (a directory made by vendrake-tbgen):
// random legal positions of every 3- and 4-man class found there (of every
// class of MEN men with --men MEN, of one with --class NAME), probed
// through a fresh cache of several sizes (cold: the first pass, most probes
// miss; again: a second pass over the same positions) and over a few
// positions whose blocks all stay cached (hot). Rates are per second of
// processor time.
//
//   egtb_probe_speed [--men MEN] [--class NAME] DIR [positions] [cache MB ...]

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/position.h"
#include "egtb/class_table.h"
#include "egtb/tablebases.h"

namespace {

// A random legal position of a class, White holding the class's first side.
bool randomPosition(int classNumber, std::mt19937& rng, Position& p) {
  const char* name = EgtbClasses[classNumber].name;
  char board[64];
  std::fill(board, board + 64, '.');
  int side = 0;
  for (const char* c = name; *c; ++c) {
    if (*c == 'k' && c != name) side = 1;
    const bool pawn = *c == 'p';
    int square;
    do square = pawn ? 8 + static_cast<int>(rng() % 48) : static_cast<int>(rng() % 64);
    while (board[square] != '.');
    board[square] = side == 0 ? static_cast<char>(*c - 'a' + 'A') : *c;
  }
  std::string fen = fenPlacement(board) + (rng() % 2 ? " w - -" : " b - -");
  if (setFromFen(p, fen.c_str()) != 0) return false;
  return !inCheck(p, p.side == White ? Black : White);
}

// Probes per second of processor time over one pass (on a shared machine the
// wall clock also counts the time other work had the core); `found` counts the
// hits and `digest` folds their scores together, so that two builds can be compared.
double pass(Tablebases& tb, const std::vector<Position>& positions, std::size_t& found, std::uint64_t& digest,
            std::size_t repeats = 1) {
  found = 0;
  digest = 0;
  const std::clock_t start = std::clock();
  for (std::size_t r = 0; r < repeats; ++r)
    for (const Position& p : positions) {
      int score = 0;
      const bool hit = tb.probe(p, score);
      found += hit;
      digest = digest * 31 + (hit ? static_cast<std::uint64_t>(score) : 7);
    }
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  return static_cast<double>(positions.size() * repeats) / std::max(seconds, 1e-6);
}

// Block reads so far; -1 for a build that does not count them (the original
// build's cache, against which this program is also compiled).
template <class Tb>
auto blockReads(const Tb& tb, int) -> decltype(static_cast<double>(tb.cache.blockReads)) {
  return static_cast<double>(tb.cache.blockReads);
}
template <class Tb>
double blockReads(const Tb&, long) {
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int men = 0, only = 0;
  for (; argc > 2 && (std::string(argv[1]) == "--men" || std::string(argv[1]) == "--class"); argv += 2, argc -= 2) {
    if (std::string(argv[1]) == "--men") men = std::atoi(argv[2]);
    else if (!(only = tbClassNumber(argv[2]))) men = -1;
  }
  if (argc < 2 || (men != 0 && (men < 3 || men > 5))) {
    std::fprintf(stderr, "usage: egtb_probe_speed [--men 3|4|5] [--class NAME] DIR [positions] [cache MB ...]\n");
    return 2;
  }
  const char* directory = argv[1];
  const std::size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200000;
  std::vector<unsigned> sizes;
  for (int a = 3; a < argc; ++a) sizes.push_back(static_cast<unsigned>(std::strtoul(argv[a], nullptr, 10)));
  if (sizes.empty()) sizes = {1, 8, 64, 512};

  // The classes whose tables are there: a probe of one of their positions finds it.
  std::vector<int> classes;
  std::mt19937 rng(12345);
  {
    Tablebases all(directory, 1);
    int first = men == 0 || men == 3 ? 1 : men == 4 ? 6 : 36, last = men == 3 ? 5 : men == 5 ? 145 : 35;
    if (only) first = last = only;
    for (int c = first; c <= last; ++c) {
      Position p;
      int score = 0, found = 0;
      for (int tries = 0; tries < 200; ++tries) found += randomPosition(c, rng, p) && all.probe(p, score);
      if (found) classes.push_back(c);
    }
  }
  if (classes.empty()) {
    std::fprintf(stderr, "no tables of those classes in %s\n", directory);
    return 1;
  }
  std::vector<Position> positions;
  while (positions.size() < count) {
    Position p;
    if (randomPosition(classes[rng() % classes.size()], rng, p)) positions.push_back(p);
  }
  // 64 positions over and over (long enough for the processor clock's ticks): their blocks stay cached.
  const std::vector<Position> hot(positions.begin(),
                                  positions.begin() + static_cast<long>(std::min<std::size_t>(64, count)));
  const std::size_t hotRepeats = std::max<std::size_t>(1, 10 * count / hot.size());

  std::printf("%zu positions of %zu classes in %s\n", positions.size(), classes.size(), directory);
  std::printf("%8s %14s %14s %14s %12s %8s %17s\n", "cache MB", "cold probes/s", "again probes/s", "hot probes/s",
              "reads/probe", "found", "digest");
  for (unsigned mb : sizes) {
    Tablebases tb(directory, mb);
    std::size_t found = 0, foundAgain = 0, foundHot = 0;
    std::uint64_t digest = 0, digestAgain = 0, digestHot = 0;
    double cold = pass(tb, positions, found, digest);
    const double readsBefore = blockReads(tb, 0);
    double again = pass(tb, positions, foundAgain, digestAgain);
    const double reads =
        readsBefore < 0 ? -1 : (blockReads(tb, 0) - readsBefore) / static_cast<double>(count);
    // The best of four passes: other work on a shared machine slows single ones.
    double hotRate = 0;
    for (int round = 0; round < 4; ++round) hotRate = std::max(hotRate, pass(tb, hot, foundHot, digestHot, hotRepeats));
    // A second pass that answers differently from the first is a fault of the cache.
    const bool same = foundAgain == found && digestAgain == digest;
    std::printf("%8u %14.0f %14.0f %14.0f %12.3f %8zu %016llx%s\n", mb, cold, again, hotRate, reads, found,
                static_cast<unsigned long long>(digest), same ? "" : " (second pass differs)");
  }
  return 0;
}
