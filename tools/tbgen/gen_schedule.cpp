#include "gen_schedule.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "egtb/class_table.h"
#include "gen_write.h"
#include "generator.h"

namespace {

int pawnsOf(int classNumber) {
  int counts[10];
  tbCountsOfName(EgtbClasses[classNumber].name, counts);
  return counts[0] + counts[5];
}

std::uint64_t positionsOf(int c) {
  return std::uint64_t{EgtbClasses[c].expectedSize[0]} + EgtbClasses[c].expectedSize[1];
}

// Working memory of a class being built: per number a position code, a
// value, a conversion byte, a successor count and the output byte.
std::uint64_t workingMemory(int c) { return 9 * positionsOf(c); }

double secondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

enum class ClassState { Waiting, Running, Done, Failed };

// The shared state of one build run, guarded by `lock`.
struct BuildRun {
  BuildRun(const GenOptions& o, const std::vector<int>& classes) : options(o), order(classes), pool(o.threads) {}
  const GenOptions& options;
  const std::vector<int>& order;
  GenPool pool;
  GenTableStore store;
  std::vector<ClassState> state = std::vector<ClassState>(EgtbClassCount + 1, ClassState::Waiting);
  // Positions on the longest chain of classes that wait for this one: the
  // class and its tasks go first when it is higher.
  std::vector<long> priority = std::vector<long>(EgtbClassCount + 1, 0);
  std::uint64_t memoryInUse = 0;
  std::uint64_t totalPositions = 0, donePositions = 0;
  int running = 0;
  bool failed = false;
  bool finished = false;
  std::atomic<int> step[EgtbClassCount + 1] = {};  // GenStep of each class being built
  std::mutex lock;
  std::condition_variable changed;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

void setPriorities(BuildRun& run) {
  for (auto c = run.order.rbegin(); c != run.order.rend(); ++c) {
    if (run.state[*c] == ClassState::Waiting) run.priority[*c] += static_cast<long>(positionsOf(*c));
    for (int d : genDependencies(*c)) run.priority[d] = std::max(run.priority[d], run.priority[*c]);
  }
}

// The class of the highest priority whose smaller tables are done and that
// fits the memory budget; 0 when none is ready now. `waiting` tells whether
// any is left.
int nextReady(const BuildRun& run, bool& waiting) {
  waiting = false;
  int next = 0;
  for (int c : run.order) {
    if (run.state[c] != ClassState::Waiting) continue;
    waiting = true;
    bool ready = run.running == 0 || run.memoryInUse + workingMemory(c) <= run.options.memoryBudget;
    for (int d : genDependencies(c)) ready &= run.state[d] == ClassState::Done;
    if (ready && (next == 0 || run.priority[c] > run.priority[next])) next = c;
  }
  return next;
}

// Tables that no class still to be built reads are let go.
void releaseUnread(BuildRun& run) {
  for (int d : run.order) {
    if (run.state[d] != ClassState::Done || !run.store.has(d)) continue;
    bool stillRead = false;
    for (int c : run.order) {
      if (run.state[c] == ClassState::Done || run.state[c] == ClassState::Failed) continue;
      for (int e : genDependencies(c)) stillRead |= e == d;
    }
    if (!stillRead) {
      std::vector<std::int8_t>().swap(run.store.table[d][0]);
      std::vector<std::int8_t>().swap(run.store.table[d][1]);
    }
  }
}

// Generates, writes and (with -v) checks one class; `guard` is unlocked meanwhile.
void buildClass(BuildRun& run, int next, std::unique_lock<std::mutex>& guard) {
  const GenOptions& options = run.options;
  if (tbClassMen(next) >= 5) {
    std::printf("%s: building %llu positions\n", EgtbClasses[next].name,
                static_cast<unsigned long long>(positionsOf(next)));
    std::fflush(stdout);
  }
  guard.unlock();
  auto begun = std::chrono::steady_clock::now();
  const GenWorkers workers{&run.pool, run.priority[next], &run.step[next]};
  GenResult result = genGenerateClass(next, run.store, workers);
  bool ok = result.ok;
  std::string error = result.error;
  int sides = (EgtbClasses[next].flags & EgtbSymmetric) ? 1 : 2;
  auto w0 = std::chrono::steady_clock::now();
  for (int t = 0; ok && t < sides; ++t) {
    ok = genWriteTable(options.directory, next, t, result.table[t], options.compress, workers);
    if (!ok) error = "cannot write " + genFileName(options.directory, next, t);
  }
  if (std::getenv("TBGEN_TIMES")) std::fprintf(stderr, "%s write %.2f\n", EgtbClasses[next].name, secondsSince(w0));
  GenResult checked;
  guard.lock();
  if (ok) {
    for (int t = 0; t < sides; ++t) run.store.table[next][t] = std::move(result.table[t]);
  }
  guard.unlock();
  if (ok && options.verify) {
    checked = genVerifyClass(next, run.store, workers);
    ok = checked.ok;
    error = checked.error;
  }
  guard.lock();
  --run.running;
  run.memoryInUse -= workingMemory(next);
  double took = secondsSince(begun);
  std::uint64_t positions = positionsOf(next);
  run.donePositions += positions;
  if (ok) {
    double elapsed = secondsSince(run.start);
    double left = run.donePositions
                      ? elapsed * double(run.totalPositions - run.donePositions) / double(run.donePositions)
                      : 0;
    std::printf("%-6s %10llu positions %7.1f s %6.2f M/s  longest mate %d/%d  %s about %.0f s left\n",
                EgtbClasses[next].name, static_cast<unsigned long long>(positions), took,
                took > 0 ? positions / took / 1e6 : 0.0, result.stats[0].longestWin, result.stats[1].longestWin,
                options.verify ? "checked," : "", left);
    if (options.verify) genPrintStats("checked", next, checked);
    run.state[next] = ClassState::Done;
    releaseUnread(run);
  } else {
    std::printf("%s: %s\n", EgtbClasses[next].name, error.c_str());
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
    bool loaded = true;
    for (int d : genDependencies(next)) {
      if (!run.store.has(d) && !run.store.load(run.options.directory, d)) {
        std::printf("%s: cannot read the table of %s\n", EgtbClasses[next].name, EgtbClasses[d].name);
        loaded = false;
      }
    }
    if (!loaded) {
      run.state[next] = ClassState::Failed;
      run.failed = true;
      run.changed.notify_all();
      return;
    }
    run.state[next] = ClassState::Running;
    ++run.running;
    run.memoryInUse += workingMemory(next);
    buildClass(run, next, guard);
    run.changed.notify_all();
  }
}

const char* stepName(int step, char (&buffer)[32]) {
  if (step == GenStepPlacing) return "placing the men";
  if (step == GenStepStarting) return "mates and conversions";
  if (step == GenStepFinishing) return "writing";
  std::snprintf(buffer, sizeof buffer, "ply level %d", step - GenStepLevels);
  return buffer;
}

// Every ten seconds of a long run, a line on standard error: what is done and what is being built.
void showProgress(BuildRun& run) {
  std::unique_lock<std::mutex> guard(run.lock);
  while (!run.finished) {
    if (run.changed.wait_for(guard, std::chrono::seconds(10), [&] { return run.finished; })) return;
    int done = 0;
    std::string building;
    for (int c : run.order) {
      if (run.state[c] == ClassState::Done) ++done;
      if (run.state[c] != ClassState::Running) continue;
      char buffer[32];
      building += std::string(building.empty() ? "" : ", ") + EgtbClasses[c].name + " (" +
                  stepName(run.step[c].load(std::memory_order_relaxed), buffer) + ")";
    }
    std::fprintf(stderr, "vendrake-tbgen: %.0f s, %d of %d classes done, %.0f%% of the positions; building %s\n",
                 secondsSince(run.start), done, static_cast<int>(run.order.size()),
                 run.totalPositions ? 100.0 * double(run.donePositions) / double(run.totalPositions) : 100.0,
                 building.empty() ? "nothing" : building.c_str());
  }
}

}  // namespace

std::vector<int> genBuildOrder(const std::vector<int>& wanted, bool alone) {
  std::vector<bool> needed(EgtbClassCount + 1, false);
  std::vector<int> stack = wanted;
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
  GenTableStore store;
  int damaged = 0, checked = 0, unchecked = 0;
  for (int c : order) {
    std::string name;
    if (genTablesPresent(options.directory, c, name) == GenFiles::Missing) {
      std::printf("%s: no table\n", EgtbClasses[c].name);
      ++unchecked;
    } else if (!store.load(options.directory, c, &name)) {
      std::printf("%s: damaged: %s cannot be read\n", EgtbClasses[c].name, name.c_str());
      ++damaged;
    }
  }
  for (int c : order) {
    if (!store.has(c)) continue;
    bool depsThere = true;
    for (int d : genDependencies(c)) depsThere &= store.has(d) || store.load(options.directory, d);
    if (!depsThere) {
      std::printf("%s: not checked: smaller tables missing or damaged\n", EgtbClasses[c].name);
      ++unchecked;
      continue;
    }
    GenResult r = genVerifyClass(c, store, workers);
    ++checked;
    if (!r.ok) {
      std::printf("%s: damaged: %s\n", EgtbClasses[c].name, r.error.c_str());
      ++damaged;
    } else {
      genPrintStats("checked", c, r);
    }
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
  BuildRun run(options, order);
  for (int c : order) {
    std::string damaged;
    GenFiles files = genTablesPresent(options.directory, c, damaged);
    if (files == GenFiles::Present && !options.force) {
      run.state[c] = ClassState::Done;
      std::printf("%s: found, not rebuilt\n", EgtbClasses[c].name);
      continue;
    }
    // The engine would refuse to start on a damaged file, and a table of the other kind could not replace it.
    for (; files == GenFiles::Damaged; files = genTablesPresent(options.directory, c, damaged)) {
      std::printf("%s: %s is damaged, built again\n", EgtbClasses[c].name, damaged.c_str());
      std::error_code error;
      if (!std::filesystem::remove(damaged, error)) break;
    }
    run.totalPositions += positionsOf(c);
  }
  std::fflush(stdout);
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
  return run.failed ? 1 : 0;
}
