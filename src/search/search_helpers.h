#pragma once
// The helper threads of strong mode's parallel search: each searches the same root
// on its own copy of the position with its own tables for ordering and evaluation,
// and shares only the transposition table. The thread that started them reports
// and decides; it stops and joins them before its search returns.

#include <memory>
#include <mutex>
#include <thread>

#include "board/key_history.h"
#include "board/position.h"
#include "eval/evaluation.h"
#include "eval/pawn_table.h"
#include "search/search_tree.h"

constexpr int MaxThreads = 64;

struct Helper {
  Position position;
  KeyHistory keys;
  Evaluation evaluation;
  std::unique_ptr<PawnTable> pawns;
  std::unique_ptr<SearchTree> tree;
  std::thread thread;
};

class SearchHelpers {
 public:
  std::unique_ptr<Helper> helpers[MaxThreads - 1];
  int running = 0;
  std::mutex tablebaseLock;
};

// Starts limits.threads - 1 helpers on the tree's root; nothing with one thread.
void startHelpers(SearchTree& tree);
// Raises every helper's stop flag and joins it.
void stopHelpers(SearchTree& tree);
// The helpers' nodes so far, as last published (exact once they are joined).
unsigned long long helperNodes(const SearchTree& tree);
