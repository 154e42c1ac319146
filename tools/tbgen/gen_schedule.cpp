#include "gen_schedule.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "egtb/class_table.h"
#include "gen_space.h"
#include "gen_write.h"
#include "generator.h"

namespace {

int pawnsOf(int classNumber) {
  int counts[10];
  tbCountsOfName(EgtbClasses[classNumber].name, counts);
  return counts[0] + counts[5];
}

// The first size is widened before the addition, so the sum is formed in 64 bits.
std::uint64_t positionsOf(int c) {
  return std::uint64_t{EgtbClasses[c].expectedSize[0]} + EgtbClasses[c].expectedSize[1];
}

// Bytes of a class's tables held for the classes that read them.
std::uint64_t tableBytes(int c) {
  return (EgtbClasses[c].flags & EgtbSymmetric) ? EgtbClasses[c].expectedSize[0] : positionsOf(c);
}

std::uint64_t numbersOf(int c) {
  GenSpace space;
  genSpaceOf(c, space);
  return 2 * std::uint64_t{space.size};
}

// Working memory of a class being built or checked: two bytes a number of
// the solver's, then the table's bytes beside them while they are written.
std::uint64_t workingMemory(int c) { return 2 * numbersOf(c) + positionsOf(c); }

// What a class costs in time, for the time left: the solver's numbers are
// looked at a few times, the positions many more.
double costOf(int c) { return 0.5 * double(numbersOf(c)) + double(positionsOf(c)) + 2e6; }

double secondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 19)) >> 20) + " MB"; }

enum class ClassState { Waiting, Running, Done, Failed };
enum class Held { No, Loading, Yes };

// Tables kept in memory within a budget, read from the directory again when
// let go too early. Guarded by its owner's lock.
struct TableCache {
  TableCache(const std::string& d, std::uint64_t b, const std::vector<int>& o) : directory(d), budget(b), order(o) {}
  const std::string& directory;
  std::uint64_t budget;
  const std::vector<int>& order;  // later classes read later
  GenTableStore store;
  std::vector<Held> held = std::vector<Held>(EgtbClassCount + 1, Held::No);
  std::vector<int> pins = std::vector<int>(EgtbClassCount + 1, 0);  // classes at work that read it
  std::uint64_t inUse = 0;  // tables held or being read, and the working memory of classes at work
  std::uint64_t peak = 0;
  std::condition_variable loaded;

  void use(std::uint64_t bytes) {
    inUse += bytes;
    peak = std::max(peak, inUse);
  }
  // Lets tables go that no class at work reads and `keep` does not hold,
  // those read again last (by `nextUse`, an index into the order) first,
  // until `wanted` more bytes fit; whether they do.
  bool makeRoom(std::uint64_t wanted, const std::vector<int>& keep, const std::vector<int>& nextUse) {
    std::vector<int> candidates;
    for (int d = 1; d <= EgtbClassCount; ++d)
      if (held[d] == Held::Yes && !pins[d] && std::find(keep.begin(), keep.end(), d) == keep.end()) candidates.push_back(d);
    std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) { return nextUse[a] > nextUse[b]; });
    for (int d : candidates) {
      if (inUse + wanted <= budget) break;
      drop(d);
    }
    return inUse + wanted <= budget;
  }
  void drop(int d) {
    store.release(d);
    held[d] = Held::No;
    inUse -= tableBytes(d);
  }
  // Reserves the memory of the class's tables not held yet and marks them
  // as read by this caller: the ones it must read are returned.
  std::vector<int> claim(const std::vector<int>& tables) {
    std::vector<int> mine;
    for (int d : tables) {
      ++pins[d];
      if (held[d] != Held::No) continue;
      held[d] = Held::Loading;
      use(tableBytes(d));
      mine.push_back(d);
    }
    return mine;
  }
  // Reads the claimed tables (lock released meanwhile), then waits for those
  // others read; the first that cannot be read, or 0.
  int bring(const std::vector<int>& tables, const std::vector<int>& mine, std::unique_lock<std::mutex>& guard,
            const GenWorkers& workers) {
    int failed = 0;
    for (int d : mine) {
      guard.unlock();
      const bool ok = store.load(directory, d, nullptr, workers);
      guard.lock();
      held[d] = ok ? Held::Yes : Held::No;
      if (!ok) {
        inUse -= tableBytes(d);
        failed = failed ? failed : d;
      }
    }
    loaded.notify_all();
    for (int d : tables) {
      loaded.wait(guard, [&] { return held[d] != Held::Loading; });
      if (held[d] != Held::Yes) failed = failed ? failed : d;
    }
    return failed;
  }
  void unpin(const std::vector<int>& tables) {
    for (int d : tables) --pins[d];
  }
};

// The shared state of one build run, guarded by `lock`.
struct BuildRun {
  BuildRun(const GenOptions& o, const std::vector<int>& classes)
      : options(o), order(classes), pool(o.threads), cache(o.directory, o.memoryBudget, order) {}
  const GenOptions& options;
  const std::vector<int>& order;
  GenPool pool;
  TableCache cache;
  std::vector<ClassState> state = std::vector<ClassState>(EgtbClassCount + 1, ClassState::Waiting);
  // Positions on the longest chain of classes that wait for this one: the
  // class and its tasks go first when it is higher.
  std::vector<long> priority = std::vector<long>(EgtbClassCount + 1, 0);
  double totalCost = 0, doneCost = 0;
  int toBuild = 0, built = 0;
  int running = 0;
  bool failed = false;
  bool finished = false;
  std::atomic<int> step[EgtbClassCount + 1] = {};  // GenStep of each class being built
  std::mutex lock;
  std::condition_variable changed;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Walks the order backward, so a class's own priority is final before it is handed down to the
// classes it needs; this relies on those standing earlier in `order`. If a class of 100 positions
// needs one of 10, the first gets 100 and the second max(0, 100) + 10 = 110. A class already done
// adds no positions of its own but still passes on what it received.
void setPriorities(BuildRun& run) {
  for (auto c = run.order.rbegin(); c != run.order.rend(); ++c) {
    if (run.state[*c] == ClassState::Waiting) run.priority[*c] += static_cast<long>(positionsOf(*c));
    for (int d : genDependencies(*c)) run.priority[d] = std::max(run.priority[d], run.priority[*c]);
  }
}

// For each table, the place in the order of the first class still to be
// built that reads it (the order's length for none).
std::vector<int> nextUses(const BuildRun& run) {
  std::vector<int> out(EgtbClassCount + 1, static_cast<int>(run.order.size()));
  for (std::size_t k = run.order.size(); k-- > 0;) {
    const int c = run.order[k];
    if (run.state[c] != ClassState::Waiting) continue;
    for (int d : genDependencies(c)) out[d] = static_cast<int>(k);
  }
  return out;
}

// Memory a class needs to start: its work and the tables it reads that are not held.
std::uint64_t neededFor(const BuildRun& run, int c) {
  std::uint64_t bytes = workingMemory(c);
  for (int d : genDependencies(c))
    if (run.cache.held[d] == Held::No) bytes += tableBytes(d);
  return bytes;
}

// The class of the highest priority whose smaller tables are done and whose
// memory fits the budget (any, when nothing is at work), tables let go to
// make room; 0 when none is ready now. `waiting` tells whether any is left.
int nextReady(BuildRun& run, bool& waiting) {
  waiting = false;
  std::vector<int> ready;
  for (int c : run.order) {
    if (run.state[c] != ClassState::Waiting) continue;
    waiting = true;
    bool depsDone = true;
    for (int d : genDependencies(c)) depsDone &= run.state[d] == ClassState::Done;
    if (depsDone) ready.push_back(c);
  }
  // Highest priority first; of equals, the one needing least memory now.
  std::stable_sort(ready.begin(), ready.end(), [&](int a, int b) {
    return run.priority[a] != run.priority[b] ? run.priority[a] > run.priority[b] : neededFor(run, a) < neededFor(run, b);
  });
  if (ready.empty()) return 0;
  const int c = ready.front();
  if (run.cache.inUse + neededFor(run, c) <= run.cache.budget) return c;
  return run.cache.makeRoom(neededFor(run, c), genDependencies(c), nextUses(run)) || run.running == 0 ? c : 0;
}

void printLine(const char* format, const std::string& a, const std::string& b = {}) {
  std::printf(format, a.c_str(), b.c_str());
  std::fflush(stdout);
}

// Generates, writes and (with -v) checks one class; `guard` is unlocked meanwhile.
void buildClass(BuildRun& run, int next, std::unique_lock<std::mutex>& guard) {
  const GenOptions& options = run.options;
  const char* name = EgtbClasses[next].name;
  if (tbClassMen(next) >= 5) printLine("%s: building %s positions\n", name, std::to_string(positionsOf(next)));
  const std::vector<int> reads = genDependencies(next);
  const std::vector<int> mine = run.cache.claim(reads);
  const GenWorkers workers{&run.pool, run.priority[next], &run.step[next]};
  if (const int missing = run.cache.bring(reads, mine, guard, workers)) {
    std::printf("%s: cannot read the table of %s\n", name, EgtbClasses[missing].name);
    run.cache.unpin(reads);
    run.state[next] = ClassState::Failed;
    run.failed = true;
    return;
  }
  guard.unlock();
  auto begun = std::chrono::steady_clock::now();
  GenResult result = genGenerateClass(next, run.cache.store, workers);
  bool ok = result.ok;
  std::string error = result.error;
  int sides = (EgtbClasses[next].flags & EgtbSymmetric) ? 1 : 2;
  for (int t = 0; ok && t < sides; ++t) {
    ok = genWriteTable(options.directory, next, t, result.table[t], options.compress, workers);
    if (!ok) error = "cannot write " + genFileName(options.directory, next, t);
  }
  GenResult checked;
  if (ok && options.verify) {
    for (int t = 0; t < sides; ++t) run.cache.store.table[next][t] = std::move(result.table[t]);
    checked = genVerifyClass(next, run.cache.store, workers);
    for (int t = 0; t < sides; ++t) result.table[t] = std::move(run.cache.store.table[next][t]);
    ok = checked.ok;
    error = checked.error;
  }
  guard.lock();
  run.cache.unpin(reads);
  --run.running;
  run.cache.inUse -= workingMemory(next);
  double took = secondsSince(begun);
  const std::uint64_t positions = positionsOf(next);
  run.doneCost += costOf(next);
  ++run.built;
  if (ok) {
    run.state[next] = ClassState::Done;
    const std::vector<int> nextUse = nextUses(run);
    if (nextUse[next] < static_cast<int>(run.order.size())) {
      // Kept for the classes that read it, as far as the budget allows.
      for (int t = 0; t < sides; ++t) run.cache.store.table[next][t] = std::move(result.table[t]);
      run.cache.held[next] = Held::Yes;
      run.cache.use(tableBytes(next));
    }
    // Tables no class will read again go at once.
    for (int d = 1; d <= EgtbClassCount; ++d)
      if (run.cache.held[d] == Held::Yes && !run.cache.pins[d] && nextUse[d] == static_cast<int>(run.order.size()))
        run.cache.drop(d);
    run.cache.makeRoom(0, {}, nextUse);
    const double elapsed = secondsSince(run.start);
    const double left = run.doneCost > 0 ? elapsed * (run.totalCost - run.doneCost) / run.doneCost : 0;
    std::printf("%-6s %10llu positions %7.1f s %6.2f M/s  longest mate %d/%d  %s about %.0f s left\n", name,
                static_cast<unsigned long long>(positions), took, took > 0 ? positions / took / 1e6 : 0.0,
                result.stats[0].longestWin, result.stats[1].longestWin, options.verify ? "checked," : "", left);
    if (options.verify) genPrintStats("checked", next, checked);
  } else {
    std::printf("%s: %s\n", name, error.c_str());
    run.state[next] = ClassState::Failed;
    run.failed = true;
  }
  std::fflush(stdout);
}

void worker(BuildRun& run) {
  std::unique_lock<std::mutex> guard(run.lock);
  for (;;) {
    bool waiting = false;
    int next = nextReady(run, waiting);
    if (run.failed || !waiting) return;
    if (next == 0) {
      run.changed.wait(guard);
      continue;
    }
    run.state[next] = ClassState::Running;
    ++run.running;
    run.cache.use(workingMemory(next));
    buildClass(run, next, guard);
    run.changed.notify_all();
  }
}

const char* stepName(int step, char (&buffer)[32]) {
  if (step == GenStepPlacing) return "reading tables";
  if (step == GenStepStarting) return "mates and conversions";
  if (step == GenStepFinishing) return "writing";
  std::snprintf(buffer, sizeof buffer, "ply level %d", step - GenStepLevels);
  return buffer;
}

std::string duration(double seconds) {
  char text[32];
  if (seconds < 90) std::snprintf(text, sizeof text, "%.0f s", seconds);
  else if (seconds < 5400) std::snprintf(text, sizeof text, "%.0f min", seconds / 60);
  else std::snprintf(text, sizeof text, "%.1f h", seconds / 3600);
  return text;
}

// Every ten seconds of a long run, a line on standard error: what is done,
// the time left at the rate of the work done so far, and what is being built.
void showProgress(BuildRun& run) {
  std::unique_lock<std::mutex> guard(run.lock);
  while (!run.finished) {
    if (run.changed.wait_for(guard, std::chrono::seconds(10), [&] { return run.finished; })) return;
    std::string building;
    double partial = 0;
    for (int c : run.order) {
      if (run.state[c] != ClassState::Running) continue;
      char buffer[32];
      const int step = run.step[c].load(std::memory_order_relaxed);
      partial += costOf(c) * (step >= GenStepLevels ? 0.4 : step == GenStepFinishing ? 0.8 : 0.1);
      building += std::string(building.empty() ? "" : ", ") + EgtbClasses[c].name + " (" + stepName(step, buffer) + ")";
    }
    const double done = run.doneCost + partial, elapsed = secondsSince(run.start);
    const std::string left = done > 0 ? ", about " + duration(elapsed * (run.totalCost - done) / done) + " left" : "";
    std::fprintf(stderr, "vendrake-tbgen: %s, %d of %d classes built, %.0f%% of the work%s, %s in memory; building %s\n",
                 duration(elapsed).c_str(), run.built, run.toBuild,
                 run.totalCost > 0 ? 100.0 * done / run.totalCost : 100.0, left.c_str(),
                 megabytes(run.cache.inUse).c_str(), building.empty() ? "nothing" : building.c_str());
  }
}

// Partial files of an interrupted run are of no use.
void removePartials(const std::string& directory) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory.empty() ? "." : directory, error)) {
    const std::string path = entry.path().string();
    if (path.size() > 8 && path.compare(path.size() - 8, 8, ".partial") == 0) std::filesystem::remove(entry.path(), error);
  }
}

}  // namespace

std::vector<int> genBuildOrder(const std::vector<int>& wanted, bool alone) {
  std::vector<bool> needed(EgtbClassCount + 1, false);
  std::vector<int> stack = wanted;
  // Follows dependencies with an explicit stack. `needed` drops repeats, both classes named twice
  // and those reached by several ways.
  while (!stack.empty()) {
    int c = stack.back();
    stack.pop_back();
    if (needed[c]) continue;
    needed[c] = true;
    if (!alone) {
      for (int d : genDependencies(c)) stack.push_back(d);
    }
  }
  std::vector<int> order;
  for (int c = 1; c <= EgtbClassCount; ++c) {
    if (needed[c]) order.push_back(c);
  }
  // A capture lowers the number of men, and a promotion keeps or lowers it but takes away a pawn,
  // so what a class converts into always sorts before it: kqk before kpk. Remaining ties stay in
  // order of class number, as the sort is stable.
  std::stable_sort(order.begin(), order.end(), [](int a, int b) {
    return tbClassMen(a) != tbClassMen(b) ? tbClassMen(a) < tbClassMen(b) : pawnsOf(a) < pawnsOf(b);
  });
  return order;
}

int genCheckTables(const GenOptions& options, const std::vector<int>& order) {
  if (order.empty()) {
    std::printf("no tables in %s\n", options.directory.empty() ? "." : options.directory.c_str());
    return 1;
  }
  GenPool pool(options.threads);
  const GenWorkers workers{&pool, 0, nullptr};
  std::mutex lock;
  std::unique_lock<std::mutex> guard(lock);
  TableCache cache(options.directory, options.memoryBudget, order);
  int damaged = 0, checked = 0, unchecked = 0;
  std::vector<bool> readable(EgtbClassCount + 1, false);
  for (int c : order) {
    std::string name;
    if (genTablesPresent(options.directory, c, name) == GenFiles::Missing) {
      std::printf("%s: no table\n", EgtbClasses[c].name);
      ++unchecked;
    } else {
      readable[c] = true;
    }
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    const int c = order[k];
    if (!readable[c]) continue;
    // Its own table first: one that cannot be read is damaged whatever the others.
    std::vector<int> reads = {c};
    std::vector<int> deps = genDependencies(c);
    std::vector<int> nextUse(EgtbClassCount + 1, static_cast<int>(order.size()));
    for (std::size_t j = order.size(); j-- > k;) {
      nextUse[order[j]] = static_cast<int>(j);
      for (int d : genDependencies(order[j])) nextUse[d] = static_cast<int>(j);
    }
    std::uint64_t needed = workingMemory(c) + (cache.held[c] == Held::Yes ? 0 : tableBytes(c));
    for (int d : deps) needed += cache.held[d] == Held::Yes ? 0 : tableBytes(d);
    deps.push_back(c);
    cache.makeRoom(needed, deps, nextUse);
    if (cache.bring(reads, cache.claim(reads), guard, workers)) {
      cache.unpin(reads);
      std::printf("%s: damaged: %s cannot be read\n", EgtbClasses[c].name,
                  genFileName(options.directory, c, 0).c_str());
      ++damaged;
      continue;
    }
    deps.pop_back();
    bool depsThere = true;
    for (int d : deps) {
      std::string name;
      depsThere &= readable[d] || genTablesPresent(options.directory, d, name) == GenFiles::Present;
    }
    if (depsThere && cache.bring(deps, cache.claim(deps), guard, workers)) {
      cache.unpin(deps);
      depsThere = false;
    }
    if (!depsThere) {
      cache.unpin(reads);
      std::printf("%s: not checked: smaller tables missing or damaged\n", EgtbClasses[c].name);
      ++unchecked;
      continue;
    }
    cache.use(workingMemory(c));
    guard.unlock();
    GenResult r = genVerifyClass(c, cache.store, workers);
    guard.lock();
    cache.inUse -= workingMemory(c);
    cache.unpin(deps);
    cache.unpin(reads);
    ++checked;
    if (!r.ok) {
      std::printf("%s: damaged: %s\n", EgtbClasses[c].name, r.error.c_str());
      ++damaged;
    } else {
      genPrintStats("checked", c, r);
      // A table checked sound and without a sum gets one, so that reruns know it.
      for (int t = 0; t < ((EgtbClasses[c].flags & EgtbSymmetric) ? 1 : 2); ++t) {
        std::string file = genFileName(options.directory, c, t);
        std::error_code error;
        if (!std::filesystem::exists(file, error)) file += ".emd";
        if (!std::filesystem::exists(genSumName(file), error)) genWriteSum(file);
      }
    }
    std::fflush(stdout);
  }
  std::printf("%d classes checked, %d damaged, %d not checked\n", checked, damaged, unchecked);
  return damaged || unchecked ? 1 : 0;
}

int genBuildTables(const GenOptions& options, const std::vector<int>& order) {
  // Tables already there are not rebuilt; they are read when a class being built needs them.
  if (!options.directory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.directory, error);
  }
  removePartials(options.directory);
  BuildRun run(options, order);
  const GenWorkers workers{&run.pool, 0, nullptr};
  std::uint64_t positions = 0;
  GenFilesChecked checked;
  for (int c : order) {
    std::string damaged;
    GenFiles files = genTablesPresent(options.directory, c, damaged, &checked, workers);
    if (files == GenFiles::Present && !options.force) {
      run.state[c] = ClassState::Done;
      std::printf("%s: found, not rebuilt\n", EgtbClasses[c].name);
      continue;
    }
    // The engine would refuse to start on a damaged file, and a table of the other kind could not replace it.
    for (; files == GenFiles::Damaged; files = genTablesPresent(options.directory, c, damaged)) {
      std::printf("%s: %s is damaged, built again\n", EgtbClasses[c].name, damaged.c_str());
      std::error_code error;
      std::filesystem::remove(genSumName(damaged), error);
      if (!std::filesystem::remove(damaged, error)) break;
    }
    run.totalCost += costOf(c);
    positions += positionsOf(c);
    ++run.toBuild;
  }
  if (checked.bySum)
    std::printf("%d table files found were checked against the sums written with them\n", checked.bySum);
  if (checked.byDecoding + checked.bySize)
    std::printf("%d table files found have no sum: only their sizes, headers and that their blocks decode were "
                "checked; --verify checks their values\n",
                checked.byDecoding + checked.bySize);
  std::fflush(stdout);
  std::fprintf(stderr, "vendrake-tbgen: building %d classes (%llu positions) on %u threads (-j) within %s of memory (-m)\n",
               run.toBuild, static_cast<unsigned long long>(positions), options.threads,
               megabytes(options.memoryBudget).c_str());
  setPriorities(run);
  std::thread progress([&run] { showProgress(run); });
  std::vector<std::thread> builders;
  for (unsigned t = 0; t < options.threads; ++t) builders.emplace_back([&run] { worker(run); });
  for (std::thread& t : builders) t.join();
  {
    std::lock_guard<std::mutex> guard(run.lock);
    run.finished = true;
  }
  run.changed.notify_all();
  progress.join();
  std::printf("%s in %.1f s\n", run.failed ? "failed" : "done", secondsSince(run.start));
  std::fflush(stdout);
  std::fprintf(stderr, "vendrake-tbgen: at most %s of tables and work were in memory\n",
               megabytes(run.cache.peak).c_str());
  return run.failed ? 1 : 0;
}
