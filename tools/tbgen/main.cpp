// vendrake-tbgen: builds distance-to-mate tables in the engine's numbering.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "egtb/class_table.h"
#include "egtb/writer.h"
#include "generator.h"

static void usage() {
  std::printf(
      "usage: vendrake-tbgen [-d dir] [-j threads] [-m megabytes] [-z] [-f] [-v] [-c] [class|3|4|5|all ...]\n"
      "  -d dir      where the tables go and are looked for (default: current directory)\n"
      "  -j threads  classes built at once (default: every core)\n"
      "  -m megabytes  working memory of the classes built at once (default 256;\n"
      "              a class larger than that is built alone)\n"
      "  -z          write compressed .emd files instead of .nbw/.nbb\n"
      "  -f          rebuild tables that are already there\n"
      "  -v          check every table written against its successors\n"
      "  -c          only check the tables that are there\n"
      "  classes: names such as kqkr, or 3, 4, 5 for every class of that many men;\n"
      "  all (the default) is every 3- and 4-man class. Classes the named ones\n"
      "  reach by captures and promotions are built too.\n");
}

static int pawnsOf(int classNumber) {
  int counts[10];
  tbCountsOfName(EgtbClasses[classNumber].name, counts);
  return counts[0] + counts[5];
}

static bool writeTable(const std::string& directory, int classNumber, int side, const std::vector<std::int8_t>& data,
                       bool compress) {
  std::string name = genFileName(directory, classNumber, side);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  if (compress) return tbWriteCompressedFile((name + ".emd").c_str(), bytes, data.size());
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes, 1, data.size(), file) == data.size();
  return std::fclose(file) == 0 && ok;
}

static void printStats(const char* what, int classNumber, const GenResult& result) {
  int sides = (EgtbClasses[classNumber].flags & EgtbSymmetric) ? 1 : 2;
  for (int t = 0; t < sides; ++t) {
    const GenTableStats& s = result.stats[t];
    std::printf("%s %s.%s: %llu legal, %llu wins, %llu draws, %llu losses, longest win %d, longest loss %d\n", what,
                EgtbClasses[classNumber].name, t == 0 ? "nbw" : "nbb", static_cast<unsigned long long>(s.legal),
                static_cast<unsigned long long>(s.wins), static_cast<unsigned long long>(s.draws),
                static_cast<unsigned long long>(s.losses), s.longestWin, s.longestLoss);
    if (s.longestWin) std::printf("  longest win: %s\n", genFen(s.longestWinBoard).c_str());
    if (s.longestLoss) std::printf("  longest loss: %s\n", genFen(s.longestLossBoard).c_str());
  }
}

int main(int argc, char** argv) {
  std::string directory;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  bool compress = false, force = false, verify = false, checkOnly = false;
  std::uint64_t memoryBudget = std::uint64_t{256} << 20;
  std::vector<int> wanted;
  auto addMen = [&](int men) {
    for (int c = 1; c <= EgtbClassCount; ++c) {
      if (tbClassMen(c) == men) wanted.push_back(c);
    }
  };
  for (int a = 1; a < argc; ++a) {
    std::string arg = argv[a];
    if (arg == "-d" && a + 1 < argc) {
      directory = argv[++a];
    } else if (arg == "-j" && a + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++a])));
    } else if (arg == "-m" && a + 1 < argc) {
      memoryBudget = static_cast<std::uint64_t>(std::max(1, std::atoi(argv[++a]))) << 20;
    } else if (arg == "-z") {
      compress = true;
    } else if (arg == "-f") {
      force = true;
    } else if (arg == "-v") {
      verify = true;
    } else if (arg == "-c") {
      checkOnly = true;
    } else if (arg == "all") {
      addMen(3);
      addMen(4);
    } else if (arg == "3" || arg == "4" || arg == "5") {
      addMen(arg[0] - '0');
    } else if (int c = tbClassNumber(arg.c_str()); c != 0 && tbClassMen(c) <= 5) {
      wanted.push_back(c);
    } else {
      usage();
      return 2;
    }
  }
  if (wanted.empty()) {
    addMen(3);
    addMen(4);
  }

  // The named classes and everything they reach, smaller classes and fewer pawns first.
  std::vector<bool> needed(EgtbClassCount + 1, false);
  std::vector<int> stack = wanted;
  while (!stack.empty()) {
    int c = stack.back();
    stack.pop_back();
    if (needed[c]) continue;
    needed[c] = true;
    if (!checkOnly) {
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

  GenTableStore store;
  std::vector<int> state(EgtbClassCount + 1, 0);  // 0 waiting, 1 running, 2 done, 3 failed
  if (checkOnly) {
    int failures = 0;
    for (int c : order) {
      if (!store.load(directory, c)) {
        std::printf("%s: no table\n", EgtbClasses[c].name);
        ++failures;
      }
    }
    for (int c : order) {
      if (!store.has(c)) continue;
      bool depsThere = true;
      for (int d : genDependencies(c)) depsThere &= store.has(d) || store.load(directory, d);
      GenResult r = depsThere ? genVerifyClass(c, store) : GenResult{};
      if (!r.ok) {
        std::printf("%s: check failed: %s\n", EgtbClasses[c].name, depsThere ? r.error.c_str() : "smaller tables missing");
        ++failures;
      } else {
        printStats("checked", c, r);
      }
    }
    return failures ? 1 : 0;
  }

  // Tables already there are not rebuilt; they are read when a class being built needs them.
  if (!directory.empty()) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
  }
  std::uint64_t totalPositions = 0, donePositions = 0;
  for (int c : order) {
    if (!force && genTablesPresent(directory, c)) {
      state[c] = 2;
      std::printf("%s: found, not rebuilt\n", EgtbClasses[c].name);
    } else {
      totalPositions += EgtbClasses[c].expectedSize[0] + EgtbClasses[c].expectedSize[1];
    }
  }
  std::fflush(stdout);

  // Working memory of a class being built: per number a position code, a
  // value, a conversion byte, a successor count and the output byte.
  auto workingMemory = [](int c) {
    return 9 * (std::uint64_t{EgtbClasses[c].expectedSize[0]} + EgtbClasses[c].expectedSize[1]);
  };
  std::uint64_t memoryInUse = 0;
  int running = 0;
  std::mutex lock;
  std::condition_variable changed;
  bool failed = false;
  auto start = std::chrono::steady_clock::now();
  auto seconds = [](std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  };
  auto worker = [&] {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      int next = 0;
      bool waiting = false;
      for (int c : order) {
        if (state[c] != 0) continue;
        waiting = true;
        bool ready = running == 0 || memoryInUse + workingMemory(c) <= memoryBudget;
        for (int d : genDependencies(c)) ready &= state[d] == 2;
        if (ready) {
          next = c;
          break;
        }
      }
      if (failed || !waiting) return;
      if (next == 0) {
        changed.wait(guard);
        continue;
      }
      bool loaded = true;
      for (int d : genDependencies(next)) {
        if (!store.has(d) && !store.load(directory, d)) {
          std::printf("%s: cannot read the table of %s\n", EgtbClasses[next].name, EgtbClasses[d].name);
          loaded = false;
        }
      }
      if (!loaded) {
        state[next] = 3;
        failed = true;
        changed.notify_all();
        return;
      }
      state[next] = 1;
      ++running;
      memoryInUse += workingMemory(next);
      if (tbClassMen(next) >= 5) {
        std::printf("%s: building %llu positions\n", EgtbClasses[next].name,
                    static_cast<unsigned long long>(EgtbClasses[next].expectedSize[0]) + EgtbClasses[next].expectedSize[1]);
        std::fflush(stdout);
      }
      guard.unlock();
      auto begun = std::chrono::steady_clock::now();
      GenResult result = genGenerateClass(next, store);
      bool ok = result.ok;
      std::string error = result.error;
      int sides = (EgtbClasses[next].flags & EgtbSymmetric) ? 1 : 2;
      for (int t = 0; ok && t < sides; ++t) {
        ok = writeTable(directory, next, t, result.table[t], compress);
        if (!ok) error = "cannot write " + genFileName(directory, next, t);
      }
      GenResult checked;
      guard.lock();
      if (ok) {
        for (int t = 0; t < sides; ++t) store.table[next][t] = std::move(result.table[t]);
      }
      guard.unlock();
      if (ok && verify) {
        checked = genVerifyClass(next, store);
        ok = checked.ok;
        error = checked.error;
      }
      guard.lock();
      --running;
      memoryInUse -= workingMemory(next);
      double took = seconds(begun);
      std::uint64_t positions = EgtbClasses[next].expectedSize[0] + EgtbClasses[next].expectedSize[1];
      donePositions += positions;
      if (ok) {
        double elapsed = seconds(start);
        double left = donePositions ? elapsed * double(totalPositions - donePositions) / double(donePositions) : 0;
        std::printf("%-6s %10llu positions %7.1f s %6.2f M/s  longest mate %d/%d  %s about %.0f s left\n",
                    EgtbClasses[next].name, static_cast<unsigned long long>(positions), took,
                    took > 0 ? positions / took / 1e6 : 0.0, result.stats[0].longestWin, result.stats[1].longestWin,
                    verify ? "checked," : "", left);
        if (verify) printStats("checked", next, checked);
        state[next] = 2;
        // Tables that no class still to be built reads are let go.
        for (int d : order) {
          if (state[d] != 2 || !store.has(d)) continue;
          bool stillRead = false;
          for (int c : order) {
            if (state[c] == 2 || state[c] == 3) continue;
            for (int e : genDependencies(c)) stillRead |= e == d;
          }
          if (!stillRead) {
            std::vector<std::int8_t>().swap(store.table[d][0]);
            std::vector<std::int8_t>().swap(store.table[d][1]);
          }
        }
      } else {
        std::printf("%s: %s\n", EgtbClasses[next].name, error.c_str());
        state[next] = 3;
        failed = true;
      }
      std::fflush(stdout);
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
  std::printf("%s in %.1f s\n", failed ? "failed" : "done", seconds(start));
  return failed ? 1 : 0;
}
