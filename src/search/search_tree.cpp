/*
 * Builds the search context and resets its per-search state; prepareSearch leaves killers and
 * history as they were.
 */
#include "search/search_tree.h"

#include "search/search_helpers.h"

SearchTree::SearchTree() {
  // Index 0 gets ply -4, and the root at index StackGuard gets 0.
  for (int i = 0; i < StackGuard + MaxPly + 1; ++i) stack[i].ply = i - StackGuard;
}
// Defined here because unique_ptr needs the complete SearchHelpers to delete it.
SearchTree::~SearchTree() = default;

void prepareSearch(SearchTree& tree, Position& position, KeyHistory* keyHistory, int stamp, int rootFifty,
                   int startScore, const SearchLimits& limits) {
  tree.position = &position;
  tree.keyHistory = keyHistory;
  tree.stamp = stamp;
  tree.rootFifty = rootFifty;
  tree.limits = limits;
  tree.nodes = 0;
  tree.qnodes = 0;
  tree.iteration = 0;
  tree.bestScore = startScore;
  tree.bestMove = NoMove;
  tree.rootPv[0] = PvQuiesce;
  tree.lineCount = 0;
  tree.linesFound = 0;
  tree.stop.store(0, std::memory_order_relaxed);
}
