#include "search/search_tree.h"

#include <cstring>

#include "search/search_helpers.h"

SearchTree::SearchTree() = default;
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
  tree.stop.store(0, std::memory_order_relaxed);
  if (limits.mode == SearchMode::Strong && !tree.strong) {
    tree.strong = std::make_unique<StrongTables>();
    std::memset(static_cast<void*>(tree.strong.get()), 0, sizeof(StrongTables));
  }
}
