/*
 * Runs the extra threads of a parallel search. startHelpers copies the root into each helper's own
 * state, sets its searching flag and wakes it; serve then searches and clears the flag, and
 * stopHelpers raises the stop flags and waits for that. A start must follow the end of the
 * previous search, because helper state is rewritten without holding the pool's lock.
 */
#include "search/search_helpers.h"

#include <algorithm>

#include "eval/nnue_evaluate.h"
#include "search/iterate.h"
#include "search/move_ordering.h"

namespace {

constexpr unsigned HelperPawnTableMb = 2;

// A helper's life: wait for a search, run it, say so, wait again.
void serve(SearchHelpers& pool, Helper& h) {
  // The lock is held except during the search itself, so that other helpers can finish and the
  // starting thread can wait.
  std::unique_lock<std::mutex> lock(pool.lock);
  for (;;) {
    pool.wake.wait(lock, [&] { return pool.quit || h.searching; });
    if (pool.quit) return;
    lock.unlock();
    iterateStrong(*h.tree);
    SearchTree& t = *h.tree;
    // pollStop publishes only at intervals, so the final count is written before searching is
    // cleared; that makes helperNodes exact once stopHelpers returns.
    t.publishedNodes.store(static_cast<unsigned long long>(t.nodes) + static_cast<unsigned>(t.qnodes),
                           std::memory_order_relaxed);
    lock.lock();
    h.searching = false;
    pool.idle.notify_all();
  }
}

Helper& helperAt(SearchHelpers& pool, int i) {
  if (!pool.helpers[i]) {
    pool.helpers[i] = std::make_unique<Helper>();
    Helper& h = *pool.helpers[i];
    h.pawns = std::make_unique<PawnTable>(HelperPawnTableMb, false);
    h.evaluation.pawns = h.pawns.get();
    h.tree = std::make_unique<SearchTree>();
    resetKillersAndHistory(*h.tree);
  }
  return *pool.helpers[i];
}

}  // namespace

SearchHelpers::~SearchHelpers() {
  {
    // Setting quit under the lock keeps a thread from missing the wake-up between testing its
    // condition and going to sleep.
    std::lock_guard<std::mutex> guard(lock);
    quit = true;
  }
  wake.notify_all();
  for (int i = 0; i < made; ++i) helpers[i]->thread.join();
}

void startHelpers(SearchTree& tree) {
  // The calling thread counts as one: 4 threads give 3 helpers, and the cap of 64 gives 63, the
  // size of the helpers array.
  const int count = std::min(tree.limits.threads, MaxThreads) - 1;
  if (count <= 0) {
    tree.tablebaseLock = nullptr;
    if (tree.helpers) tree.helpers->running = 0;
    return;
  }
  if (!tree.helpers) tree.helpers = std::make_unique<SearchHelpers>();
  SearchHelpers& pool = *tree.helpers;
  tree.tablebaseLock = &pool.tablebaseLock;
  for (int i = 0; i < count; ++i) {
    Helper& h = helperAt(pool, i);
    h.position = *tree.position;
    h.keys = tree.keyHistory ? *tree.keyHistory : KeyHistory{};
    SearchLimits limits = tree.limits;
    limits.post = false;
    limits.report = nullptr;
    // Analysis turns off the time check in pollStop, which leaves the clock to the starting
    // thread.
    limits.analysis = true;
    limits.ponder = false;
    limits.threads = 1;
    limits.multiPv = 1;
    SearchTree& t = *h.tree;
    prepareSearch(t, h.position, tree.keyHistory ? &h.keys : nullptr, tree.stamp, tree.rootFifty, tree.bestScore,
                  limits);
    t.evaluation = &h.evaluation;
    if (h.evaluation.network != tree.evaluation->network) useNetwork(h.evaluation, tree.evaluation->network);
    t.tablebaseLock = &pool.tablebaseLock;
    t.helper = true;
    // Helpers alternate between one extra ply and none: i = 0 gives 1, i = 1 gives 0.
    t.depthOffset = (i + 1) % 2;
    t.publishedNodes.store(0, std::memory_order_relaxed);
  }
  {
    // The flags are set before new threads start, so a fresh thread finds its work without needing
    // the notification.
    std::lock_guard<std::mutex> guard(pool.lock);
    for (int i = 0; i < count; ++i) pool.helpers[i]->searching = true;
  }
  for (; pool.made < count; ++pool.made) {
    Helper& h = *pool.helpers[pool.made];
    h.thread = std::thread([&pool, &h] { serve(pool, h); });
  }
  pool.wake.notify_all();
  pool.running = count;
}

void stopHelpers(SearchTree& tree) {
  if (!tree.helpers) return;
  SearchHelpers& pool = *tree.helpers;
  // running is left unchanged after a stop, so helperNodes can still sum the finished search.
  for (int i = 0; i < pool.running; ++i) requestStop(*pool.helpers[i]->tree);
  std::unique_lock<std::mutex> lock(pool.lock);
  pool.idle.wait(lock, [&] {
    for (int i = 0; i < pool.running; ++i)
      if (pool.helpers[i]->searching) return false;
    return true;
  });
}

unsigned long long helperNodes(const SearchTree& tree) {
  if (!tree.helpers) return 0;
  unsigned long long sum = 0;
  const SearchHelpers& pool = *tree.helpers;
  for (int i = 0; i < pool.running; ++i) sum += pool.helpers[i]->tree->publishedNodes.load(std::memory_order_relaxed);
  return sum;
}
