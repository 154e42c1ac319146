#pragma once
// The helper threads of strong mode's parallel search: each searches the same root
// on its own copy of the position with its own tables for ordering and evaluation,
// and shares only the transposition table. The threads are made when first needed and
// wait between searches; the thread that starts a search reports and decides, and
// stops its helpers and waits for them before its search returns.

#include <condition_variable>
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
  // Set by the starting thread, cleared by the helper when its search has ended.
  bool searching = false;
};

class SearchHelpers {
 public:
  SearchHelpers() = default;
  ~SearchHelpers();  // ends the threads
  SearchHelpers(const SearchHelpers&) = delete;
  SearchHelpers& operator=(const SearchHelpers&) = delete;

  std::unique_ptr<Helper> helpers[MaxThreads - 1];
  // Helpers of the current (or last) search, and threads made so far.
  int running = 0;
  int made = 0;
  std::mutex tablebaseLock;
  // Guards the helpers' `searching` flags and `quit`.
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable idle;
  bool quit = false;
};

// Starts limits.threads - 1 helpers on the tree's root; nothing with one thread.
void startHelpers(SearchTree& tree);
// Raises every helper's stop flag and waits until each has ended its search.
void stopHelpers(SearchTree& tree);
// The helpers' nodes so far, as last published (exact once they are stopped).
unsigned long long helperNodes(const SearchTree& tree);
