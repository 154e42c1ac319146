#include <cstdio>

#include "board/attack.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "search/search_tree.h"
#include "shell/clock.h"

namespace {

template <typename Counter>
void countLeaves(Position& p, int depth, Counter& counter) {
  if (depth == 0) {
    ++counter;
    return;
  }
  Move list[MaxMoves];
  int n = generateMoves(p, list, inCheck(p, static_cast<int>(p.side)));
  for (int i = 0; i < n; ++i) {
    UndoRecord r;
    r.move = list[i];
    makeMove(p, r);
    if (inCheck(p, static_cast<int>(p.side) ^ 1) == 0) countLeaves(p, depth - 1, counter);
    unmakeMove(p, r);
  }
}

}  // namespace

void perft(SearchTree& tree, Position& position, int depth) {
  tree.position = &position;
  std::printf("Startintg perft...\n");
  tree.nodes = 0;
  int start = nowMs();
  countLeaves(position, depth, tree.nodes);
  int elapsed = nowMs() - start;
  std::printf("...nodes=%d time=%4.2f sec\n", static_cast<int>(tree.nodes), elapsed * 0.001);
}

std::uint64_t perftCount(Position& position, int depth) {
  std::uint64_t n = 0;
  countLeaves(position, depth, n);
  return n;
}
